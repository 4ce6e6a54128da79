// Checks before finalising, finalisation with its number, and cancellation.

#include <algorithm>

#include "core/src/model/doc_bounds.h"
#include "core/src/model/numbering.h"
#include "core/src/sales/books.h"
#include "core/src/sales/books_internal.h"

namespace korvane {
namespace {

// Gathers everything that speaks against finalising a document, then issues its number and fixes
// its dates and status. check only reads and returns errors and warnings; finalize runs it first
// and throws if there is an error, so warnings never block. cancel builds a reversing document and
// sends it through finalize as well, so a cancellation passes the same checks and draws a number
// too. Numbers come from the company's settings, which finalize moves on along with the document.
bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// A fill-in mark: "[", 1 to 60 characters none of which is "]" or a line
// break, "]". Counted in characters, not bytes.
std::optional<std::string> fillInMark(std::string_view text) {
  // A "[" that opens no valid mark does not end the search: in "[] [Datum]" the empty pair is
  // passed over and "[Datum]" is returned.
  for (std::size_t open = text.find('['); open != std::string_view::npos;
       open = text.find('[', open + 1)) {
    std::size_t chars = 0;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == ']') {
        if (chars >= 1 && chars <= 60) return std::string(text.substr(open, i - open + 1));
        break;
      }
      // Leaves only the inner loop, so a bracket left open on one line does not hide a mark on a
      // later one.
      if (c == '\n' || c == '\r') break;
      // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "Maß" is four bytes
      // but three characters.
      if ((c & 0xC0) != 0x80) ++chars;
      if (chars > 60) break;
    }
  }
  return std::nullopt;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

// Collects all findings instead of stopping at the first, so the user sees the whole list at once.
// The document is not changed, so this can run on a draft at any time.
DocCheck Books::check(const SalesDoc& doc) const {
  DocCheck r;
  if (!company.isComplete())
    r.errors.push_back("Firmendaten unvollständig (Name, Anschrift, Steuernummer oder USt-IdNr.)");
  if (blank(doc.buyerName)) r.errors.push_back("Empfänger fehlt");
  bool anyBillable = false;
  bool unnamed = false;
  for (const DocLine& l : doc.lines) {
    // Text lines and optional items are passed over: a document holding nothing else is reported
    // as having no positions, and an optional item may lack a name.
    if (!isBillable(l)) continue;
    anyBillable = true;
    if (blank(l.name.view())) unnamed = true;
  }
  if (!anyBillable) r.errors.push_back("Keine Positionen");
  if (unnamed) r.errors.push_back("Position ohne Bezeichnung");
  const std::pair<const char*, const std::string*> texts[] = {{"Betreff", &doc.subject.str()},
                                                              {"Kopftext", &doc.headText.str()},
                                                              {"Fußtext", &doc.footText.str()}};
  // Reports at most one mark per text, the first; the next one shows up once that is filled in.
  for (const auto& [label, text] : texts)
    if (auto mark = fillInMark(*text))
      r.errors.push_back(std::string(label) + " enthält noch eine Ausfüllstelle: " + *mark);
  std::vector<std::string> dup = duplicatePositionNumbers(doc.lines);
  if (!dup.empty()) {
    std::string joined;
    for (const std::string& n : dup) joined += (joined.empty() ? "" : ", ") + n;
    r.errors.push_back(std::string("Positionsnummer") + (dup.size() > 1 ? "n" : "") +
                       " doppelt vergeben: " + joined);
  }
  // The same bounds the sync server finalises by: what a device finalises
  // on its own, it finalises through the server too.
  if (auto e = finalisingBoundError(doc)) r.errors.push_back(std::move(*e));

  if (isInvoiceLike(doc.type)) {
    Invoice inv = toInvoice(doc);
    // Compares the gross total and is strict: 250.00 passes without an address, 250.01 needs both
    // street and city.
    if (inv.taxBasisTotal() + inv.taxTotal() > Decimal(250) &&
        (doc.buyerStreet.empty() || doc.buyerCity.empty()))
      r.errors.push_back("Anschrift des Empfängers fehlt (§ 14 Abs. 4 Nr. 1 UStG)");
    if (company.bankAccounts.empty()) r.warnings.push_back("Keine Bankverbindung hinterlegt");
    // These flags are gathered over all billable lines first, because the findings below depend on
    // which tax keys occur together, not on a single line.
    bool needsVatId = false;
    bool reverseCharge = false;
    bool standard = false;
    bool notTaxable = false;
    bool taxable = false;
    for (const DocLine& l : doc.lines) {
      if (!isBillable(l)) continue;
      TaxKey k = effectiveTaxKey(l);
      if (k == TaxKey::reverseCharge13b || k == TaxKey::euService || k == TaxKey::intraCommunity)
        needsVatId = true;
      if (k == TaxKey::reverseCharge13b) reverseCharge = true;
      // taxable is wider than standard: whatever category is not notSubject sets it, so the split
      // rule below does not depend on the standard rate being present.
      if (category(k) == TaxCategory::standard) standard = true;
      (category(k) == TaxCategory::notSubject ? notTaxable : taxable) = true;
    }
    if (needsVatId && doc.buyerVatId.empty())
      r.errors.push_back(
          "USt-IdNr. des Empfängers fehlt (Pflicht bei Reverse Charge und "
          "innergemeinschaftlicher Lieferung)");
    // Every finalised invoice goes out as an e-invoice too, and EN 16931 admits no
    // other VAT category beside "not subject to VAT" (BR-O-11). A cancellation
    // repeats an invoice already issued and must stay possible; its PDF then goes
    // without the embedded XML.
    if (notTaxable && taxable && doc.type != DocType::cancellation)
      r.errors.push_back(
          "Nicht steuerbare und steuerbare Positionen in einem Beleg: für die E-Rechnung bitte "
          "auf zwei Rechnungen aufteilen");
    if (reverseCharge && standard)
      r.warnings.push_back("Reverse Charge und normale Steuer in einem Beleg: bitte prüfen");
    if (doc.buyerReference.empty())
      r.warnings.push_back(
          "Keine Leitweg-ID / Käuferreferenz (für XRechnung an öffentliche Auftraggeber Pflicht)");
    // The message on the buyer reference is dropped because the warning above covers it, and one
    // already listed as an error is not repeated. The rest become warnings, so they do not stop
    // finalisation.
    for (const std::string& m : inv.validate())
      if (m.find("Käuferreferenz") == std::string::npos && !contains(r.errors, m))
        r.warnings.push_back(m);
    if (blank(company.phone) || blank(company.email))
      r.warnings.push_back(
          "Telefon oder E-Mail der eigenen Firma fehlt: die XRechnung ist ohne diese Angaben "
          "nicht gültig (Einstellungen > Firma)");
  }
  // Only a warning, since finalize fills in the validity from the company's default.
  if (doc.type == DocType::offer && !doc.validUntil)
    r.warnings.push_back("Keine Gültigkeit angegeben");
  return r;
}

// Changes both the document and the company's next number, so the caller has to keep both. On an
// error it throws StateError with one message per line and leaves the two as they were.
void Books::finalize(SalesDoc& doc) {
  DocCheck c = check(doc);
  if (!c.ok()) {
    std::string message;
    for (const std::string& e : c.errors) message += (message.empty() ? "" : "\n") + e;
    throw StateError(message);
  }
  // A second call must not draw another number; the document keeps its number, dates and status.
  if (doc.finalizedAt) return;
  const std::string key(sequenceKey(doc.type));
  auto format = company.numberFormats.find(key);
  auto next = company.nextNumbers.find(key);
  // Without a stored entry for this key the sequence uses the default format of the type and
  // starts at 1000.
  NumberSequence seq{
      format != company.numberFormats.end() ? format->second : std::string(defaultFormat(doc.type)),
      next != company.nextNumbers.end() ? next->second : 1000};
  // Everything that can fail comes before the first change.
  std::string number = seq.take(doc.date);
  // Optional and text lines keep their tax key.
  if (company.smallBusiness)
    for (DocLine& l : doc.lines)
      if (isBillable(l)) l.taxKey = TaxKey::smallBusiness19;
  doc.number = std::move(number);
  company.nextNumbers[key] = seq.next;
  doc.finalizedAt = LocalDateTime::now();
  // Dates already set are kept here and for the due date below. With 30 days, an offer dated 1
  // March is valid until 31 March.
  if (doc.type == DocType::offer && !doc.validUntil)
    doc.validUntil = doc.date.addDays(company.offerValidityDays);
  // Credit notes and cancellations are settled by being issued: they get no due date and go
  // straight to paid.
  bool reversal = doc.type == DocType::creditNote || doc.type == DocType::cancellation;
  if (isInvoiceLike(doc.type) && !reversal && !doc.dueDate)
    doc.dueDate = doc.date.addDays(company.defaultPaymentDays);
  doc.status = reversal ? DocStatus::paid : DocStatus::open;
}

SalesDoc Books::cancel(SalesDoc& doc) {
  // The tests run from the general to the particular, so that each refusal gets its own message;
  // all come before anything is created.
  if (!doc.finalizedAt)
    throw StateError(
        "Nur abgeschlossene Belege können storniert werden. Entwürfe einfach löschen.");
  if (doc.status == DocStatus::cancelled) throw StateError("Beleg ist bereits storniert.");
  // A cancellation counts negative in the VAT return and the revenue:
  // cancelling an offer, a cancellation or a credit note would take out
  // turnover that was never booked.
  if (doc.type == DocType::cancellation)
    throw StateError("Ein Storno kann nicht storniert werden.");
  if (doc.type == DocType::creditNote)
    throw StateError("Eine Gutschrift kann nicht storniert werden.");
  if (!isInvoiceLike(doc.type)) throw StateError("Nur Rechnungen können storniert werden.");
  SalesDoc storno = doc.derive(DocType::cancellation);
  storno.cancelsId = doc.id;
  storno.precedingNumbers =
      doc.number ? std::vector<std::string>{*doc.number} : std::vector<std::string>{};
  storno.subject = "Stornorechnung zu " + doc.displayNumber();
  storno.sourceDocId = doc.id;
  // Must come before the original is touched: if the checks reject the cancellation, this throws
  // and the invoice stays valid.
  finalize(storno);
  // The two documents now point at each other, through cancelsId and cancelledById. The
  // cancellation is returned and not added to a list here.
  doc.status = DocStatus::cancelled;
  doc.cancelledById = storno.id;
  return storno;
}

}  // namespace korvane

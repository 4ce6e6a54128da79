#include "core/src/render/render.h"

#include <algorithm>
#include <functional>
#include <map>

#include "core/src/base/base64.h"
#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/base/i18n.h"
#include "core/src/base/money.h"
#include "core/src/einvoice/xrechnung_cii.h"
#include "core/src/einvoice/xrechnung_ubl.h"
#include "core/src/render/placeholders.h"
#include "core/src/sales/dunning.h"
#include "core/src/sales/templates.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace korvane {

namespace {

struct BuiltIn {
  DocType type;
  const char* headDe;
  const char* headEn;
  const char* footDe;
  const char* footEn;  // null: the invoice's
};

constexpr const char* kInvoiceFootEn = "Thank you for your order.\nKind regards";

constexpr BuiltIn kBuiltIn[] = {
    {DocType::offer,
     "Sehr geehrte Damen und Herren,\nvielen Dank für Ihre Anfrage. Gerne bieten wir Ihnen "
     "folgende Leistungen an:",
     "Dear Sir or Madam,\nthank you for your enquiry. We are pleased to offer the following:",
     "Wir freuen uns auf Ihren Auftrag.\nMit freundlichen Grüßen",
     "We look forward to your order.\nKind regards"},
    {DocType::orderConfirmation,
     "Sehr geehrte Damen und Herren,\nvielen Dank für Ihren Auftrag. Wir bestätigen Ihnen die "
     "Ausführung folgender Leistungen:",
     "Dear Sir or Madam,\nthank you for your order. We confirm the following services:",
     "Mit freundlichen Grüßen", nullptr},
    {DocType::deliveryNote,
     "Wir liefern Ihnen folgende Positionen:", "We deliver the following items:",
     "Ware vollständig und in einwandfreiem Zustand erhalten:\n\n\n"
     "______________________________\nDatum, Unterschrift",
     nullptr},
    {DocType::invoice,
     "Sehr geehrte Damen und Herren,\nfür die ausgeführten Leistungen stellen wir Ihnen in "
     "Rechnung:",
     "Dear Sir or Madam,\nfor the services rendered we invoice you as follows:",
     "Vielen Dank für Ihren Auftrag.\nMit freundlichen Grüßen", kInvoiceFootEn},
    {DocType::partialInvoice,
     "Sehr geehrte Damen und Herren,\nnach Aufmaß stellen wir Ihnen gemäß § 16 Abs. 1 VOB/B "
     "folgende Abschlagsrechnung:",
     "Dear Sir or Madam,\nbased on the measured quantities we invoice you as follows:",
     "Mit freundlichen Grüßen", nullptr},
    {DocType::finalInvoice,
     "Sehr geehrte Damen und Herren,\nnach Fertigstellung stellen wir Ihnen die Schlussrechnung:",
     "Dear Sir or Madam,\nupon completion we invoice you as follows:", "Mit freundlichen Grüßen",
     nullptr},
    {DocType::creditNote, "Wir schreiben Ihnen folgende Beträge gut:",
     "We credit you with the following amounts:", "Mit freundlichen Grüßen", nullptr},
    {DocType::cancellation, "Hiermit stornieren wir die unten genannte Rechnung vollständig.",
     "We hereby cancel the invoice stated below in full.", "Mit freundlichen Grüßen", nullptr},
    {DocType::reminder, "", "", "", nullptr},
};

const BuiltIn& builtIn(DocType t) {
  for (const auto& b : kBuiltIn) {
    if (b.type == t) return b;
  }
  return kBuiltIn[3];
}

// German number with a trailing ",00" removed: 5 gives 5, 2.5 gives 2,50.
std::string percentDe(const Decimal& v) {
  std::string s = fmtDe(v);
  if (s.ends_with(",00")) s.resize(s.size() - 3);
  return s;
}

// The rate with at most four decimals and a decimal comma: "19 %", "5,5 %".
std::string taxLabelOf(TaxKey key) {
  std::string r = rate(key).roundHalfUp(4).toString();
  std::replace(r.begin(), r.end(), '.', ',');
  return InvoicePdf::_taxLabel(category(key), r);
}

// Finalised invoices among the documents, by identifier or number.
const SalesDoc* findInvoice(const Books& books, const std::optional<std::string>& id,
                            const std::optional<std::string>& number) {
  for (const SalesDoc& d : books.documents()) {
    const bool reversal = d.type == DocType::creditNote || d.type == DocType::cancellation;
    if (!d.isFinal() || !isInvoiceLike(d.type) || reversal) continue;
    if ((id && d.id == *id) || (number && d.number == *number)) return &d;
  }
  return nullptr;
}

// What each progress invoice a document deducts billed of its own, net and VAT per group: its
// VAT table less what the progress invoices it deducted itself billed, so that cumulative
// billing counts every euro once.
std::vector<PdfPrepayment> prepaymentsOf(const Books& books, const SalesDoc& doc) {
  std::map<std::string, std::vector<TaxBreakdown>> own;  // by document id
  std::function<std::vector<TaxBreakdown>(const SalesDoc&, int)> portion =
      [&](const SalesDoc& d, int depth) -> std::vector<TaxBreakdown> {
    if (auto it = own.find(d.id); it != own.end()) return it->second;
    std::vector<TaxBreakdown> groups = books.toInvoice(d).taxBreakdown();
    if (depth < 50) {  // a chain of references that loops ends here
      for (const std::string& n : d.precedingNumbers) {
        const SalesDoc* earlier = findInvoice(books, std::nullopt, n);
        if (!earlier || earlier->id == d.id) continue;
        for (const TaxBreakdown& e : portion(*earlier, depth + 1)) {
          auto g = std::find_if(groups.begin(), groups.end(), [&](const TaxBreakdown& x) {
            return sameVatGroup(x.category, x.rate, e.category, e.rate);
          });
          if (g == groups.end()) g = groups.insert(groups.end(), {e.category, e.rate, {}, {}, {}});
          g->basis -= e.basis;
          g->taxAmount -= e.taxAmount;
        }
      }
    }
    std::erase_if(groups,
                  [](const TaxBreakdown& g) { return g.basis.isZero() && g.taxAmount.isZero(); });
    return own[d.id] = groups;
  };
  std::vector<PdfPrepayment> out;
  for (const std::string& n : doc.precedingNumbers) {
    const SalesDoc* p = findInvoice(books, std::nullopt, n);
    if (!p) return {};  // one unknown: the figures cannot be shown
    out.push_back({.number = n, .date = p->date.date(), .groups = portion(*p, 0)});
  }
  return out;
}

}  // namespace

std::optional<Bytes> DocumentRenderer::_logo() const {
  const auto& b64 = books_.company.logoBase64;
  if (!b64 || b64->empty()) return std::nullopt;
  try {
    return base64Decode(*b64);
  } catch (const FormatError&) {
    return std::nullopt;  // broken Base64: no logo, no error
  }
}

std::optional<std::string> DocumentRenderer::_bank() const {
  const auto& accounts = books_.company.bankAccounts;
  if (accounts.empty()) return std::nullopt;
  return accounts.front().bankName;
}

std::string DocumentRenderer::builtInText(DocType type, TextKind kind) {
  if (kind == TextKind::head) return builtIn(type).headDe;
  if (kind == TextKind::foot) return builtIn(type).footDe;
  return {};
}

SalesDoc DocumentRenderer::filled(const SalesDoc& doc, const ContactRecord* contact) const {
  SalesDoc copy = SalesDoc::fromJson(doc.toJson());
  const bool en = doc.language == "en";
  const BuiltIn& b = builtIn(doc.type);
  auto fallback = [&](TextKind kind) -> std::string {
    if (en) {
      if (kind == TextKind::head) return b.headEn;
      return b.footEn ? b.footEn : kInvoiceFootEn;
    }
    if (auto t = TemplateLookup::defaultTemplate(books_.company, doc.type, kind)) return t->text;
    return builtInText(doc.type, kind);
  };
  if (copy.headText.empty()) copy.headText = fallback(TextKind::head);
  if (copy.footText.empty()) copy.footText = fallback(TextKind::foot);
  copy.subject = Placeholders::fill(copy.subject, doc, books_, contact);
  copy.headText = Placeholders::fill(copy.headText, doc, books_, contact);
  copy.footText = Placeholders::fill(copy.footText, doc, books_, contact);
  return copy;
}

std::vector<PdfRow> DocumentRenderer::rowsOf(const SalesDoc& doc) const {
  PositionNumbers numbers = positionNumbers(doc.lines);
  std::vector<PdfRow> rows;
  for (const auto& l : doc.lines) {
    if (l.kind != LineKind::item) {
      if (!l.name.empty()) rows.push_back({.isText = true, .name = l.name});
      continue;
    }
    TaxKey key = books_.company.smallBusiness ? TaxKey::smallBusiness19 : l.taxKey;
    std::vector<std::string> desc;
    if (!l.description.empty()) desc.push_back(l.description);
    // A delivery note shows no amounts, a discount's neither.
    if (!l.discountPercent.isZero() && doc.type != DocType::deliveryNote) {
      desc.push_back("abzgl. " + percentDe(l.discountPercent) + " % Rabatt auf " + fmtDe(l.price) +
                     " €");
    }
    std::optional<std::string> description;
    for (const auto& d : desc) description = description ? *description + "\n" + d : d;
    const std::string* pos = numbers.find(l.id);
    Decimal price = l.effectivePrice();
    rows.push_back({.optional = l.optional,
                    .pos = pos ? *pos : "",
                    .name = l.name,
                    .unit = l.unitCode,
                    .description = description,
                    .taxLabel = taxLabelOf(key),
                    .quantity = l.quantity,
                    .unitPrice = price,
                    .total = (l.quantity * price).roundHalfUp(2)});
  }
  return rows;
}

bool DocumentRenderer::canShowPaymentStatus(const SalesDoc& doc) const {
  if (!doc.isFinal() || !isInvoiceLike(doc.type)) return false;
  if (doc.type == DocType::creditNote || doc.type == DocType::cancellation) return false;
  if (doc.status == DocStatus::cancelled) return false;
  if (std::any_of(doc.payments.begin(), doc.payments.end(),
                  [](const Payment& p) { return p.isWriteOff(); })) {
    return false;
  }
  return std::any_of(doc.payments.begin(), doc.payments.end(),
                     [](const Payment& p) { return !p.amount.isZero(); });
}

PaymentStatus DocumentRenderer::paymentStatusOf(const SalesDoc& doc) const {
  std::vector<Payment> counted;
  for (const auto& p : doc.payments) {
    if (!p.isWriteOff() && !p.amount.isZero()) counted.push_back(p);
  }
  std::stable_sort(counted.begin(), counted.end(),
                   [](const Payment& a, const Payment& b) { return a.date < b.date; });
  PaymentStatus s{.asOf = Date::today(), .open = books_.openOf(doc)};
  for (const auto& p : counted) s.payments.push_back({p.date.date(), p.amount});
  return s;
}

std::string DocumentRenderer::offerSignatureText(const SalesDoc& doc, const Decimal& gross) const {
  DocPhrases ph{.language = doc.language};
  std::string number = doc.number ? *doc.number : (ph.en() ? "(draft)" : "(Entwurf)");
  return ph.offerSignature(books_.company.name, number, dateDe(doc.date.date()), fmtDe(gross));
}

std::string DocumentRenderer::pdf(const SalesDoc& doc, const ContactRecord* contact,
                                  bool withPaymentStatus,
                                  std::vector<std::string>* warnings) const {
  SalesDoc doc2 = filled(doc, contact);
  std::optional<PaymentStatus> status;
  if (withPaymentStatus && canShowPaymentStatus(doc)) status = paymentStatusOf(doc);
  Invoice invoice = books_.toInvoice(doc2);
  const std::string& lang = doc.language;

  std::string title;
  if (!doc.isFinal()) title = tr("ENTWURF", lang) + " ";
  title += tr(label(doc.type), lang) + " " + doc.number.value_or("");
  while (!title.empty() && title.back() == ' ') title.pop_back();

  PdfOptions o{
      .title = title,
      .headText = doc2.headText,
      .rows = rowsOf(doc2),
      .logo = _logo(),
      .subject = doc2.subject,
      .customerNumber = contact ? std::optional<std::string>(contact->number) : std::nullopt,
      .bankName = _bank(),
      .language = lang,
      .draft = !doc.isFinal()};
  const PdfLayout& layout = books_.company.layout;
  switch (doc.type) {
    case DocType::offer:
      o.numberLabel = "Angebotsnummer";
      o.dateLabel = "Angebotsdatum";
      o.showPaymentInfo = false;
      o.showServiceDate = false;
      if (doc.validUntil) o.extraMeta.push_back({"Gültig bis", dateDe(doc.validUntil->date())});
      o.footText = doc2.footText;
      if (layout.offerSignature) {
        o.signatureText = offerSignatureText(doc2, invoice.taxBasisTotal() + invoice.taxTotal());
      }
      break;
    case DocType::orderConfirmation:
      o.numberLabel = "Auftragsnummer";
      o.dateLabel = "Datum";
      o.showPaymentInfo = false;
      o.footText = doc2.footText;
      break;
    case DocType::deliveryNote:
      o.numberLabel = "Lieferscheinnummer";
      o.dateLabel = "Lieferdatum";
      o.showPrices = false;
      o.showTotals = false;
      o.showPaymentInfo = false;
      o.showServiceDate = false;
      o.footText = doc2.footText;
      break;
    default: {
      o.showPaymentInfo = doc.type != DocType::creditNote && doc.type != DocType::cancellation;
      if (doc.type == DocType::creditNote || doc.type == DocType::cancellation) {
        const bool credit = doc.type == DocType::creditNote;
        o.numberLabel = credit ? "Gutschriftsnummer" : "Stornonummer";
        o.dateLabel = credit ? "Gutschriftsdatum" : "Stornodatum";
        // The invoice it refers to, with its number and date.
        std::optional<std::string> number;
        if (!doc.precedingNumbers.empty()) number = doc.precedingNumbers.front();
        const SalesDoc* ref = findInvoice(books_, doc.cancelsId, std::nullopt);
        if (!ref) ref = findInvoice(books_, doc.sourceDocId, std::nullopt);
        if (!ref && number) ref = findInvoice(books_, std::nullopt, number);
        if (ref && ref->number) {
          o.extraMeta.push_back(
              {"Zur Rechnung",
               *ref->number + (lang == "en" ? " dated " : " vom ") + dateDe(ref->date.date())});
        } else if (number) {
          o.extraMeta.push_back({"Zur Rechnung", *number});
        }
      }
      if (doc.prepaidGross && !doc.precedingNumbers.empty())
        o.prepayments = prepaymentsOf(books_, doc2);
      std::string foot;
      if (doc.retentionPercent.sign() > 0) {
        foot = "Hinweis: Sicherheitseinbehalt " + percentDe(doc.retentionPercent) +
               " % nach Vereinbarung (§ 17 VOB/B).";
      }
      if (!doc2.footText.empty()) foot += (foot.empty() ? "" : "\n") + doc2.footText;
      o.footText = foot;
      o.paymentStatus = status;
    }
  }
  const bool embedXml = doc.isFinal() && isInvoiceLike(doc.type) && !status;
  InvoicePdf builder(resources_);
  std::string bytes = builder.build(invoice, layout, o, embedXml);
  if (warnings)
    warnings->insert(warnings->end(), builder.warnings().begin(), builder.warnings().end());
  return bytes;
}

std::string DocumentRenderer::levelName(std::int64_t level) {
  return level == 1 ? "Zahlungserinnerung" : level == 2 ? "Mahnung" : "Letzte Mahnung";
}

namespace {

std::string replaced(std::string text, std::string_view what, std::string_view with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

// A reminder asks for its own amount by the date in its text: the invoice's terms are past.
void dropInvoiceTerms(Invoice& invoice) {
  invoice.paymentInstructions.paymentTerms.reset();
  invoice.paymentInstructions.dueDate.reset();
}

const std::string& requireDue(const ReminderEntry& entry, std::string& out) {
  if (!entry.dueDate) throw ArgumentError("Die Mahnung hat kein Zahlungsziel.");
  out = dateDe(entry.dueDate->date());
  return out;
}

// The letter's text asks for the transfer ("{Frist}"), the payment block gives
// the giro code: the request is said once.
constexpr const char* kAlreadyPaid =
    "Sollten Sie inzwischen gezahlt haben, betrachten Sie dieses Schreiben bitte als "
    "gegenstandslos.\nMit freundlichen Grüßen";

}  // namespace

std::string DocumentRenderer::reminderPdf(const SalesDoc& doc, const ReminderEntry& entry,
                                          std::optional<Decimal> interest,
                                          std::optional<std::int64_t> interestDays) const {
  std::string due;
  requireDue(entry, due);
  Invoice invoice = books_.toInvoice(doc);
  const Decimal open = books_.openOf(doc);
  const Decimal paid = books_.paidOf(doc);
  const Decimal credited = books_.creditedOf(doc);
  const bool withInterest = interest && interest->sign() > 0;
  const Decimal total = open + entry.fee + (withInterest ? *interest : Decimal(0));

  PdfOptions o{.title = levelName(entry.level),
               .rows = std::vector<PdfRow>{},
               .showServiceDate = false,
               .logo = _logo(),
               .bankName = _bank(),
               .language = "de",
               .amountDue = total};
  dropInvoiceTerms(invoice);
  o.headText = replaced(replaced(DunningBooks{books_}.reminderText(entry.level), "{Frist}", due),
                        "{Rechnungen}", "die unten genannte Rechnung");
  o.extraMeta.push_back({"Datum", dateDe(entry.date.date())});
  if (doc.dueDate) o.extraMeta.push_back({"Fällig seit", dateDe(doc.dueDate->date())});
  o.extraMeta.push_back({"Zahlbar bis", due});
  std::vector<PdfSum> sums{{"Rechnungsbetrag", invoice.duePayable(), false}};
  if (!paid.isZero()) sums.push_back({"bereits gezahlt", -paid, false});
  // Credit notes lower the open amount too; without their row the figures would not add up.
  if (!credited.isZero()) sums.push_back({"abzgl. Gutschriften", -credited, false});
  sums.push_back({"offener Betrag", open, false});
  if (entry.fee.sign() > 0) sums.push_back({"Mahngebühr", entry.fee, false});
  if (withInterest) {
    std::string caption = "Verzugszinsen (§ 288 BGB";
    if (interestDays) caption += ", " + counted(*interestDays, "Tag", "Tage");
    sums.push_back({caption + ")", *interest, false});
  }
  sums.push_back({"zu zahlender Betrag", total, true});
  o.sums = std::move(sums);
  o.footText = kAlreadyPaid;
  o.transferSentence = false;
  return InvoicePdf(resources_).build(invoice, books_.company.layout, o, false);
}

std::string DocumentRenderer::collectiveReminderPdf(const SalesDocs& docs,
                                                    const ReminderEntry& entry,
                                                    const ContactRecord* contact,
                                                    std::optional<Decimal> interest) const {
  if (docs.empty()) throw ArgumentError("Eine Sammelmahnung braucht mindestens eine Rechnung.");
  std::string due;
  requireDue(entry, due);
  const SalesDoc& first = docs.front();
  SalesDoc letter;
  letter.type = DocType::reminder;
  letter.number = contact && !contact->number.empty() ? contact->number : "-";
  letter.date = entry.date;
  letter.contactId = first.contactId;
  letter.buyerName = first.buyerName;
  letter.buyerExtra = first.buyerExtra;
  letter.buyerStreet = first.buyerStreet;
  letter.buyerPostcode = first.buyerPostcode;
  letter.buyerCity = first.buyerCity;
  letter.buyerCountry = first.buyerCountry;
  letter.buyerReference = first.buyerReference;
  letter.lines = {DocLine{.kind = LineKind::text, .name = "Sammelmahnung"}};
  Invoice invoice = books_.toInvoice(letter);

  // One line an invoice: number, date, due since, amount and what is open of it.
  PdfList list{.columns = {{.caption = "Pos.", .width = 28},
                           {.caption = "Rechnung"},
                           {.caption = "Datum", .width = 60, .figures = true},
                           {.caption = "Fällig seit", .width = 60, .figures = true},
                           {.caption = "Betrag", .width = 70, .right = true, .figures = true},
                           {.caption = "Offen", .width = 70, .right = true, .figures = true}}};
  Decimal sum;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    const SalesDoc& d = docs[i];
    const Decimal open = books_.openOf(d);
    const Decimal paid = books_.paidOf(d);
    const Decimal credited = books_.creditedOf(d);
    std::vector<std::string> pieces;
    if (!paid.isZero()) pieces.push_back("bereits gezahlt " + fmtDe(paid) + " €");
    if (!credited.isZero()) pieces.push_back("gutgeschrieben " + fmtDe(credited) + " €");
    if (!d.reminders.empty()) {
      const auto& last = d.reminders.back();
      pieces.push_back("zuletzt: " + levelName(last.level) + " vom " + dateDe(last.date.date()));
    }
    std::string name = std::string(label(d.type)) + " " + d.displayNumber();
    std::string description;
    for (const auto& p : pieces) description += (description.empty() ? "" : ", ") + p;
    if (!description.empty()) name += "\n" + description;
    list.rows.push_back({std::to_string(i + 1), name, dateDe(d.date.date()),
                         d.dueDate ? dateDe(d.dueDate->date()) : "",
                         fmtDe(books_.toInvoice(d).duePayable()) + " €", fmtDe(open) + " €"});
    sum += open;
  }
  const bool withInterest = interest && interest->sign() > 0;
  const Decimal total = sum + entry.fee + (withInterest ? *interest : Decimal(0));
  const std::string which =
      docs.size() == 1 ? "die unten genannte Rechnung"
                       : "die unten genannten " + std::to_string(docs.size()) + " Rechnungen";
  std::string numbers;
  for (const SalesDoc& d : docs) numbers += (numbers.empty() ? "" : ", ") + d.displayNumber();
  PdfOptions o{.title = levelName(entry.level) + (docs.size() > 1 ? " (Sammelmahnung)" : ""),
               .numberLabel = "Kundennummer",
               .dateLabel = "Datum",
               .rows = std::vector<PdfRow>{},
               .showServiceDate = false,
               .logo = _logo(),
               .bankName = _bank(),
               .language = "de",
               .amountDue = total,
               .paymentReference = numbers,
               .list = std::move(list)};
  dropInvoiceTerms(invoice);
  o.headText = replaced(replaced(DunningBooks{books_}.reminderText(entry.level), "{Frist}", due),
                        "{Rechnungen}", which);
  o.extraMeta.push_back({"Zahlbar bis", due});
  std::vector<PdfSum> sums{{"offene Rechnungen", sum, false}};
  if (entry.fee.sign() > 0) sums.push_back({"Mahngebühr", entry.fee, false});
  if (withInterest) sums.push_back({"Verzugszinsen (§ 288 BGB)", *interest, false});
  sums.push_back({"zu zahlender Betrag", total, true});
  o.sums = std::move(sums);
  o.footText = kAlreadyPaid;
  o.transferSentence = false;
  return InvoicePdf(resources_).build(invoice, books_.company.layout, o, false);
}

std::string DocumentRenderer::mailTo(const SalesDoc& doc, const ContactRecord* contact) const {
  if (!doc.buyerEmail.empty()) return doc.buyerEmail;
  if (contact && !contact->invoiceEmail.empty()) return contact->invoiceEmail;
  if (contact && !contact->email.empty()) return contact->email;
  return "";
}

std::string DocumentRenderer::mailSubject(const SalesDoc& doc, const ContactRecord* contact) const {
  std::string text;
  if (auto t = TemplateLookup::defaultTemplate(books_.company, doc.type, TextKind::subject)) {
    text = t->text;
  } else if (doc.type == DocType::reminder) {
    text = "{Belegart} {Belegnummer}";
  } else {
    text = std::string(label(doc.type)) + " {Belegnummer}";
  }
  return Placeholders::fill(text, doc, books_, contact);
}

std::string DocumentRenderer::mailBody(const SalesDoc& doc, const ContactRecord* contact) const {
  std::string text;
  if (auto t = TemplateLookup::defaultTemplate(books_.company, doc.type, TextKind::mail)) {
    text = t->text;
  } else if (doc.isFinal() && isInvoiceLike(doc.type)) {
    // Credit notes, cancellations and invoices with nothing left to pay (paid already) or no
    // due date ask for no transfer: the request would read "bis zum ." or demand money the
    // customer paid or the firm owes.
    const bool asksPayment = doc.type != DocType::creditNote && doc.type != DocType::cancellation &&
                             doc.dueDate && books_.openOf(doc).sign() > 0;
    text =
        "{Anrede},\n\nanbei erhalten Sie {Belegart} {Belegnummer} vom {Datum} über {Betrag}. "
        "Die E-Rechnung (XRechnung) ist beigefügt, das PDF enthält sie zusätzlich im "
        "ZUGFeRD-Format.\n";
    if (asksPayment) text += "Bitte überweisen Sie den Betrag bis zum {Fällig}.\n";
    text += "\nMit freundlichen Grüßen\n{Firma}";
  } else {
    text =
        "{Anrede},\n\nanbei erhalten Sie {Belegart} {Belegnummer} vom {Datum}.\n\n"
        "Mit freundlichen Grüßen\n{Firma}";
  }
  return Placeholders::fill(text, doc, books_, contact);
}

std::string DocumentRenderer::safeFileStem(std::string_view stem) {
  std::string out;
  const auto* s = reinterpret_cast<const uint8_t*>(stem.data());
  const auto n = static_cast<int32_t>(stem.size());
  for (int32_t i = 0; i < n;) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    const bool keep = c == '-' || c == '_' || c == '.' || (c >= 0 && u_isalnum(c));
    if (keep) {
      out.append(stem.substr(start, i - start));
    } else {
      out += '_';
    }
  }
  // Every pair of points becomes "_", scanning left to right.
  std::string safe;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '.' && i + 1 < out.size() && out[i + 1] == '.') {
      safe += '_';
      ++i;
    } else {
      safe += out[i];
    }
  }
  return safe;
}

std::vector<MailAttachment> DocumentRenderer::mailAttachments(const SalesDoc& doc,
                                                              const ContactRecord* contact,
                                                              bool withPaymentStatus) const {
  const bool status = withPaymentStatus && canShowPaymentStatus(doc);
  std::string stem = std::string(label(doc.type)) + "_" + doc.number.value_or("Entwurf");
  if (status) stem += "_Zahlungsstand";
  stem = safeFileStem(stem);
  auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  std::vector<MailAttachment> out;
  out.push_back({stem + ".pdf", "application/pdf", bytes(pdf(doc, contact, status)), std::nullopt});
  if (!status && isInvoiceLike(doc.type) && doc.isFinal()) {
    out.push_back(
        {stem + "_XRechnung.xml", "application/xml", bytes(xrechnung(doc, contact)), std::nullopt});
  }
  return out;
}

std::string DocumentRenderer::xrechnungSyntaxFor(const ContactRecord* contact) const {
  if (contact && !contact->xrechnungSyntax.empty()) return contact->xrechnungSyntax;
  return books_.company.xrechnungSyntax;
}

std::string DocumentRenderer::xrechnung(const SalesDoc& doc, const ContactRecord* contact) const {
  Invoice invoice = books_.toInvoice(filled(doc, contact));
  if (xrechnungSyntaxFor(contact) == "ubl") return XRechnungUblWriter::instance.write(invoice);
  return XRechnungCiiWriter::xrechnung.write(invoice);
}

}  // namespace korvane

/*
 * Turns one invoice into the bytes of a PDF/A-3 file with German texts passed through the
 * translation for the chosen language. `build` stores the options, the clamped layout, the decoded
 * images and the warnings in members, and the private helpers read those members instead of taking
 * them as arguments, so one object can serve only one build at a time. The classic style branches
 * off early. The other style adds header, positions, sums, notes and payment blocks to a document,
 * renders it, and `_finish` converts the raw PDF and attaches the invoice XML when that is wanted
 * and free of problems.
 */
#include "core/src/render/pdf_invoice.h"

#include <algorithm>
#include <set>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/base/i18n.h"
#include "core/src/base/text.h"
#include "core/src/base/units.h"
#include "core/src/einvoice/xrechnung_cii.h"
#include "core/src/render/giro_code.h"
#include "core/src/render/pdf_parts.h"
#include "core/src/render/pdfa.h"

namespace korvane {

namespace {

using pdf::Align;
using pdf::BlockPtr;
using pdf::Color;
using pdf::mm;
using pdf::TextStyle;

using pdf_parts::cityLine;
using pdf_parts::kCaptionGrey;
using pdf_parts::kFooterGrey;
using pdf_parts::kMarkGrey;
using pdf_parts::trimmed;

// Unset, empty and blank-only texts all come back as unset, so `build` adds neither a paragraph
// nor the spacer that goes with it.
std::optional<std::string> trimmedText(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  std::string t = trimmed(*s);
  return t.empty() ? std::nullopt : std::optional<std::string>(t);
}

// Lines of an address block: name, extra line, street, city, and the country unless DE.
std::vector<std::string> addressLines(const std::string& name, const Address& a) {
  // Street and city are added even when empty; only the extra line and the country are
  // conditional. For the delivery address `joined` drops such empty lines afterwards, while the
  // recipient's lines are handed on as they are.
  std::vector<std::string> out{name};
  if (a.extra && !a.extra->empty()) out.push_back(*a.extra);
  out.push_back(a.street);
  out.push_back(cityLine(a));
  if (!a.countryCode.empty() && a.countryCode != "DE") out.push_back(a.countryCode);
  return out;
}

// Padding of the positions table's cells; the sums end where its amounts end.
constexpr double kCellPadding = 5;

// The separator is tied to what is already in the output, not to the index, so empty parts leave
// no doubled or leading separator: "A", "" and "C" with " · " give "A · C".
std::string joined(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

}  // namespace

// Sets only the colour profile that `_finish` hands to the PDF/A step; the font files keep the
// values a new `PdfResources` starts with.
PdfResources PdfResources::load() {
  PdfResources r;
  r.srgbProfile = pdf::readSrgbProfile();
  return r;
}

InvoicePdf::InvoicePdf(PdfResources resources) : resources_(std::move(resources)) {}

// --- Formats -------------------------------------------------------------------------------

std::string InvoicePdf::_group(std::string_view s) {
  // Takes a plain decimal string with a point and writes it the German way. The sign is set aside
  // first, so that it doesn't count as a digit: "-1234567.5" becomes "1234567.5", dots go in where
  // 6 and 3 digits remain, and the result is "-1.234.567,5".
  bool neg = !s.empty() && s.front() == '-';
  if (neg) s.remove_prefix(1);
  auto point = s.find('.');
  std::string_view intPart = s.substr(0, point);
  std::string out = neg ? "-" : "";
  for (std::size_t i = 0; i < intPart.size(); ++i) {
    // Counting the digits that remain, not those already written, groups from the right; the check
    // on `i` keeps a number of exactly three or six digits from starting with a dot.
    if (i > 0 && (intPart.size() - i) % 3 == 0) out += '.';
    out += intPart[i];
  }
  // Without a point the number has no decimals and gets no comma. In that case `substr` above was
  // given `npos` and took the whole string as the integer part.
  if (point != std::string_view::npos) {
    out += ',';
    out += s.substr(point + 1);
  }
  return out;
}

// Money has two decimals, so 1234.5 prints as "1.234,50 €". Quantities and percentages below are
// rounded half up to at most three and two places instead.
std::string InvoicePdf::_eur(const Decimal& v) { return _group(v.toFixed(2)) + " €"; }
std::string InvoicePdf::_qty(const Decimal& v) { return _group(v.roundHalfUp(3).toString()); }
std::string InvoicePdf::_pct(const Decimal& v) { return _group(v.roundHalfUp(2).toString()); }

namespace {

// A text that no line break may split, such as the IBAN in the footer: its
// blanks become non-breaking spaces.
std::string unbroken(std::string_view text) {
  std::string out;
  // The non-breaking space is two bytes in UTF-8, so it is appended as a string and not as a char.
  // Every other byte is copied unchanged, which keeps multi-byte characters whole.
  for (char c : text) out += c == ' ' ? std::string("\u00A0") : std::string(1, c);
  return out;
}

}  // namespace

// Removes the blanks first, so an IBAN stored with or without grouping prints the same. A German
// one of 22 characters gives five groups of four and a last one of two.
std::string InvoicePdf::_iban(std::string_view iban) {
  std::string plain;
  for (char c : iban) {
    if (c != ' ') plain += c;
  }
  std::string out;
  for (std::size_t i = 0; i < plain.size(); i += 4) {
    if (i) out += ' ';
    out += plain.substr(i, 4);
  }
  return out;
}

// The short label for the tax column. The rate text is used for the standard category only; the
// others print a fixed mark whatever rate the line carries.
std::string InvoicePdf::_taxLabel(TaxCategory c, std::string_view rateText) {
  switch (c) {
    case TaxCategory::standard:
      return std::string(rateText) + " %";
    case TaxCategory::zeroRated:
      return "0 %";
    case TaxCategory::exempt:
      return "frei";
    case TaxCategory::reverseCharge:
      return "RC";
    case TaxCategory::intraCommunity:
      return "igL";
    case TaxCategory::export_:
      return "Ausf.";
    case TaxCategory::notSubject:
      return "n. stb.";
  }
  return "";
}

// Returns the German wording, which `build` sends through `_t` for the title. Both kinds of
// partial invoice share one label.
std::string InvoicePdf::_typeLabel(InvoiceType t) {
  switch (t) {
    case InvoiceType::creditNote:
      return "Gutschrift";
    case InvoiceType::corrected:
      return "Rechnungskorrektur";
    case InvoiceType::partial:
    case InvoiceType::partialConstruction:
      return "Abschlagsrechnung";
    case InvoiceType::partialFinalConstruction:
      return "Teilschlussrechnung";
    case InvoiceType::finalConstruction:
      return "Schlussrechnung";
    case InvoiceType::invoice:
      return "Rechnung";
  }
  return "Rechnung";
}

// The one place that decides the amount to transfer, so the payment sentence and the GiroCode
// cannot differ. An explicit amount in the options wins, then the open amount of the payment
// status, then what the invoice itself says is due.
Decimal InvoicePdf::_toPay(const Invoice& invoice) const {
  if (options_.amountDue) return *options_.amountDue;
  return options_.paymentStatus ? options_.paymentStatus->open : invoice.duePayable();
}

std::string InvoicePdf::_reference(const Invoice& invoice) const {
  return options_.paymentReference ? *options_.paymentReference : invoice.number;
}

// Only an invoice with deducted prepayments can count as a credit here: 1000 invoiced with 1200
// prepaid leaves -200. A negative total without prepayments answers false; `_asksPayment` keeps
// that one from requesting a transfer.
bool InvoicePdf::_isCredit(const Invoice& invoice) const {
  return invoice.prepaidAmount && invoice.duePayable().isNegative();
}

// Strictly above zero, so a fully paid invoice asks for nothing. Drafts are excluded whatever
// their amount.
bool InvoicePdf::_asksPayment(const Invoice& invoice) const {
  return !options_.draft && _toPay(invoice).sign() > 0;
}

// A contact who merely repeats the seller's name, as in a one-person firm, is left out, since the
// header shows that name already. Both names are compared trimmed, so stray blanks don't defeat
// the check.
std::optional<std::string> InvoicePdf::_sellerContactName(const Invoice& invoice) const {
  const Party& s = invoice.seller;
  if (!s.contact) return std::nullopt;
  std::string name = trimmed(s.contact->name);
  if (name.empty() || name == trimmed(s.name)) return std::nullopt;
  return name;
}

// Without an account holder the seller's name stands in as the payee. Amount and reference come
// from the same helpers as the printed transfer sentence, so a scanned code and the text agree,
// except that the reference is cut to fit here.
std::string InvoicePdf::_giroCode(const Invoice& invoice) const {
  const auto& p = invoice.paymentInstructions;
  // The remittance text of the EPC code holds at most 140 characters.
  return giroCodePayload(
      {.bic = p.bic.value_or(""),
       .name = p.accountName && !p.accountName->empty() ? *p.accountName : invoice.seller.name,
       .iban = p.iban,
       .amount = _toPay(invoice),
       .remittance = cutChars(_reference(invoice), 140)});
}

// The wording for a category in the sums. It is empty for the standard category because callers
// print the rate and the tax amount for that one themselves.
std::string InvoicePdf::_categoryText(TaxCategory c) {
  switch (c) {
    case TaxCategory::standard:
      return "";
    case TaxCategory::zeroRated:
      return "USt 0 % (Nullsteuersatz)";
    case TaxCategory::exempt:
      return "steuerfrei";
    case TaxCategory::reverseCharge:
      return "Steuerschuldnerschaft des Leistungsempfängers";
    case TaxCategory::intraCommunity:
      return "innergemeinschaftliche Lieferung";
    case TaxCategory::export_:
      return "Ausfuhrlieferung";
    case TaxCategory::notSubject:
      return "nicht steuerbar";
  }
  return "";
}

std::string InvoicePdf::_t(std::string_view text) const { return tr(text, options_.language); }

pdf::Color InvoicePdf::_accent() const {
  Rgba c = layout_.accentRgba();
  return {c.r, c.g, c.b, c.a};
}

// The semi-bold cut of Inter serves as the bold face. No fallback files are given, so characters
// missing from the two chosen files have no further font to come from.
pdf::Fonts InvoicePdf::fonts() const {
  if (layout_.font == DocFont::raleway)
    return {resources_.ralewayRegular, resources_.ralewayBold, {}};
  return {resources_.interRegular, resources_.interSemiBold, {}};
}

// Absent or empty bytes mean that no image was asked for and give null silently. Bytes that cannot
// be decoded also give null but leave a warning, so the invoice is still produced and the caller
// learns what is missing from it.
pdf::ImagePtr InvoicePdf::decodeOrWarn(const std::optional<Bytes>& bytes, const char* what) {
  if (!bytes || bytes->empty()) return nullptr;
  std::string why;
  auto img = pdf::Image::decode(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &why);
  if (!img) warnings_.push_back(std::string(what) + " wurde weggelassen: " + why);
  return img;
}

// --- Build ---------------------------------------------------------------------------------

std::string InvoicePdf::build(const Invoice& invoice, const PdfLayout& layout,
                              const PdfOptions& options, bool embedXml) {
  // These members must be set before anything else runs: the logo comes from `options_`, the
  // letterhead from the clamped layout, and nearly every helper reads both. The warnings are
  // cleared before the decoding because the decoding may already add some.
  options_ = options;
  layout_ = layout.clamped();
  warnings_.clear();
  logo_ = decodeOrWarn(options_.logo, "Das Logo");
  letterhead_ = decodeOrWarn(layout_.letterhead, "Das Briefpapier");
  if (embedXml) {
    // An XML that a receiver would reject is worse than none: the PDF stays a PDF/A-3
    // invoice, and the firm learns what its settings lack.
    std::vector<std::string> problems = xrechnung::problems(invoice);
    if (!problems.empty()) {
      std::string why;
      for (const std::string& p : problems) why += (why.empty() ? "" : "; ") + p;
      warnings_.push_back("Die E-Rechnung (factur-x.xml) wurde nicht eingebettet: " + why);
      // Switching off the flag is enough: both the classic path and `_finish` receive it, and the
      // rest of the build goes on as for an invoice without XML.
      embedXml = false;
    }
  }
  const std::string title =
      options_.title ? *options_.title : _t(_typeLabel(invoice.type)) + " " + invoice.number;

  if (layout_.style == PdfStyle::classic) return _buildClassic(invoice, title, embedXml);

  pdf::Document doc = _document();
  // The callbacks run inside `renderPdf`, once the page count is known. Holding `this` and the
  // invoice by reference is therefore fine as long as the document is rendered before `build`
  // returns.
  doc.header([this, title, &invoice](const pdf::PageInfo& p) -> BlockPtr {
    // The first page shows number and date in its own header, so only later pages get this line.
    // The spacer under it keeps the continued body apart from it.
    if (p.page == 1 || !layout_.docIdOnFollowPages) return nullptr;
    std::string line = title + " · " + options_.dateLabel + " " + dateDe(invoice.issueDate) +
                       " · Seite " + std::to_string(p.page);
    return pdf::column({pdf::text(line, {.size = 8, .color = kCaptionGrey}), pdf::spacer(mm(4))});
  });
  doc.footer([this, &invoice](const pdf::PageInfo& p) { return _footer(invoice, p); });

  // Only the return line and the recipient stand in an envelope's window: the body starts
  // below the address field (45 mm high from the address top), however short the address.
  const double fieldBottom = std::clamp(layout_.addressTopMm - layout_.marginTopMm, 0.0, 80.0) + 45;
  // With the address 45 mm from the top and a margin of 20 mm, the field ends 25 + 45 = 70 mm
  // below the margin. With the 10 mm spacer the title then starts at 100 mm on the sheet, or lower
  // if the header itself is taller.
  doc.add(pdf::minHeight(_header(invoice), mm(fieldBottom)));
  doc.add(pdf::spacer(mm(10)));
  doc.add(pdf::text(title, {.size = 15, .bold = true, .color = _accent()}));
  if (options_.paymentStatus) doc.add(_statusNote());
  doc.add(pdf::spacer(mm(4)));
  if (auto head = trimmedText(options_.headText)) {
    doc.add(pdf::text(*head, {.size = layout_.textFontSize}));
    doc.add(pdf::spacer(mm(3)));
  }
  for (const auto& note : invoice.notes) doc.add(pdf::text(note, {.size = 9}));
  if (!invoice.notes.empty()) doc.add(pdf::spacer(mm(3)));
  // Unset rows mean that the invoice's own lines are printed; rows that are set but empty mean no
  // positions table at all, for documents that show only a list.
  if (!options_.rows || !options_.rows->empty()) doc.add(_positions(invoice));
  if (options_.list) doc.add(_list(*options_.list));
  doc.add(pdf::spacer(mm(3)));
  // Sums given in the options replace the calculated totals entirely, even when `showTotals` is
  // set.
  if (options_.sums) {
    doc.add(_custom(*options_.sums));
  } else if (options_.showTotals) {
    doc.add(_totals(invoice));
  }
  doc.add(pdf::spacer(mm(6)));
  if (options_.showTotals) doc.add(_taxNotes(invoice));
  if (options_.showPaymentInfo) doc.add(_payment(invoice));
  if (auto foot = trimmedText(options_.footText)) {
    doc.add(pdf::spacer(mm(5)));
    doc.add(pdf::text(*foot, {.size = layout_.textFontSize}));
  }
  if (options_.signatureText) doc.add(_signatureBlock(*options_.signatureText));

  std::string raw =
      doc.renderPdf({.title = title, .author = invoice.seller.name, .subject = title});
  return _finish(raw, invoice, title, embedXml);
}

// Shared base of a document: fonts, margins and the sheet background. The background callback
// keeps `this` and reads the layout and the letterhead only when pages are drawn, so the document
// must be rendered before this object is destroyed or used for another build.
pdf::Document InvoicePdf::_document() const {
  pdf::Document doc(fonts(), {.margins = {mm(layout_.marginTopMm), mm(layout_.marginRightMm),
                                          mm(layout_.marginBottomMm), mm(layout_.marginLeftMm)}});
  doc.background([this](pdf::Canvas& c, const pdf::PageInfo& p) {
    // The letterhead is stretched to the full A4 sheet, margins included. It is painted before the
    // marks, which would otherwise disappear under an opaque image.
    if (letterhead_ && (!layout_.letterheadFirstPageOnly || p.page == 1)) {
      c.image(*letterhead_, 0, 0, pdf::kA4Width, pdf::kA4Height);
    }
    if (layout_.foldMarks) {
      // Two fold marks divide the sheet for a letter folded in three; the longer mark at 148.5 mm
      // is the middle of the 297 mm sheet, for the hole punch. They start at the very edge,
      // outside the margins.
      c.line(0, mm(105), mm(5), mm(105), 0.3, kMarkGrey);
      c.line(0, mm(210), mm(5), mm(210), 0.3, kMarkGrey);
      c.line(0, mm(148.5), mm(8), mm(148.5), 0.3, kMarkGrey);
    }
  });
  return doc;
}

std::string InvoicePdf::_finish(const std::string& raw, const Invoice& invoice,
                                const std::string& title, bool embedXml) const {
  // Title, author and subject repeat what `renderPdf` was given, so the final metadata matches the
  // raw file's. The creation date is the invoice's issue date and not the clock, so building the
  // same invoice again does not change it.
  pdf::PdfaOptions o{.info = {.title = title,
                              .author = invoice.seller.name,
                              .subject = title,
                              .created = LocalDateTime(invoice.issueDate)},
                     .iccProfile = resources_.srgbProfile};
  if (embedXml) {
    // The attachment and the Factur-X metadata go together: the metadata announces an embedded
    // invoice, so neither may be set without the other.
    o.files.push_back({.name = "factur-x.xml",
                       .mimeType = "text/xml",
                       .description = "Factur-X/ZUGFeRD",
                       .data = XRechnungCiiWriter::en16931.write(invoice)});
    o.facturX = pdf::FacturXInfo{};
  }
  return pdf::toPdfA3b(raw, o);
}

// --- Header --------------------------------------------------------------------------------

// Caption and value share their size, so on one line top and middle are the same; a value of
// several lines (the delivery address, a reference that wraps) starts beside its caption.
BlockPtr InvoicePdf::_info(const std::string& caption, const std::string& value) const {
  // The caption is translated here, so callers pass the German wording; the value is printed as
  // given. The caption keeps a fixed 30 mm so that the values of successive lines start at the
  // same place.
  return pdf::column(
      {pdf::row({{pdf::text(_t(caption), {.size = 8, .color = kCaptionGrey}), mm(30)},
                 {pdf::text(value, {.size = 8})}},
                0, pdf::VAlign::top),
       pdf::spacer(1.5)});
}

BlockPtr InvoicePdf::_header(const Invoice& invoice) {
  const bool hideForLetterhead = letterhead_ && layout_.hideHeaderWithLetterhead;
  const bool hasLogo = logo_ && !hideForLetterhead;
  // How far the address must sit below the top margin, in millimetres. An address position above
  // the margin gives 0 instead of a negative distance. `build` computes its field height from the
  // same expression, so the two must change together.
  const double a = std::clamp(layout_.addressTopMm - layout_.marginTopMm, 0.0, 80.0);
  const LogoPosition pos = layout_.logoPosition;
  BlockPtr logoBox;
  if (hasLogo) {
    logoBox = pdf::column(
        {pdf::image(logo_, {.height = mm(layout_.logoHeightMm),
                            .align = pos == LogoPosition::center ? Align::center : Align::left}),
         pdf::spacer(mm(3))});
  }

  std::vector<BlockPtr> address;
  if (hasLogo && pos == LogoPosition::left) {
    address.push_back(logoBox);
    // The logo and the 3 mm under it use up part of the distance to the address. For a distance of
    // 25 mm, a 15 mm logo leaves 25 - 18 = 7 mm of space; a 30 mm logo leaves none and pushes the
    // address down.
    address.push_back(pdf::spacer(mm(std::clamp(a - (layout_.logoHeightMm + 3), 0.0, 80.0))));
  }
  const Party& s = invoice.seller;
  if (layout_.senderLine) {
    address.push_back(pdf::text(joined({s.name, s.address.street, cityLine(s.address)}, " · "),
                                {.size = 7, .color = kCaptionGrey}));
  }
  address.push_back(pdf::spacer(mm(3)));
  address.push_back(
      pdf_parts::textLines(addressLines(invoice.buyer.name, invoice.buyer.address), {}));
  // The padding brings the address to its height only when nothing stands above it in this column.
  // A left logo is followed by its own spacer, and a centred one lies above the whole row, so
  // padding as well would count the distance twice.
  const bool topPad = !hasLogo || pos == LogoPosition::right;
  BlockPtr addressPart =
      pdf::box(pdf::column(std::move(address)),
               {.padding = {topPad ? mm(a) : 0, 0, 0,
                            layout_.addressLeftMm > 0 ? mm(layout_.addressLeftMm) : 0}});

  std::vector<BlockPtr> info;
  if (hasLogo && pos == LogoPosition::right) info.push_back(logoBox);
  // A letterhead usually carries the seller's name and address already, so the layout can suppress
  // them together with the logo. The invoice's own data below is printed in either case.
  if (!hideForLetterhead) {
    info.push_back(pdf::text(s.name, {.size = 12, .bold = true, .color = _accent()}));
    info.push_back(pdf::text(s.address.street, {.size = 9}));
    info.push_back(pdf::text(cityLine(s.address), {.size = 9}));
  }
  info.push_back(pdf::spacer(mm(8)));
  info.push_back(_info(options_.numberLabel, invoice.number));
  info.push_back(_info(options_.dateLabel, dateDe(invoice.issueDate)));
  if (options_.showServiceDate && invoice.deliveryDate) {
    info.push_back(_info("Leistungsdatum", dateDe(*invoice.deliveryDate)));
  }
  for (const auto& [k, v] : options_.extraMeta) info.push_back(_info(k, v));
  if (options_.showServiceDate && invoice.periodStart && invoice.periodEnd) {
    info.push_back(_info("Leistungszeitraum",
                         dateDe(*invoice.periodStart) + " – " + dateDe(*invoice.periodEnd)));
  }
  // "-" is the books' stand-in for a draft without reference: nothing to print.
  const std::string ref = trimmed(invoice.buyerReference);
  // A reference equal to the invoice number would only repeat the line above, so it is left out as
  // well.
  if (!ref.empty() && ref != "-" && ref != invoice.number) {
    info.push_back(_info("Ihre Referenz", ref));
  }
  if (invoice.buyer.vatId && !invoice.buyer.vatId->empty()) {
    info.push_back(_info("Ihre USt-IdNr.", *invoice.buyer.vatId));
  }
  if (auto contact = _sellerContactName(invoice))
    info.push_back(_info("Ansprechpartner", *contact));
  if (invoice.buyer.contact)
    info.push_back(_info("Ihr Ansprechpartner", invoice.buyer.contact->name));
  if (invoice.delivery) {
    // Joined with line breaks into one value, so the whole address stands beside a single caption.
    info.push_back(
        _info("Lieferanschrift",
              joined(addressLines(invoice.delivery->name, invoice.delivery->address), "\n")));
  }

  BlockPtr headerRow = pdf::row({{addressPart}, {pdf::column(std::move(info)), mm(70)}});
  // A centred logo spans the full width above both columns; in the other positions it already sits
  // inside one of them.
  if (hasLogo && pos == LogoPosition::center) return pdf::column({logoBox, headerRow});
  return headerRow;
}

BlockPtr InvoicePdf::_statusNote() const {
  return pdf::column(
      {pdf::spacer(mm(1.5)),
       pdf::text(_t("Kopie mit Zahlungsstand vom") + " " + dateDe(options_.paymentStatus->asOf),
                 {.size = 9, .bold = true, .color = kCaptionGrey})});
}

// --- Positions -----------------------------------------------------------------------------

bool InvoicePdf::_vatColumn(const Invoice& invoice) const {
  switch (layout_.taxColumn) {
    case TaxColumn::never:
      return false;
    case TaxColumn::always:
      return true;
    case TaxColumn::auto_:
      break;
  }
  // In automatic mode the column appears only when it tells rows apart. Given rows may carry
  // labels that the invoice's breakdown doesn't show, so they are checked too; text rows have no
  // tax and are skipped.
  if (invoice.taxBreakdown().size() > 1) return true;
  if (!options_.rows) return false;
  std::set<std::optional<std::string>> labels;  // a missing label counts as one value
  for (const auto& r : *options_.rows) {
    if (!r.isText) labels.insert(r.taxLabel);
  }
  return labels.size() > 1;
}

std::vector<PdfRow> InvoicePdf::_rows(const Invoice& invoice) const {
  // Rows from the options replace the invoice's lines completely; the two are never merged.
  if (options_.rows) return *options_.rows;
  std::vector<PdfRow> out;
  for (const auto& l : invoice.lines) {
    out.push_back({.pos = l.id,
                   .name = l.name,
                   .unit = l.unitCode,
                   .description = l.description,
                   .taxLabel = InvoicePdf::_taxLabel(l.taxCategory, _pct(l.taxRate)),
                   .quantity = l.quantity,
                   .unitPrice = l.netPrice,
                   .total = l.netAmount()});
  }
  return out;
}

BlockPtr InvoicePdf::_positions(const Invoice& invoice) const {
  // Without prices the tax column is dropped as well, whatever the layout asks for.
  const bool vat = options_.showPrices && _vatColumn(invoice);
  struct Col {
    const char* caption;
    double width;  // 0: flexible
    Align align;
  };
  const bool unitShown = layout_.showUnitColumn;
  const std::vector<PdfRow> pdfRows = _rows(invoice);
  std::vector<std::string> ozs;
  // The position numbers are collected before the columns are defined, because the width of the
  // first column depends on them.
  for (const PdfRow& r : pdfRows) ozs.push_back(r.pos);
  std::vector<Col> cols;
  if (layout_.showPosColumn)
    cols.push_back({"Pos.",
                    pdf_parts::posColumnWidth(ozs, layout_.tableFontSize, 2 * kCellPadding, 56),
                    Align::left});
  cols.push_back({"Bezeichnung", 0, Align::left});
  // Without a unit column the quantity cell also holds the unit, hence the wider start value.
  cols.push_back({"Menge", unitShown ? 45.0 : 70.0, Align::right});
  if (unitShown) cols.push_back({"Einheit", 40, Align::left});
  if (options_.showPrices) cols.push_back({"Einzelpreis", 62, Align::right});
  if (vat) cols.push_back({"USt", 30, Align::right});
  if (options_.showPrices) cols.push_back({"Gesamt", 66, Align::right});

  // Cells by caption, so a hidden column simply has no cell.
  struct Cells {
    std::string pos, name, qty, unit, price, tax, total;
  };
  std::vector<Cells> rows;
  for (const PdfRow& r : pdfRows) {
    // A text row is a heading: only its name is printed, in capitals, and the empty cells keep it
    // out of the figure columns. It is handled before the check below because it has no quantity
    // or price.
    if (r.isText) {
      std::string upper;
      for (char c : r.name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      rows.push_back({"", upper, "", "", "", "", ""});
      continue;
    }
    // A position with a gap must not be printed as if it were complete, so the build fails here.
    // Prices are demanded only when they are shown; the quantity always is.
    if (!r.quantity || (options_.showPrices && (!r.unitPrice || !r.total))) {
      throw StateError("Position " + r.pos + " hat keine Menge oder keinen Preis.");
    }
    std::string name = r.name;
    if (r.description && !r.description->empty()) name += "\n" + *r.description;
    if (r.optional) name += "\n(Optionale Position, nicht in der Summe enthalten)";
    std::string total = r.total ? _eur(*r.total) : "";
    // Brackets mark the amount as not counted, matching the remark added to the name. They are
    // added before the widths are measured, so they are part of the width.
    if (r.optional) total = "(" + total + ")";
    rows.push_back({r.pos, name, _qty(*r.quantity), _t(unitLabel(r.unit)),
                    r.unitPrice ? _eur(*r.unitPrice) : "", r.taxLabel.value_or(""), total});
  }

  const double size = layout_.tableFontSize;
  // With the unit column hidden, "2,5" and "h" become "2,5 h" in the quantity cell. This must
  // happen before the columns are measured below, or the longer text could break.
  for (auto& r : rows)
    if (!unitShown && !r.qty.empty() && !r.unit.empty()) r.qty += " " + r.unit;
  // A figure never breaks over two lines: a column too narrow for its widest one (a line
  // total in the millions) is widened, and the description gives way.
  for (Col& c : cols) {
    const std::string_view cap = c.caption;
    // The captions serve as keys here and again when the cells are filled, in their German form;
    // translation happens only for the header. Renaming one in the column list means changing it
    // in both places, since an unknown caption is not measured here and falls through to the total
    // there.
    std::string Cells::*cell = cap == "Menge"         ? &Cells::qty
                               : cap == "Einzelpreis" ? &Cells::price
                               : cap == "Gesamt"      ? &Cells::total
                                                      : nullptr;
    if (!cell) continue;
    std::vector<std::string> figures;
    for (const Cells& r : rows) figures.push_back(r.*cell);
    c.width = pdf_parts::oneLineColumnWidth(figures, size, 2 * kCellPadding, c.width);
  }
  // The description column has width 0, which the table takes as a share of what the fixed columns
  // leave. That is how it gives way when a figure column is widened.
  pdf::Table t{.style = {.cellPadding = pdf::Insets::all(kCellPadding),
                         .headerPadding = pdf::Insets::all(kCellPadding),
                         .headerRule = 0.8,
                         .headerRuleColor = _accent(),
                         .rowRule = 0.3,
                         .rowRuleColor = Color::rgb(0xBDBDBD)}};
  for (const auto& c : cols) {
    t.columns.push_back({.width = c.width});
    t.header.push_back(pdf::text(
        _t(c.caption), {.size = size - 0.5, .bold = true, .color = _accent(), .align = c.align}));
  }
  for (auto& r : rows) {
    std::vector<BlockPtr> cells;
    for (const auto& c : cols) {
      std::string_view cap = c.caption;
      const std::string& v = cap == "Pos."          ? r.pos
                             : cap == "Bezeichnung" ? r.name
                             : cap == "Menge"       ? r.qty
                             : cap == "Einheit"     ? r.unit
                             : cap == "Einzelpreis" ? r.price
                             : cap == "USt"         ? r.tax
                                                    : r.total;
      // Figures of one width, so the decimal commas of a column line up.
      const bool figures = cap == "Menge" || cap == "Einzelpreis" || cap == "Gesamt";
      cells.push_back(pdf::text(v, {.size = size, .align = c.align, .tabular = figures}));
    }
    t.rows.push_back(std::move(cells));
  }
  return pdf::table(std::move(t));
}

// --- Totals, payment, signature, footer ---------------------------------------------------

BlockPtr InvoicePdf::_sumRow(const std::string& caption, const Decimal& amount, bool bold) const {
  TextStyle st =
      bold ? TextStyle{.size = 10, .bold = true, .color = _accent()} : TextStyle{.size = 8.5};
  TextStyle right = st;
  right.align = Align::right;
  right.tabular = true;
  // The amount on one line, however many digits it has.
  const std::string figure = _eur(amount);
  // Bold digits run wider than regular ones and the measuring call is given no weight, so
  // highlighted amounts are measured 5 % larger: size 10 counts as 10.5. The start value is 80
  // points, and the caption takes the rest of the row.
  const double width = pdf_parts::oneLineColumnWidth({figure}, st.size * (bold ? 1.05 : 1), 0, 80);
  return pdf::box(pdf::row({{pdf::text(_t(caption), st)}, {pdf::text(figure, right), width}}),
                  {.padding = {1.5, kCellPadding, 1.5, 0}});
}

std::vector<std::pair<std::string, Decimal>> InvoicePdf::_prepaymentRows(
    const Invoice& invoice) const {
  std::vector<std::pair<std::string, Decimal>> out;
  // An empty result tells `_totals` to print one gross deduction instead, so missing details are
  // not an error.
  if (!invoice.prepaidAmount || options_.prepayments.empty()) return out;
  auto money = [this](const Decimal& v) {
    // The classic style formats money its own way, and this helper follows whichever style is
    // being built.
    return layout_.style == PdfStyle::classic ? _eurC(v) : _eur(v);
  };
  Decimal sum;
  for (const PdfPrepayment& p : options_.prepayments) {
    std::string head = _t("abzgl. Abschlagsrechnung") + " " + p.number;
    if (p.date) head += " " + _t("vom") + " " + dateDe(*p.date);
    for (const TaxBreakdown& g : p.groups) {
      std::string caption = head + "\n" + _t("netto") + " " + money(g.basis);
      if (g.category == TaxCategory::standard) {
        caption += " " + _t("zzgl. USt") + " " + _pct(g.rate) + " % " + money(g.taxAmount);
      } else {
        caption += ", " + _t(_categoryText(g.category));
      }
      // One row for each tax group, with the gross amount negative: a basis of 1000 with 190 tax
      // gives -1190 and adds 1190 to the sum. An invoice with two rates therefore gets two rows.
      out.push_back({caption, -(g.basis + g.taxAmount)});
      sum += g.basis + g.taxAmount;
    }
  }
  // Figures that do not add up to the deduction would mislead: then one gross row.
  if (sum != *invoice.prepaidAmount) out.clear();
  return out;
}

BlockPtr InvoicePdf::_totals(const Invoice& invoice) const {
  auto divider = [] { return pdf::rule(0.6, Color{}, 16); };
  std::vector<BlockPtr> rows;
  // With allowances the net sum appears twice: first the positions alone, then, after the
  // deductions, the taxable amount. Without them both would be the same figure, so one row is
  // enough.
  const bool allowances = !invoice.allowances.empty();
  rows.push_back(
      _sumRow(allowances ? "Summe Positionen netto" : "Summe netto", invoice.lineTotal()));
  for (const auto& a : invoice.allowances) rows.push_back(_sumRow("abzgl. " + a.reason, -a.amount));
  if (allowances) rows.push_back(_sumRow("Summe netto", invoice.taxBasisTotal()));
  for (const auto& g : invoice.taxBreakdown()) {
    if (g.category == TaxCategory::standard) {
      rows.push_back(
          _sumRow(_t("zzgl. USt") + " " + _pct(g.rate) + " % " + _t("auf") + " " + _eur(g.basis),
                  g.taxAmount));
    } else {
      // Categories other than the standard one name their reason and basis, with a tax amount of
      // 0, so that every part of the net sum is accounted for.
      rows.push_back(_sumRow(_t(_categoryText(g.category)) + " " + _t("auf") + " " + _eur(g.basis),
                             Decimal(0)));
    }
  }
  rows.push_back(divider());
  rows.push_back(_sumRow("Gesamtbetrag", invoice.taxBasisTotal() + invoice.taxTotal(), true));
  // Deductions follow the grand total and lead to a second highlighted sum. If that is negative it
  // is shown as a credit with the sign turned, so -200 prints as 200 under "Guthaben".
  if (invoice.prepaidAmount) {
    auto deducted = _prepaymentRows(invoice);
    if (deducted.empty()) {
      std::string caption = invoice.precedingInvoiceNumbers.empty()
                                ? _t("abzgl. bereits abgerechnet")
                                : _t("abzgl. Abschlagsrechnungen") + " (" +
                                      joined(invoice.precedingInvoiceNumbers, ", ") + ")";
      deducted.push_back({caption, -*invoice.prepaidAmount});
    }
    for (const auto& [caption, amount] : deducted) rows.push_back(_sumRow(caption, amount));
    rows.push_back(divider());
    if (_isCredit(invoice)) {
      rows.push_back(_sumRow("Guthaben", -invoice.duePayable(), true));
    } else {
      rows.push_back(_sumRow("Zahlbetrag", invoice.duePayable(), true));
    }
  }
  // The payment history comes last. The open amount is printed as the status gives it and is not
  // recalculated from the rows above.
  if (const auto& ps = options_.paymentStatus) {
    for (const auto& [date, amount] : ps->payments) {
      rows.push_back(_sumRow(_t("abzgl. Zahlung vom") + " " + dateDe(date), -amount));
    }
    rows.push_back(divider());
    rows.push_back(_sumRow(_t("Noch offen") + " (" + _t("Stand") + " " + dateDe(ps->asOf) + ")",
                           ps->open, true));
  }
  // The padding lines the amounts up with the table's and is not taken from the 95 mm.
  return pdf::box(pdf::column(std::move(rows)),
                  {.width = mm(95) + kCellPadding, .align = Align::right});
}

BlockPtr InvoicePdf::_list(const PdfList& list) const {
  // Serves both styles: the classic one has a filled header with white captions, the other a
  // coloured line under the header and thin lines between rows.
  const bool classic = layout_.style == PdfStyle::classic;
  const double size = layout_.tableFontSize;
  pdf::Table t;
  if (classic) {
    t.style = {.cellPadding = {6, 4, 6, 4},
               .headerPadding = pdf::Insets::all(4),
               .headerBackground = _accent()};
  } else {
    t.style = {.cellPadding = pdf::Insets::all(kCellPadding),
               .headerPadding = pdf::Insets::all(kCellPadding),
               .headerRule = 0.8,
               .headerRuleColor = _accent(),
               .rowRule = 0.3,
               .rowRuleColor = Color::rgb(0xBDBDBD)};
  }
  for (std::size_t i = 0; i < list.columns.size(); ++i) {
    const PdfListColumn& c = list.columns[i];
    const Align a = c.right ? Align::right : Align::left;
    // A figure never breaks over two lines: an amount in the millions widens its column.
    double width = c.width;
    // Only columns with a fixed width are widened. A width of 0 means a flexible share, and
    // setting a measured value here would turn it into a fixed one.
    if (c.figures && width > 0) {
      std::vector<std::string> figures;
      for (const auto& cells : list.rows)
        if (i < cells.size()) figures.push_back(cells[i]);
      width = pdf_parts::oneLineColumnWidth(
          figures, size, t.style.cellPadding.left + t.style.cellPadding.right, width);
    }
    t.columns.push_back({.width = width});
    t.header.push_back(pdf::text(
        _t(c.caption),
        classic ? TextStyle{.size = size, .bold = true, .color = Color::rgb(0xFFFFFF), .align = a}
                : TextStyle{.size = size - 0.5, .bold = true, .color = _accent(), .align = a}));
  }
  for (const auto& cells : list.rows) {
    std::vector<BlockPtr> row;
    for (std::size_t i = 0; i < list.columns.size(); ++i) {
      const PdfListColumn& c = list.columns[i];
      // The columns decide the number of cells: a row that is too short is filled with empty ones,
      // and surplus cells are ignored.
      row.push_back(pdf::text(i < cells.size() ? cells[i] : "",
                              {.size = size,
                               .lineSpacing = classic ? 1.5 : 0,
                               .align = c.right ? Align::right : Align::left,
                               .tabular = c.figures}));
    }
    t.rows.push_back(std::move(row));
  }
  return pdf::table(std::move(t));
}

BlockPtr InvoicePdf::_custom(const std::vector<PdfSum>& sums) const {
  std::vector<BlockPtr> rows;
  // Captions, amounts and highlighting are printed as given; nothing is added up or checked
  // against the invoice.
  for (const auto& s : sums) rows.push_back(_sumRow(s.caption, s.amount, s.highlighted));
  return pdf::box(pdf::column(std::move(rows)),
                  {.width = mm(110) + kCellPadding, .align = Align::right});
}

BlockPtr InvoicePdf::_taxNotes(const Invoice& invoice) const {
  std::vector<std::string> seen;
  std::vector<BlockPtr> out;
  for (const auto& g : invoice.taxBreakdown()) {
    if (!g.exemptionReason || g.exemptionReason->empty()) continue;
    // Several tax groups can share a reason, which is printed once. The linear search keeps the
    // order of the breakdown, and the texts must match exactly to count as the same.
    if (std::find(seen.begin(), seen.end(), *g.exemptionReason) != seen.end()) continue;
    seen.push_back(*g.exemptionReason);
    out.push_back(pdf::text(*g.exemptionReason, {.size = 9, .bold = true}));
  }
  // Without any reason there is no block, so the spacer below doesn't leave an empty gap either.
  if (out.empty()) return nullptr;
  out.push_back(pdf::spacer(mm(4)));
  return pdf::column(std::move(out));
}

BlockPtr InvoicePdf::_payment(const Invoice& invoice) const {
  // Money to give back: no payment terms at all.
  if (_isCredit(invoice)) return nullptr;
  const auto& p = invoice.paymentInstructions;
  const Decimal toPay = _toPay(invoice);
  // Nothing to pay (a credit note, prepayments above the total) or no number to quote yet (a
  // draft): no transfer request, so no document asks for a negative or unreferenced transfer.
  const bool payable = _asksPayment(invoice);
  std::vector<BlockPtr> texts;
  TextStyle st{.size = 9};
  if (p.paymentTerms && !p.paymentTerms->empty()) texts.push_back(pdf::text(*p.paymentTerms, st));
  // The due date once: payment terms that name it already ("Zahlbar ohne Abzug bis …") say it.
  const bool dueNamed =
      p.dueDate && p.paymentTerms && p.paymentTerms->find(dateDe(*p.dueDate)) != std::string::npos;
  // The check looks for the date in the exact form `dateDe` writes. Terms that spell it another
  // way don't match, and the due date is then printed as well.
  if (p.dueDate && !dueNamed)
    texts.push_back(pdf::text(_t("Fällig am") + " " + dateDe(*p.dueDate) + ".", st));
  if (payable) {
    DocPhrases ph{.language = options_.language};
    if (options_.transferSentence)
      texts.push_back(pdf::text(ph.pleaseTransfer(_eur(toPay), _reference(invoice)), st));
  } else if (options_.paymentStatus && !options_.draft) {
    // Reached when nothing is left to pay on a final document with a payment status. Without a
    // status nothing is known about payments, so no such claim is printed.
    texts.push_back(pdf::text(_t("Die Rechnung ist vollständig bezahlt. Vielen Dank."), st));
  }
  BlockPtr text = pdf::column(std::move(texts));
  // The terms and the due date remain even when no transfer is requested. The code also needs an
  // IBAN, while the sentence above can stand without one.
  if (!payable || p.iban.empty()) return text;
  BlockPtr code = pdf::column(
      {pdf::qrCode(_giroCode(invoice), mm(24)), pdf::spacer(1),
       pdf::text("GiroCode", {.size = 6, .color = kCaptionGrey, .align = Align::center})});
  // The code's column is exactly as wide as the code, so the texts get the rest of the width less
  // the 4 mm gap.
  return pdf::row({{text}, {code, mm(24)}}, mm(4));
}

BlockPtr InvoicePdf::_signatureBlock(const std::string& sig) const {
  const double ts = layout_.textFontSize;
  auto line = [&](const char* caption) {
    // The 11 mm above the rule is the room to write in by hand.
    return pdf::column({pdf::spacer(mm(11)), pdf::rule(0.6, kFooterGrey), pdf::spacer(1.5),
                        pdf::text(_t(caption), {.size = 7.5, .color = kFooterGrey})});
  };
  BlockPtr inner =
      pdf::column({pdf::text(_t("Bestätigung des Auftraggebers"),
                             {.size = ts + 1, .bold = true, .color = _accent()}),
                   pdf::spacer(mm(2)), pdf::text(sig, {.size = ts, .lineSpacing = 1.5}),
                   pdf::row({{line("Ort, Datum"), 0, 1},
                             {line("Name in Druckbuchstaben"), 0, 1},
                             {line("Unterschrift und Firmenstempel des Auftraggebers"), 0, 2}},
                            mm(6))});
  // The text and the lines to sign must not end up on different pages. The leading spacer is
  // inside as well, so it moves along with the frame.
  return pdf::keepTogether(pdf::column(
      {pdf::spacer(mm(5)),
       pdf::box(inner,
                {.padding = pdf::Insets::all(mm(4)), .border = _accent(), .borderWidth = 0.8})}));
}

BlockPtr InvoicePdf::_footer(const Invoice& invoice, const pdf::PageInfo& page) const {
  TextStyle st{.size = 6.5, .color = kFooterGrey};
  // Stays null when page numbers are switched off, and with no seller details to show the footer
  // is then empty altogether.
  BlockPtr number;
  if (layout_.pageNumbers) {
    TextStyle right = st;
    right.align = Align::right;
    number = pdf::text(_t("Seite") + " " + std::to_string(page.page) + " " + _t("von") + " " +
                           std::to_string(page.pageCount),
                       right);
  }
  // Hiding the header in favour of the letterhead also hides the seller's details here, but the
  // page number is still printed because a fixed image cannot carry it.
  if (layout_.footer == FooterStyle::none || (letterhead_ && layout_.hideHeaderWithLetterhead)) {
    return number;
  }
  const Party& s = invoice.seller;
  const auto& p = invoice.paymentInstructions;
  BlockPtr details;
  if (layout_.footer == FooterStyle::columns) {
    std::vector<std::string> c1{s.name, s.address.street, cityLine(s.address)};
    std::vector<std::string> c2;
    if (s.contact && !trimmed(s.contact->phone).empty())
      c2.push_back(_t("Tel.") + " " + s.contact->phone);
    if (s.contact && !trimmed(s.contact->email).empty()) c2.push_back(s.contact->email);
    if (s.website && !s.website->empty()) c2.push_back(*s.website);
    std::vector<std::string> c3;
    if (s.taxNumber && !s.taxNumber->empty()) c3.push_back(_t("St.-Nr.") + " " + *s.taxNumber);
    if (s.vatId && !s.vatId->empty()) c3.push_back(_t("USt-IdNr.") + " " + *s.vatId);
    if (s.legalInfo && !s.legalInfo->empty()) c3.push_back(*s.legalInfo);
    std::vector<std::string> c4;
    if (p.accountName && !p.accountName->empty()) c4.push_back(*p.accountName);
    // The blanks between the groups of four would otherwise be places where the line may break.
    c4.push_back(unbroken("IBAN " + _iban(p.iban)));
    if (p.bic && !p.bic->empty()) c4.push_back("BIC " + *p.bic);
    // The bank's column as wide as its lines, so the IBAN stays whole; the others share the rest.
    details = pdf::row({{pdf_parts::textLines(c1, st)},
                        {pdf_parts::textLines(c2, st)},
                        {pdf_parts::textLines(c3, st)},
                        {.block = pdf_parts::textLines(c4, st), .hug = true}},
                       4);
  } else {
    // The compact form puts the same seller data in one centred paragraph, without phone, email,
    // website and account holder. The paragraph may wrap between items, but not inside the IBAN.
    std::vector<std::string> items{s.name, joined({s.address.street, cityLine(s.address)}, ", ")};
    if (s.taxNumber && !s.taxNumber->empty()) items.push_back(_t("St.-Nr.") + " " + *s.taxNumber);
    if (s.vatId && !s.vatId->empty()) items.push_back(_t("USt-IdNr.") + " " + *s.vatId);
    if (s.legalInfo && !s.legalInfo->empty()) items.push_back(*s.legalInfo);
    items.push_back(unbroken("IBAN " + _iban(p.iban)));
    if (p.bic && !p.bic->empty()) items.push_back("BIC " + *p.bic);
    TextStyle centred = st;
    centred.align = Align::center;
    details = pdf::text(joined(items, " · "), centred);
  }
  return pdf::column({pdf::rule(0.4, Color::rgb(0x9E9E9E), 16), details, pdf::spacer(2), number});
}

}  // namespace korvane

// The classic document layout: logo above the letter, right-aligned information column,
// coloured table header, sums under a rule and a four-column footer in the accent colour.

#include <algorithm>
#include <set>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/base/i18n.h"
#include "core/src/base/regex.h"
#include "core/src/base/text.h"
#include "core/src/base/units.h"
#include "core/src/render/giro_code.h"
#include "core/src/render/pdf_invoice.h"
#include "core/src/render/pdf_parts.h"

namespace korvane {

namespace {

using pdf::Align;
using pdf::BlockPtr;
using pdf::Color;
using pdf::mm;
using pdf::Span;
using pdf::TextStyle;

using pdf_parts::kCaptionGrey;
using pdf_parts::kFooterGrey;
using pdf_parts::textLines;
using pdf_parts::trimmed;

std::string rtrimmed(std::string_view s) {
  auto e = s.find_last_not_of(" \t\r\n");
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool endsWithAny(std::string_view s, std::string_view chars) {
  return !s.empty() && chars.find(s.back()) != std::string_view::npos;
}

std::vector<std::string> splitLines(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    auto nl = s.find('\n', start);
    out.emplace_back(s.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) return out;
    start = nl + 1;
  }
}

// Pieces of a text split at every comma followed by white space, trimmed, blanks dropped.
std::vector<std::string> commaPieces(std::string_view s) {
  static const Regex kSep(",\\s");
  std::vector<std::string> out;
  for (auto& p : kSep.split(s)) {
    std::string t = trimmed(p);
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

}  // namespace

std::string InvoicePdf::_eurC(const Decimal& v) { return _group(v.toFixed(2)) + " EUR"; }

std::string InvoicePdf::_qty(const Decimal& q, std::string_view unit, std::string_view language) {
  if (unit == "LS" && q == Decimal(1)) return tr("pauschal", language);
  std::string s = q.roundHalfUp(3).toFixed(3);
  if (s.back() == '0') s.pop_back();
  return trimmed(_group(s) + " " + tr(unitLabel(unit), language));
}

std::vector<pdf::Span> InvoicePdf::_bold(std::string_view text) {
  std::vector<pdf::Span> out;
  std::size_t start = 0;
  bool bold = false;
  while (true) {
    auto at = text.find("**", start);
    std::string piece(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (!piece.empty()) out.push_back({.text = piece, .bold = bold});
    if (at == std::string_view::npos) return out;
    start = at + 2;
    bold = !bold;
  }
}

BlockPtr InvoicePdf::_classicText(std::string_view text, double size) const {
  static const Regex kGreeting("^(Mit freundlichen|Freundliche|Viele|Beste) Grüße",
                               Regex::kIgnoreCase);
  static const Regex kBullet("^\\s*[•\\-*–]\\s+");
  static const Regex& kLabel = _label();
  auto greeting = [](std::string_view s) { return kGreeting.search(s).has_value(); };
  const std::vector<std::string> all = splitLines(text);
  std::vector<BlockPtr> out;
  bool labelFlag = false;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string line = rtrimmed(all[i]);
    const std::string t = trimmed(all[i]);
    const std::string prev = i ? trimmed(all[i - 1]) : "";
    const std::string next = i + 1 < all.size() ? trimmed(all[i + 1]) : "";
    if (t.empty()) {
      out.push_back(pdf::spacer(0.8 * size));
      labelFlag = false;
      continue;
    }
    auto bulletMatch = kBullet.search(line);
    const bool bullet = bulletMatch.has_value();
    const std::string rest = bullet ? line.substr(bulletMatch->end) : line;
    auto labelMatch = kLabel.search(rest);
    const bool label = labelMatch && !startsWith(rest, "http");
    const bool nextIsBullet = i + 1 < all.size() && kBullet.search(all[i + 1]).has_value();
    const bool heading =
        !bullet && !label && (i == 0 || prev.empty() || endsWithAny(prev, ".!?)")) &&
        codePointCount(t) <= 45 && !endsWithAny(t, ".,:;!?)") &&
        (codePointCount(next) >= 46 || nextIsBullet) && !greeting(prev) && !greeting(t);
    if (i > 0 && greeting(t) && !prev.empty()) out.push_back(pdf::spacer(0.8 * size));
    if (heading && !prev.empty()) out.push_back(pdf::spacer(size));
    if (label && !bullet && !labelFlag && i > 0 && !heading) out.push_back(pdf::spacer(0.6 * size));
    if (heading) {
      out.push_back(pdf::text(t, {.size = size, .bold = true, .lineSpacing = 1.5}));
      out.push_back(pdf::spacer(3));
    } else {
      std::vector<Span> spans;
      std::string remainder = rest;
      if (label) {
        spans.push_back({.text = std::string(*labelMatch->groups[1]), .bold = true});
        remainder = labelMatch->groups.size() > 2 && labelMatch->groups[2]
                        ? std::string(*labelMatch->groups[2])
                        : "";
      }
      for (auto& s : _bold(remainder)) spans.push_back(std::move(s));
      BlockPtr para = pdf::text(std::move(spans), {.size = size, .lineSpacing = 1.5});
      if (bullet) {
        para = pdf::box(pdf::row({{pdf::text("•", {.size = size}), mm(4)}, {para}}),
                        {.padding = {1, 0, 3, mm(4)}});
      }
      out.push_back(para);
    }
    if (i == 0 && !heading && endsWithAny(t, ",") && all.size() > 1) {
      out.push_back(pdf::spacer(0.8 * size));
    }
    labelFlag = label && !bullet;
  }
  return pdf::column(std::move(out));
}

const Regex& InvoicePdf::_label() {
  static const Regex kLabel("^([^:\\n]{2,40}:)(\\s.*)?$");
  return kLabel;
}

BlockPtr InvoicePdf::_classicLogo(double bottom) const {
  const bool shown = logo_ && !(letterhead_ && layout_.hideHeaderWithLetterhead);
  if (!shown) return nullptr;
  Align a = layout_.logoPosition == LogoPosition::left     ? Align::left
            : layout_.logoPosition == LogoPosition::center ? Align::center
                                                           : Align::right;
  return pdf::column(
      {pdf::image(logo_, {.height = mm(layout_.logoHeightMm), .align = a}), pdf::spacer(bottom)});
}

BlockPtr InvoicePdf::_classicHeader(const Invoice& invoice) const {
  const bool logoShown = logo_ && !(letterhead_ && layout_.hideHeaderWithLetterhead);
  const double gap = std::clamp(
      layout_.addressTopMm - layout_.marginTopMm - (logoShown ? layout_.logoHeightMm : 0), 0.0,
      80.0);
  const double ts = layout_.textFontSize;
  const Party& s = invoice.seller;
  const Party& b = invoice.buyer;

  std::vector<BlockPtr> address;
  if (layout_.senderLine) {
    std::vector<std::string> parts;
    for (const auto& p : {s.name, s.address.street, pdf_parts::cityLine(s.address)}) {
      if (!p.empty()) parts.push_back(p);
    }
    std::string line;
    for (const auto& p : parts) line += (line.empty() ? "" : "  -  ") + p;
    address.push_back(pdf::text(line, {.size = 6.5, .color = kFooterGrey, .shrinkToFit = true}));
  }
  address.push_back(pdf::spacer(mm(6)));
  std::vector<std::string> recipient{b.name};
  std::vector<std::string> extra =
      b.address.extra ? commaPieces(*b.address.extra) : std::vector<std::string>{};
  recipient.insert(recipient.end(), extra.begin(), extra.end());
  if (b.contact && !b.contact->name.empty() &&
      std::none_of(extra.begin(), extra.end(), [&](const std::string& p) {
        return p.find(b.contact->name) != std::string::npos;
      })) {
    recipient.push_back(b.contact->name);
  }
  recipient.push_back(b.address.street);
  recipient.push_back(pdf_parts::cityLine(b.address));
  if (!b.address.countryCode.empty() && b.address.countryCode != "DE") {
    recipient.push_back(b.address.countryCode);
  }
  address.push_back(textLines(recipient, {.size = ts, .lineSpacing = 1.5}));
  BlockPtr addressPart = pdf::box(
      pdf::column(std::move(address)),
      {.padding = {0, mm(12), 0, layout_.addressLeftMm > 0 ? mm(layout_.addressLeftMm) : 0}});

  // As in the standard layout: a value that wraps starts beside its caption.
  auto infoRow = [&](const std::string& caption, const std::string& value, double size) {
    TextStyle right{.size = size, .align = Align::right};
    return pdf::column({pdf::row({{pdf::text(caption, {.size = size})}, {pdf::text(value, right)}},
                                 4, pdf::VAlign::top),
                        pdf::spacer(2.5)});
  };
  std::string numberCaption = options_.numberLabel;
  if (options_.language == "de" && numberCaption.size() >= 6 && numberCaption.ends_with("nummer")) {
    numberCaption = numberCaption.substr(0, numberCaption.size() - 6) + "-Nr.";
  } else {
    numberCaption = _t(numberCaption);
  }
  std::vector<BlockPtr> info{pdf::spacer(mm(2)), infoRow(numberCaption, invoice.number, 11),
                             pdf::spacer(mm(1.5)),
                             infoRow(_t(options_.dateLabel), dateDe(invoice.issueDate), 7.5)};
  if (options_.showServiceDate) {
    if (invoice.periodStart && invoice.periodEnd) {
      info.push_back(infoRow(_t("Leistungszeitraum"),
                             dateDe(*invoice.periodStart) + " - " + dateDe(*invoice.periodEnd),
                             7.5));
    } else if (invoice.deliveryDate) {
      info.push_back(infoRow(_t("Leistungsdatum"), dateDe(*invoice.deliveryDate), 7.5));
    }
  }
  for (const auto& [k, v] : options_.extraMeta) info.push_back(infoRow(_t(k), v, 7.5));
  info.push_back(pdf::spacer(mm(3)));
  if (options_.customerNumber && !options_.customerNumber->empty()) {
    info.push_back(infoRow(_t("Ihre Kundennummer"), *options_.customerNumber, 7.5));
  }
  const std::string& ref = invoice.buyerReference;
  if (!ref.empty() && ref != invoice.number && ref != "-") {
    info.push_back(infoRow(_t("Ihre Referenz"), ref, 7.5));
  }
  if (b.vatId && !b.vatId->empty()) info.push_back(infoRow(_t("Ihre USt-IdNr."), *b.vatId, 7.5));
  if (auto contact = _sellerContactName(invoice))
    info.push_back(infoRow(_t("Ihr Ansprechpartner"), *contact, 7.5));
  if (invoice.delivery) {
    const auto& d = *invoice.delivery;
    std::vector<std::string> dl{d.name};
    if (d.address.extra && !d.address.extra->empty()) dl.push_back(*d.address.extra);
    dl.push_back(d.address.street);
    dl.push_back(pdf_parts::cityLine(d.address));
    info.push_back(pdf::spacer(mm(2)));
    info.push_back(pdf::text(_t("Lieferanschrift"), {.size = 7.5}));
    info.push_back(textLines(dl, {.size = 7.5}));
  }
  // Only the return line and the recipient stand in an envelope's window: what follows the
  // header starts below the address field, 45 mm high from the address's top.
  return pdf::column(
      {_classicLogo(0), pdf::spacer(mm(gap)),
       pdf::minHeight(pdf::row({{addressPart}, {pdf::column(std::move(info)), mm(70)}}), mm(45))});
}

BlockPtr InvoicePdf::_classicTable(const Invoice& invoice) const {
  const bool vat = options_.showPrices && _vatColumn(invoice);
  struct Col {
    const char* caption;
    double width;
    Align align;
  };
  const std::vector<PdfRow> pdfRows = _rows(invoice);
  std::vector<std::string> ozs;
  for (const PdfRow& r : pdfRows) ozs.push_back(r.pos + ".");
  std::vector<Col> cols;
  if (layout_.showPosColumn)
    cols.push_back(
        {"Pos.", pdf_parts::posColumnWidth(ozs, layout_.tableFontSize, 8, 28), Align::left});
  cols.push_back({"Beschreibung", 0, Align::left});
  cols.push_back({"Menge", 62, Align::right});
  if (options_.showPrices) cols.push_back({"Einzelpreis", 72, Align::right});
  if (vat) cols.push_back({"USt", 34, Align::right});
  if (options_.showPrices) cols.push_back({"Gesamtpreis", 78, Align::right});

  const double size = layout_.tableFontSize;
  // A figure never breaks over two lines: a column too narrow for its widest one (a line
  // total in the millions) is widened, and the description gives way.
  std::vector<std::string> quantities, prices, totals;
  for (const PdfRow& r : pdfRows) {
    if (r.isText) continue;
    if (r.quantity) quantities.push_back(_qty(*r.quantity, r.unit, options_.language));
    if (r.unitPrice) prices.push_back(_eurC(*r.unitPrice));
    if (r.total) totals.push_back((r.optional ? "()" : "") + _eurC(*r.total));
  }
  for (Col& c : cols) {
    const std::string_view cap = c.caption;
    const std::vector<std::string>* figures = cap == "Menge"         ? &quantities
                                              : cap == "Einzelpreis" ? &prices
                                              : cap == "Gesamtpreis" ? &totals
                                                                     : nullptr;
    if (figures) c.width = pdf_parts::oneLineColumnWidth(*figures, size, 8, c.width);
  }
  pdf::Table t{.style = {.cellPadding = {6, 4, 6, 4},
                         .headerPadding = pdf::Insets::all(4),
                         .headerBackground = _accent()}};
  for (const auto& c : cols) {
    t.columns.push_back({.width = c.width});
    t.header.push_back(
        pdf::text(_t(c.caption),
                  {.size = size, .bold = true, .color = Color::rgb(0xFFFFFF), .align = c.align}));
  }
  TextStyle plain{.size = size, .lineSpacing = 1.5};
  TextStyle right{.size = size, .lineSpacing = 1.5, .align = Align::right, .tabular = true};
  for (const PdfRow& r : pdfRows) {
    std::vector<BlockPtr> cells;
    if (r.isText) {
      if (layout_.showPosColumn) cells.push_back(nullptr);
      cells.push_back(pdf::text(r.name, {.size = size, .bold = true, .lineSpacing = 3}));
      t.rows.push_back(std::move(cells));
      continue;
    }
    if (!r.quantity || (options_.showPrices && (!r.unitPrice || !r.total))) {
      throw StateError("Position " + r.pos + " hat keine Menge oder keinen Preis.");
    }
    if (layout_.showPosColumn) {
      bool digits = !r.pos.empty() && std::all_of(r.pos.begin(), r.pos.end(),
                                                  [](char c) { return c >= '0' && c <= '9'; });
      cells.push_back(pdf::text(digits ? r.pos + "." : r.pos, plain));
    }
    std::vector<BlockPtr> desc{pdf::text(r.name, {.size = size, .bold = true, .lineSpacing = 3})};
    if (r.description && !trimmed(*r.description).empty()) {
      desc.push_back(pdf::spacer(2));
      desc.push_back(pdf::text(trimmed(*r.description), plain));
    }
    if (r.optional)
      desc.push_back(pdf::text("(Optionale Position, nicht in der Summe enthalten)", plain));
    cells.push_back(pdf::column(std::move(desc)));
    cells.push_back(pdf::text(_qty(*r.quantity, r.unit, options_.language), right));
    if (options_.showPrices) {
      cells.push_back(pdf::text(_eurC(*r.unitPrice), right));
      if (vat) cells.push_back(pdf::text(r.taxLabel.value_or(""), right));
      std::string total = _eurC(*r.total);
      cells.push_back(pdf::text(r.optional ? "(" + total + ")" : total, right));
    }
    t.rows.push_back(std::move(cells));
  }
  return pdf::table(std::move(t));
}

BlockPtr InvoicePdf::_classicSums(const std::vector<ClassicSum>& rows) const {
  const double size = layout_.tableFontSize;
  std::vector<BlockPtr> out{pdf::rule(0.8, _accent()), pdf::spacer(3)};
  for (const auto& r : rows) {
    TextStyle st{.size = size, .bold = r.bold, .color = r.accent ? _accent() : Color{}};
    TextStyle right = st;
    right.align = Align::right;
    right.tabular = true;
    out.push_back(pdf::box(
        pdf::row({{pdf::text(_t(r.caption), st)},
                  {pdf::text(r.amount, right),
                   // the amount on one line, however many digits it has
                   pdf_parts::oneLineColumnWidth({r.amount}, size * (r.bold ? 1.05 : 1), 0, 90)}}),
        {.padding = {3, 4, 3, 4}}));
  }
  return pdf::keepTogether(pdf::box(pdf::column(std::move(out)),
                                    {.padding = {0, 0, 0, layout_.showPosColumn ? 28.0 : 0.0}}));
}

std::vector<InvoicePdf::ClassicSum> InvoicePdf::_classicTotals(const Invoice& invoice) const {
  std::vector<ClassicSum> rows;
  if (!invoice.allowances.empty()) {
    rows.push_back({"Summe Positionen", _eurC(invoice.lineTotal()), true, false});
    for (const auto& a : invoice.allowances) {
      std::string caption = startsWith(a.reason, "Rabatt") ? _t("Kundenrabatt") : a.reason;
      if (a.percent) caption.append(" ").append(_pct(*a.percent)).append(" %");
      rows.push_back({caption, _eurC(-a.amount), false, false});
    }
  }
  rows.push_back({"Gesamtbetrag netto", _eurC(invoice.taxBasisTotal()), true, false});
  for (const auto& g : invoice.taxBreakdown()) {
    if (g.category == TaxCategory::standard) {
      rows.push_back(
          {_t("Umsatzsteuer") + " " + _pct(g.rate) + " %", _eurC(g.taxAmount), false, false});
    } else {
      rows.push_back({_categoryText(g.category), _eurC(Decimal(0)), false, false});
    }
  }
  rows.push_back(
      {"Gesamtbetrag brutto", _eurC(invoice.taxBasisTotal() + invoice.taxTotal()), true, true});
  if (invoice.prepaidAmount) {
    auto deducted = _prepaymentRows(invoice);
    if (deducted.empty()) {
      std::string caption = _t("abzgl. bereits abgerechnet");
      if (!invoice.precedingInvoiceNumbers.empty()) {
        caption = _t("abzgl. Abschlagsrechnungen") + " (";
        for (std::size_t i = 0; i < invoice.precedingInvoiceNumbers.size(); ++i) {
          caption += (i ? ", " : "") + invoice.precedingInvoiceNumbers[i];
        }
        caption += ")";
      }
      deducted.push_back({caption, -*invoice.prepaidAmount});
    }
    for (const auto& [caption, amount] : deducted)
      rows.push_back({caption, _eurC(amount), false, false});
    if (_isCredit(invoice)) {
      rows.push_back({"Guthaben", _eurC(-invoice.duePayable()), true, true});
    } else {
      rows.push_back({"Zahlbetrag", _eurC(invoice.duePayable()), true, true});
    }
  }
  if (const auto& ps = options_.paymentStatus) {
    for (const auto& [date, amount] : ps->payments) {
      rows.push_back({_t("abzgl. Zahlung vom") + " " + dateDe(date), _eurC(-amount), false, false});
    }
    rows.push_back({_t("Noch offen") + " (" + _t("Stand") + " " + dateDe(ps->asOf) + ")",
                    _eurC(ps->open), true, true});
  }
  return rows;
}

BlockPtr InvoicePdf::_classicFooter(const Invoice& invoice, const pdf::PageInfo& page) const {
  BlockPtr number;
  if (layout_.pageNumbers) {
    number = pdf::text(std::to_string(page.page) + "/" + std::to_string(page.pageCount),
                       {.size = 7, .align = Align::right});
  }
  if (layout_.footer == FooterStyle::none || (letterhead_ && layout_.hideHeaderWithLetterhead)) {
    return number;
  }
  const Party& s = invoice.seller;
  const auto& p = invoice.paymentInstructions;
  TextStyle st{.size = 7, .color = _accent(), .lineSpacing = 1.5};
  std::vector<std::string> c1{s.name, s.address.street, pdf_parts::cityLine(s.address)};
  std::vector<std::string> c2;
  if (s.contact && !s.contact->phone.empty()) c2.push_back(_t("Tel.") + " " + s.contact->phone);
  if (s.contact && !s.contact->email.empty()) c2.push_back(_t("E-Mail") + " " + s.contact->email);
  if (s.website && !s.website->empty()) c2.push_back("Web " + *s.website);
  static const Regex kManager("^Geschäftsführer(in)?:?");
  std::vector<std::string> c3, management;
  for (std::string piece : s.legalInfo ? commaPieces(*s.legalInfo) : std::vector<std::string>{}) {
    if (startsWith(piece, "HRB")) piece = _t("HR-Nr.") + " HRB" + piece.substr(3);
    piece = kManager.replaceAll(piece, _t("Geschäftsführung"));
    (startsWith(piece, "Geschäftsf") || startsWith(piece, "Managing") ? management : c3)
        .push_back(piece);
  }
  if (s.vatId && !s.vatId->empty()) c3.push_back(_t("USt.-ID") + " " + *s.vatId);
  if (s.taxNumber && !s.taxNumber->empty()) c3.push_back(_t("Steuer-Nr.") + " " + *s.taxNumber);
  c3.insert(c3.end(), management.begin(), management.end());
  std::vector<std::string> c4;
  if (options_.bankName && !options_.bankName->empty()) {
    c4.push_back(_t("Bank") + " " + *options_.bankName);
  }
  std::string iban;
  for (char c : p.iban) {
    if (c != ' ') iban += c;
  }
  // One line, however narrow the column: no break inside the IBAN.
  c4.push_back("IBAN\u00A0" + iban);
  if (p.bic && !p.bic->empty()) c4.push_back("BIC " + *p.bic);
  BlockPtr columns = pdf::row({{pdf::box(textLines(c1, st), {.padding = {0, mm(4), 0, 0}})},
                               {textLines(c2, st)},
                               {textLines(c3, st)},
                               {textLines(c4, st)}},
                              mm(3));
  return pdf::column({number, pdf::spacer(mm(2)), columns});
}

BlockPtr InvoicePdf::_giroCodeBlock(const Invoice& invoice, double size) const {
  return pdf::qrCode(_giroCode(invoice), size);
}

std::string InvoicePdf::_buildClassic(const Invoice& invoice, const std::string& title,
                                      bool embedXml) {
  static const Regex kNumber("\\b([A-Z]{2})-\\s*(\\d{2})\\s*-\\s*(\\d{3,})\\b");
  const bool draft = startsWith(title, "ENTWURF ") || startsWith(title, "DRAFT ");
  const std::string subj = options_.subject ? trimmed(*options_.subject) : "";
  std::string heading = title;
  if (!subj.empty()) {
    heading = kNumber.replaceAll(subj, [](const Regex::Match& m) {
      return std::string(*m.groups[1]) + "-" + std::string(*m.groups[2]) + "-" +
             std::string(*m.groups[3]);
    });
    if (draft) heading = _t("ENTWURF") + " " + heading;
  }
  std::vector<std::string> notes;
  for (const auto& n : invoice.notes) {
    if (trimmed(n) != subj) notes.push_back(n);
  }

  pdf::Document doc = _document();
  doc.header([this](const pdf::PageInfo& p) -> BlockPtr {
    return p.page == 1 ? nullptr : _classicLogo(mm(4));
  });
  doc.footer([this, &invoice](const pdf::PageInfo& p) { return _classicFooter(invoice, p); });

  const double ts = layout_.textFontSize;
  doc.add(_classicHeader(invoice));
  doc.add(pdf::spacer(mm(12)));
  doc.add(pdf::text(heading, {.size = 12, .bold = true, .color = _accent()}));
  if (options_.paymentStatus) doc.add(_statusNote());
  doc.add(pdf::spacer(mm(5)));
  const std::string head = options_.headText ? trimmed(*options_.headText) : "";
  if (!head.empty()) {
    doc.add(_classicText(head, ts));
    doc.add(pdf::spacer(mm(4)));
  }
  for (const auto& n : notes) doc.add(pdf::text(n, {.size = ts}));
  if (!notes.empty()) doc.add(pdf::spacer(mm(3)));
  if (!options_.rows || !options_.rows->empty()) doc.add(_classicTable(invoice));
  if (options_.list) doc.add(_list(*options_.list));
  doc.add(pdf::spacer(mm(2)));
  if (options_.sums) {
    std::vector<ClassicSum> rows;
    for (const auto& s : *options_.sums) {
      rows.push_back({s.caption, _eurC(s.amount), s.highlighted, s.highlighted});
    }
    doc.add(_classicSums(rows));
  } else if (options_.showTotals) {
    doc.add(_classicSums(_classicTotals(invoice)));
  }
  doc.add(pdf::spacer(mm(8)));
  if (options_.showTotals) doc.add(_taxNotes(invoice));
  const auto& pi = invoice.paymentInstructions;
  // Money to give back (progress invoices above the final one): no payment terms at all.
  const bool payment = options_.showPaymentInfo && !_isCredit(invoice);
  if (payment && pi.paymentTerms && !pi.paymentTerms->empty()) {
    doc.add(pdf::text(_t("Zahlungsbedingungen") + ": " + *pi.paymentTerms, {.size = ts}));
    doc.add(pdf::spacer(mm(3)));
  }
  const std::string foot = options_.footText ? trimmed(*options_.footText) : "";
  const Decimal toPay = _toPay(invoice);
  // Nothing to pay, or no number to quote yet (a draft), gives no transfer sentence and no
  // giro code, so no document asks for a negative or unreferenced transfer.
  const bool asks = _asksPayment(invoice);
  if (payment && foot.empty() && pi.dueDate) {
    if (asks) {
      DocPhrases ph{.language = options_.language};
      doc.add(pdf::text(ph.pleaseTransferBy(_eurC(toPay), dateDe(*pi.dueDate)), {.size = ts}));
    } else if (options_.paymentStatus && !options_.draft) {
      doc.add(pdf::text(_t("Die Rechnung ist vollständig bezahlt. Vielen Dank."), {.size = ts}));
    }
  }
  if (!foot.empty()) doc.add(_classicText(foot, ts));
  if (payment && asks && !pi.iban.empty()) {
    doc.add(pdf::spacer(mm(4)));
    doc.add(pdf::row({{_giroCodeBlock(invoice, mm(20)), mm(20)},
                      {pdf::text(_t("GiroCode: mit der Banking-App scannen"),
                                 {.size = 7, .color = kCaptionGrey})}},
                     mm(3), pdf::VAlign::bottom));
  }
  if (options_.signatureText) doc.add(_signatureBlock(*options_.signatureText));

  std::string raw =
      doc.renderPdf({.title = title, .author = invoice.seller.name, .subject = title});
  return _finish(raw, invoice, title, embedXml);
}

}  // namespace korvane

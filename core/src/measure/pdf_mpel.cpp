/*
 * Renders the cumulative quantity and price list as a landscape A4 PDF with fifteen columns.
 * mpelListPdf builds the page header once, including the column heads, and hands it out for each
 * page; the footer is completed per page with the page number. The body follows list.entries():
 * group lines are inserted before the first position below them, then one single-row table per
 * position. Totals, signature fields, a note and the legend close the document. All rows line up
 * because they take their widths from kMpelColumns, or in groupLine from figures that repeat them.
 */
#include "core/src/measure/pdf_mpel.h"

#include <fmt/format.h>

#include <array>
#include <boost/algorithm/string/join.hpp>
#include <set>
#include <utility>

#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/measure/measure_pdf_parts.h"
#include "core/src/render/pdf_doc.h"

namespace korvane {
namespace {

using pdf::Align;
using pdf::BlockPtr;
using pdf::Color;
using pdf::Span;
using pdf::TextStyle;

// A4 on its side, so the larger measure is the width.
constexpr double kPageWidth = 841.89, kPageHeight = 595.28;
constexpr double kCell = 7, kShort = 6.5, kNote = 6.5;
const Color kMpelGrey = Color::rgb(0x555555);
const Color kFooterRule = Color::rgb(0xBDBDBD);

// One column of the list. The alignment applies to the head and to the cells below it, and a line
// break in the head splits it over two lines.
struct Column {
  const char* head;
  double width;  // 0: what the others leave
  Align align;
};

// Column 2 takes the 133.89 points the others leave on the page.
constexpr std::array<Column, 15> kMpelColumns{{
    {"OZ", 58, Align::left},
    {"Kurztext", 0, Align::left},
    {"VAE", 22, Align::left},
    {"ME", 26, Align::left},
    {"EP", 50, Align::right},
    {"LV-Menge\n(Soll)", 48, Align::right},
    {"LV-Betrag\n(Soll)", 56, Align::right},
    {"Menge\nbis AZ-1", 48, Align::right},
    {"Menge\nbis AZ", 48, Align::right},
    {"Zuwachs\nMenge", 46, Align::right},
    {"Prozent", 40, Align::right},
    {"Betrag\nbis AZ-1", 56, Align::right},
    {"Betrag\nbis AZ", 56, Align::right},
    {"Nachlass\n%", 40, Align::right},
    {"Zuwachs\nBetrag", 58, Align::right},
}};

const pdf::Insets kMpelPadding{1.6, 2, 1.6, 2};

// Carries over the widths only. Alignment belongs to the text blocks and is set in cell and
// headingRow.
std::vector<pdf::TableColumn> tableColumns() {
  std::vector<pdf::TableColumn> out;
  for (const Column& c : kMpelColumns) out.push_back({.width = c.width});
  return out;
}

std::string money(const Decimal& v) { return fmtDe(v); }
std::string mpelQty(const Decimal& v) { return fmtQtyDe(v, 3); }
std::string orDash(const std::string& s) { return s.empty() ? "–" : s; }

// Cells show at most two lines and cut what does not fit.
BlockPtr cell(const std::string& text, std::size_t column, bool bold = false, double size = kCell) {
  // The column index only selects the alignment. Where the cell ends up depends on its place in
  // the vector given to fifteen, so index and place must agree.
  return pdf::text(text,
                   {.size = size, .bold = bold, .align = kMpelColumns[column].align, .maxLines = 2});
}

// A one-row table over the fifteen columns; null cells stay empty.
BlockPtr fifteen(std::vector<BlockPtr> cells, pdf::VAlign valign = pdf::VAlign::top,
                 pdf::Insets padding = kMpelPadding) {
  // Each row is a table of its own, kept together so that a page break falls between rows and
  // never through one. The vector must follow the order of kMpelColumns.
  pdf::Table t{.columns = tableColumns(),
               .style = {.cellPadding = padding, .rowVAlign = valign, .repeatHeader = false}};
  t.rows.push_back(std::move(cells));
  return pdf::keepTogether(pdf::table(std::move(t)));
}

BlockPtr headingRow() {
  // The heads are an ordinary row, not a table header: repetition on later pages comes from the
  // page header that contains this block. Bottom alignment sets one-line heads level with the
  // second line of the others.
  std::vector<BlockPtr> heads;
  for (std::size_t i = 0; i < kMpelColumns.size(); ++i)
    heads.push_back(
        pdf::text(kMpelColumns[i].head, {.size = kCell, .bold = true, .align = kMpelColumns[i].align}));
  pdf::Table t{.columns = tableColumns(),
               .style = {.cellPadding = kMpelPadding,
                         .rowRule = 0.5,
                         .rowVAlign = pdf::VAlign::bottom,
                         .repeatHeader = false}};
  t.rows.push_back(std::move(heads));
  return pdf::column({pdf::rule(0.8, Color{}), pdf::table(std::move(t))});
}

// A fixed label width makes the values of a block start at the same point. Empty values show a
// dash.
BlockPtr facts(const std::vector<std::pair<std::string, std::string>>& lines, double labelWidth) {
  std::vector<BlockPtr> out;
  for (const auto& [label, value] : lines)
    out.push_back(pdf::row({{pdf::text(label, {.size = 8, .bold = true}), labelWidth},
                            {pdf::text(orDash(value), {.size = 8})}}));
  return pdf::column(std::move(out), 1);
}

BlockPtr pageHeader(const MpelList& list, const CompanySettings& company,
                    const pdf::ImagePtr& logo) {
  // The company name stands in only when there is no logo; the footer names the company in either
  // case.
  pdf::RowItem right =
      logo ? pdf::RowItem{pdf::image(logo, {.width = 140,
                                            .height = 34,
                                            .align = Align::right,
                                            .valign = pdf::VAlign::bottom}),
                          140}
           : pdf::RowItem{
                 .block = pdf::text(company.name, {.size = 8, .bold = true, .align = Align::right}),
                 .hug = true};
  const Project& p = list.project();
  const std::string project = p.number.empty() ? p.name : p.number + "   " + p.name;
  // The day is taken after the conversion by localOf, as the print time is in mpelListPdf, so both
  // follow the same clock even close to midnight.
  const Date date = measure_pdf::localOf(list.date()).date();
  // The right-hand facts have a fixed 230 points, and with the gap of 12 the left block keeps
  // 543.89 of the 785.89 between the margins. The column heads come last so that they sit directly
  // above the rows on each page.
  return pdf::column(
      {pdf::row({{pdf::text("Mengen-/Preisermittlungsliste", {.size = 12, .bold = true})}, right},
                8, pdf::VAlign::bottom),
       pdf::spacer(6),
       pdf::row({{facts({{"Projekt:", project},
                         {"Auftraggeber:", list.client()},
                         {"Abrechnung:", list.billingLabel()},
                         {"Abrechnungszeitraum:", list.period()}},
                        110)},
                 {facts({{"Abrechnungsart:", list.kind()},
                         {"Stichtagsdatum:",
                          fmt::format("{:02d}.{:02d}.{}", date.day, date.month, date.year)},
                         {"Mengen:", list.quantitySource()},
                         {"Währung:", "EUR"}},
                        90),
                  230}},
                12),
       pdf::spacer(4), headingRow(), pdf::spacer(2)});
}

std::string companyLine(const CompanySettings& c) {
  std::vector<std::string> parts;
  // Dropping empty parts before joining avoids stray separators. With no postcode, the street
  // "Hauptstr. 1" and the city "Ulm" become "Hauptstr. 1, Ulm"; with postcode and city both
  // missing, the joined place is empty and is dropped in turn.
  auto keep = [](std::vector<std::string>& v, std::string s) {
    if (!s.empty()) v.push_back(std::move(s));
  };
  keep(parts, c.name);
  std::vector<std::string> address;
  keep(address, c.street);
  std::vector<std::string> place;
  keep(place, c.postcode);
  keep(place, c.city);
  keep(address, boost::algorithm::join(place, " "));
  keep(parts, boost::algorithm::join(address, ", "));
  if (c.vatId && !c.vatId->empty()) parts.push_back("USt-IdNr. " + *c.vatId);
  return boost::algorithm::join(parts, " · ");
}

BlockPtr groupLine(const MpelListGroup& g) {
  const pdf::Insets pad{0, 2, 0, 2};
  const TextStyle sum{.size = kNote, .color = kMpelGrey, .align = Align::right};
  // The last four widths, 56, 56, 40 and 58, repeat those of the last four list columns, so the
  // group's sums stand under the same heads as the position amounts. The title gets the space of
  // the columns between, 785.89 - 268 = 517.89 points. A changed width in kMpelColumns must be
  // carried over here.
  pdf::Table t{
      .columns =
          {{.width = 58}, {.width = 0}, {.width = 56}, {.width = 56}, {.width = 40}, {.width = 58}},
      .style = {.cellPadding = pad, .repeatHeader = false}};
  // The null cell is the discount column, which stays blank for a group.
  t.rows.push_back(
      {pdf::text(g.oz, {.size = kCell, .bold = true, .maxLines = 1}),
       pdf::text(g.title, {.size = kCell, .bold = true, .singleLine = true}),
       pdf::text(money(g.previousAmount()), sum), pdf::text(money(g.currentAmount()), sum), nullptr,
       pdf::text(money(g.increaseAmount()), {.size = kCell, .bold = true, .align = Align::right})});
  return pdf::keepTogether(pdf::box(pdf::table(std::move(t)), {.padding = {3, 0, 1, 0}}));
}

BlockPtr positionRow(const MpelListRow& r) {
  // The row must have a position; the pointer is used without a test.
  const ProjectPosition& p = *r.position;
  // Stays "n.def." when percent() has no value, which keeps the cell distinct from a real 0 %.
  std::string percent = "n.def.";
  if (auto v = r.percent()) percent = fmtQtyDe(*v, 2) + " %";
  std::string discount;
  // A missing and a zero discount both leave the cell blank. The sign is dropped, so a stored -3
  // prints as 3.
  if (r.discountPercent && !r.discountPercent->isZero())
    discount = fmtQtyDe(r.discountPercent->abs(), 2);
  // The fifteen cells stand in column order, each with its own index for the alignment. The short
  // text is set slightly smaller, as it is the free text most likely to hit the two-line limit.
  return fifteen({cell(p.oz, 0), cell(p.shortText, 1, false, kShort),
                  cell(p.isAddendum ? "NT" : "", 2), cell(p.unit, 3), cell(money(p.unitPrice), 4),
                  cell(mpelQty(p.quantity), 5), cell(money(r.lvAmount()), 6), cell(mpelQty(r.previous), 7),
                  cell(mpelQty(r.current), 8), cell(mpelQty(r.increase()), 9), cell(percent, 10),
                  cell(money(r.previousAmount()), 11), cell(money(r.currentAmount()), 12),
                  cell(discount, 13), cell(money(r.increaseAmount()), 14)});
}

BlockPtr signatureField(const std::string& label, const std::string& second) {
  // The 26 points above the rule are the space for the handwriting. An empty second line is left
  // out, which leaves the rules level when the fields share a row.
  std::vector<BlockPtr> parts{pdf::spacer(26), pdf::rule(0.6, Color{}), pdf::spacer(2),
                              pdf::text(label, {.size = kCell, .bold = true})};
  if (!second.empty()) parts.push_back(pdf::text(second, {.size = kNote}));
  return pdf::box(pdf::column(std::move(parts)), {.padding = {0, 24, 0, 0}});
}

BlockPtr underlinedHeading(const std::string& text) {
  return pdf::text(std::vector<Span>{{.text = text, .bold = true, .underline = true}},
                   {.size = kNote});
}

// The number of entries must match the array size: fewer would compile but leave null pointers
// that are then passed on as text. The list does not mirror the columns exactly, as "Kurztext" has
// no entry and the abbreviation "AZ" has one.
constexpr std::array<std::pair<const char*, const char*>, 15> kLegend{{
    {"OZ", "Ordnungszahl der Position im Leistungsverzeichnis"},
    {"VAE", "Vertragsänderung: NT = Nachtragsposition"},
    {"ME", "Mengeneinheit der Position"},
    {"EP", "Einheitspreis"},
    {"LV-Menge (Soll)", "beauftragte Menge im Auftrags-LV"},
    {"LV-Betrag (Soll)", "Betrag, der sich aus der beauftragten Menge ergibt"},
    {"Menge bis AZ-1", "kumulierte Menge der vorherigen Abrechnung"},
    {"Menge bis AZ", "kumulierte Menge bis einschließlich dieser Abrechnung"},
    {"Zuwachs Menge", "Differenz aus Menge bis AZ und Menge bis AZ-1"},
    {"Prozent", "Menge bis AZ im Verhältnis zur LV-Menge (Soll)"},
    {"Betrag bis AZ-1", "Menge bis AZ-1 mal Einheitspreis"},
    {"Betrag bis AZ", "Menge bis AZ mal Einheitspreis"},
    {"Nachlass %", "prozentualer Nachlass der LV-Gruppe"},
    {"Zuwachs Betrag", "Differenz aus Betrag bis AZ und Betrag bis AZ-1"},
    {"AZ", "Abrechnungszeitraum"},
}};

}  // namespace

std::string mpelListPdf(const MpelList& list, const CompanySettings& company,
                        const PdfResources& resources, const LocalDateTime& renderedAt) {
  const pdf::ImagePtr logo = measure_pdf::logoOf(company);
  pdf::Document doc(measure_pdf::fontsOf(resources),
                    {.width = kPageWidth, .height = kPageHeight, .margins = {22, 28, 20, 28}});

  // The header is the same on every page: built once, its text shaped once.
  const BlockPtr header = pageHeader(list, company, logo);
  doc.header([header](const pdf::PageInfo&) { return header; });
  const LocalDateTime l = measure_pdf::localOf(renderedAt);
  const std::string printed =
      fmt::format("Druckdatum: {:02d}.{:02d}.{} {:02d}:{:02d}:{:02d}", l.date().day, l.date().month,
                  l.date().year, l.hour(), l.minute(), l.second());
  // Does not change from page to page and is shared by them. Only the right-hand block is built
  // anew, since it holds the page number.
  const BlockPtr leftLines =
      pdf::column({pdf::text(printed, {.size = kNote}),
                   pdf::text(companyLine(company), {.size = kNote, .color = kMpelGrey})});
  const std::string title = "Mengen-/Preisermittlungsliste · " + list.period();
  doc.footer([leftLines, title](const pdf::PageInfo& p) {
    const BlockPtr right =
        pdf::column({pdf::text(fmt::format("Seite: {} von {}", p.page, p.pageCount),
                               {.size = kNote, .align = Align::right}),
                     pdf::text(title, {.size = kNote, .color = kMpelGrey, .align = Align::right})});
    return pdf::column({pdf::rule(1.2, kFooterRule),
                        pdf::box(pdf::row({{leftLines}, {.block = right, .hug = true}}, 12),
                                 {.padding = pdf::Insets::all(3)})});
  });

  // Groups already printed, recognised by address, so a group shared by many positions appears
  // once even if its positions are not adjacent.
  std::set<const MpelListGroup*> shown;
  for (const MpelList::Entry& e : list.entries()) {
    if (e.group) {
      std::vector<std::string_view> parts = OzMatcher::parts(e.row->position->oz);
      // Blank parts would otherwise give prefixes with empty steps: the parts "01", " " and "0030"
      // are reduced to "01" and "0030".
      std::erase_if(parts, [](std::string_view s) { return trimBlanks(s).empty(); });
      std::string prefix;
      // The last part is the position's own number and is left out. For "01.02.0030" the prefixes
      // are "01" and then "01.02", so outer groups are printed before inner ones. Writing i + 1 <
      // size() also copes with an empty list, where size() - 1 would wrap around.
      for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        prefix += (i ? "." : "") + std::string(parts[i]);
        const MpelListGroup* g = list.group(prefix);
        // A prefix unknown to the list yields null and is passed over. The test for null must come
        // before the insert, or null would be recorded as a group.
        if (g && shown.insert(g).second) doc.add(groupLine(*g));
      }
    }
    doc.add(positionRow(*e.row));
  }
  // Replaces only the rows; the totals and all that follows are printed for an empty list too.
  if (list.rows().empty())
    doc.add(pdf::box(pdf::text("Keine Positionen mit Mengen.", {.size = kCell}),
                     {.padding = pdf::Insets::all(8)}));

  doc.add(pdf::spacer(6));
  auto total = [](const Decimal& v, std::size_t column) { return cell(money(v), column, true); };
  // Amounts are totalled in columns 6, 11, 12 and 14. Quantities stay blank, as positions with
  // different units have no meaningful sum. The rule is kept with its row so that a page break
  // cannot part them.
  doc.add(pdf::keepTogether(
      pdf::column({pdf::rule(0.8, Color{}),
                   fifteen({cell("Gesamtsumme", 0, true), nullptr, nullptr, nullptr, nullptr,
                            nullptr, total(list.lvAmount(), 6), nullptr, nullptr, nullptr, nullptr,
                            total(list.previousAmount(), 11), total(list.currentAmount(), 12),
                            nullptr, total(list.increaseAmount(), 14)},
                           pdf::VAlign::top, pdf::Insets::symmetric(3, 2))})));
  doc.add(pdf::spacer(2));
  doc.add(pdf::text("Beträge netto in EUR, vor Nachlässen, Sicherheitseinbehalt und Umsatzsteuer.",
                    {.size = kNote, .color = kMpelGrey}));

  doc.add(pdf::spacer(18));
  // The three fields share the width of one row and stay on one page. Without a company name the
  // first shows just the role, with no leading blank.
  doc.add(pdf::keepTogether(pdf::row(
      {{signatureField("Aufgestellt", company.name.empty() ? "(Auftragnehmer)"
                                                           : company.name + " (Auftragnehmer)")},
       {signatureField("Datum der gemeinsamen Abstimmung", "")},
       {signatureField("Sachlich richtig", "(Bauüberwachung / Auftraggeber)")}})));

  doc.add(pdf::spacer(14));
  doc.add(underlinedHeading("Hinweis:"));
  doc.add(pdf::spacer(2));
  doc.add(pdf::text(
      "Abgerechnet wird kumuliert nach § 16 Abs. 1 VOB/B: „bis AZ“ ist der gesamte "
      "Leistungsstand, bisherige Abschlagsrechnungen werden in der Rechnung abgezogen. Der "
      "Nachweis der Mengen ergibt sich aus den Aufmaßblättern (§ 14 Abs. 1 und 2 VOB/B). "
      "Positionen ohne LV-Menge (z. B. Zuschlagspositionen) erhalten keinen Prozentwert "
      "(„n.def.“).",
      {.size = kNote}));
  doc.add(pdf::spacer(6));
  doc.add(underlinedHeading("Legende:"));
  doc.add(pdf::spacer(2));
  // Each term is a row of its own, so the legend may continue on the next page; the fixed 90
  // points make the explanations start at the same point.
  for (const auto& [term, text] : kLegend)
    doc.add(pdf::row({{pdf::text(term, {.size = kNote}), 90}, {pdf::text(text, {.size = kNote})}}));

  return doc.renderPdf(
      {.title = "Mengen-/Preisermittlungsliste " + list.project().name, .author = company.name});
}

}  // namespace korvane

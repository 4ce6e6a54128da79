#include <string>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/model/doc_query.h"
#include "core/src/render/pdf_doc.h"
#include "core/src/render/pdf_invoice.h"
#include "core/src/sales/books.h"

namespace korvane {

Decimal BooksFigures::netOf(const SalesDoc& doc) const { return books_.netOf(doc); }
Decimal BooksFigures::grossOf(const SalesDoc& doc) const { return books_.grossOf(doc); }
Decimal BooksFigures::openOf(const SalesDoc& doc) const { return books_.openOf(doc); }
bool BooksFigures::isOverdue(const SalesDoc& doc, const LocalDateTime& now) const {
  return books_.isOverdue(doc, now);
}

namespace {

constexpr double kLandscapeWidth = 841.89;
constexpr double kLandscapeHeight = 595.28;
constexpr double kMargin = 28;
constexpr double kSize = 8;
// The amounts and the status need no more than this at 8 points.
constexpr double kFigureWidth = 70;

pdf::BlockPtr cell(std::string s, bool bold = false, pdf::Align align = pdf::Align::left) {
  return pdf::text(std::move(s), {.size = kSize, .bold = bold, .align = align});
}

pdf::BlockPtr amountCell(const Decimal& v, bool bold = false) {
  return pdf::text(fmtDe(v),
                   {.size = kSize, .bold = bold, .align = pdf::Align::right, .tabular = true});
}

// The sign the list's sums give a document: credit notes and cancellations count negative.
Decimal signedFor(const SalesDoc& d, const Decimal& v) {
  return d.type == DocType::creditNote || d.type == DocType::cancellation ? -v : v;
}

}  // namespace

std::string docListPdf(const DocFigures& books, const DocList& docs, const PdfResources& resources,
                       std::string_view description, std::string_view title,
                       std::string_view firmName, const LocalDateTime& today) {
  pdf::Document doc(
      {resources.interRegular, resources.interSemiBold, {}},
      {.width = kLandscapeWidth, .height = kLandscapeHeight, .margins = pdf::Insets::all(kMargin)});

  std::string heading = std::string(firmName) + " · " + std::string(title);
  std::string stand =
      "Stand " + dateDe(today.date()) + " · " + counted(docs.size(), "Beleg", "Belege");
  std::string desc(description);
  doc.header([heading, stand, desc](const pdf::PageInfo&) {
    std::vector<pdf::BlockPtr> parts{pdf::text(heading, {.size = 13, .bold = true})};
    if (!desc.empty()) parts.push_back(pdf::text(desc, {.size = kSize}));
    parts.push_back(pdf::text(stand, {.size = kSize}));
    parts.push_back(pdf::spacer(8));
    return pdf::column(std::move(parts));
  });
  doc.footer([](const pdf::PageInfo& p) {
    return pdf::text("Seite " + std::to_string(p.page) + " von " + std::to_string(p.pageCount),
                     {.size = kSize, .align = pdf::Align::right});
  });

  const auto right = pdf::Align::right;
  const std::vector<pdf::TableColumn> columns{{.width = 70},
                                              {.width = 52},
                                              {.width = 52},
                                              {.flex = 2},
                                              {.flex = 3},
                                              {.width = kFigureWidth},
                                              {.width = kFigureWidth},
                                              {.width = kFigureWidth},
                                              {.width = kFigureWidth}};
  const pdf::Insets padding = pdf::Insets::symmetric(2, 3);
  pdf::Table t{
      .columns = columns,
      .header = {cell("Nummer", true), cell("Datum", true), cell("Fällig", true),
                 cell("Kunde", true), cell("Betreff", true), cell("Netto", true, right),
                 cell("Brutto", true, right), cell("Offen", true, right), cell("Status", true)},
      .style = {.cellPadding = padding,
                .headerPadding = padding,
                .headerRule = 0.6,
                .rowRule = 0.2,
                .rowRuleColor = pdf::Color::rgb(0xBDBDBD),
                .rowVAlign = pdf::VAlign::middle}};
  t.rows.reserve(docs.size());
  for (const SalesDoc* d : docs) {
    t.rows.push_back({cell(d->displayNumber()), cell(dateDe(d->date)), cell(dateDe(d->dueDate)),
                      cell(d->buyerName), cell(d->subject),
                      amountCell(signedFor(*d, books.netOf(*d))),
                      amountCell(signedFor(*d, books.grossOf(*d))), amountCell(books.openOf(*d)),
                      cell(std::string(label(d->status)))});
  }
  doc.add(pdf::table(std::move(t)));
  // The sums in bold under a rule of their own.
  DocTotals sum = docTotals(books, docs);
  pdf::Table sums{
      .columns = columns,
      .rows = {{nullptr, nullptr, nullptr, cell("Summe", true), nullptr, amountCell(sum.net, true),
                amountCell(sum.gross, true), amountCell(sum.open, true), nullptr}},
      .style = {.cellPadding = padding, .rowVAlign = pdf::VAlign::middle}};
  doc.add(
      pdf::keepTogether(pdf::column({pdf::rule(0.8, pdf::Color{}), pdf::table(std::move(sums))})));
  return doc.renderPdf({.title = heading, .author = std::string(firmName)});
}

std::string docListPdf(const Books& books, const DocList& docs, const PdfResources& resources,
                       std::string_view description, std::string_view title,
                       const LocalDateTime& today) {
  return docListPdf(BooksFigures(books), docs, resources, description, title, books.company.name,
                    today);
}

}  // namespace korvane

/*
 * Turns one measurement report into a portrait A4 PDF, built as a tree of layout blocks that the
 * document paginates on rendering. measurementSheetPdf is the entry: it calls _sheetPdf with the
 * pictures and, on a StateError, once more without them. _sheetPdf registers header and footer
 * callbacks first, then adds the blocks in reading order: facts, link and note, column heads,
 * positions, net total, plans, photos, signatures. The heads and the position tables are separate
 * tables that line up only because they share columns(), kAlign and kCellPadding. Pictures go
 * through image(), whose null result makes the caller print a text instead.
 */
#include "core/src/measure/pdf_measurement.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/measure/measure_pdf_parts.h"
#include "core/src/render/pdf_doc.h"
#include "core/src/render/pdf_parts.h"

namespace korvane {
namespace {

using measure_pdf::dateTimeDe;
using pdf::Align;
using pdf::BlockPtr;
using pdf::Color;
using pdf::Span;
using pdf::TextStyle;

constexpr double kMargin = 28;
constexpr double kContentWidth = 595.28 - 2 * kMargin;  // 539.28
// A plan is kept together with its caption and legend, so its height must leave room for them and
// for the page header and footer. Of the 841.89 points of page height, 785.89 lie between the
// margins, and 560 leaves about 226 for the rest.
constexpr double kMaxPlanHeight = 560;
constexpr double kBody = 8.5;
constexpr double kSmall = 7.5;

const Color kGrey = pdf_parts::kCaptionGrey;
const Color kRuleGrey = Color::rgb(0xBDBDBD);
const Color kBarGrey = Color::rgb(0xEEEEEE);
const Color kLinkBlue = Color::rgb(0x1565C0);
const Color kWarnRed = Color::rgb(0xC62828);
const Color kWhite = Color::rgb(0xFFFFFF);

TextStyle body(Align align = Align::left) { return {.size = kBody, .align = align}; }
TextStyle bold(double size = kBody, Align align = Align::left) {
  return {.size = size, .bold = true, .align = align};
}
TextStyle small(Color color = {}) { return {.size = kSmall, .color = color}; }

std::string sheetQty(const Decimal& v) { return fmtQtyDe(v, 3); }
// An unset value gives an empty string, so its table cell stays blank instead of showing a zero.
std::string sheetQty(const std::optional<Decimal>& v) { return v ? sheetQty(*v) : std::string(); }

// One labelled value of the sheet data: the label small and grey above the value.
BlockPtr fact(const std::string& label, const std::string& value) {
  // An empty value prints a dash, so a missing entry stays visible as a labelled gap on the sheet.
  return pdf::column(
      {pdf::text(label, small(kGrey)), pdf::text(value.empty() ? "–" : value, body())}, 1);
}

// A picture from its bytes, or none.
pdf::ImagePtr image(const SheetPictures& pictures, const std::string& key) {
  // Null covers four cases alike: no such key, empty bytes, bytes that do not decode, and a
  // picture less than one unit wide. Callers need only test for null, and planBlock can divide by
  // the display width without a check of its own.
  auto it = pictures.find(key);
  if (it == pictures.end() || it->second.empty()) return nullptr;
  pdf::ImagePtr img = pdf::Image::decode(it->second);
  if (!img || img->displayWidth() < 1) return nullptr;
  return img;
}

std::string _dt(const LocalDateTime& t) { return dateTimeDe(t); }

// Rounds to whole metres, halves away from zero: 4.5 gives "5" and -2.5 gives "-3".
std::string metres(double v) { return std::to_string(std::llround(v)); }

// The measurement columns, shared by the heads and every position's table.
const std::vector<pdf::TableColumn>& columns() {
  // Built on the first call and shared afterwards. The six fixed widths add up to 240 points; the
  // two flex columns divide the remaining 299.28 in the ratio 2.2 to 2.6, about 137 for the place
  // and 162 for the formula. A column added here also needs an entry in kAlign, kHeads and cells,
  // and a new bound in both loops that count to 8.
  static const std::vector<pdf::TableColumn> kColumns{
      {.width = 20}, {.width = 0, .flex = 2.2}, {.width = 36}, {.width = 42}, {.width = 42},
      {.width = 42}, {.width = 0, .flex = 2.6}, {.width = 58}};
  return kColumns;
}

// One entry per column in the order of columns(), used for the heads and the cells so that a
// number stands under the right edge of its head.
constexpr Align kAlign[] = {Align::left,  Align::left,  Align::right, Align::right,
                            Align::right, Align::right, Align::left,  Align::right};

const pdf::Insets kCellPadding = pdf::Insets::symmetric(2, 2);

// A table with a header and no rows. It is added once before the first position, because
// positionBlock builds its tables without heads.
BlockPtr columnHeads() {
  static constexpr const char* kHeads[] = {
      "Nr.",  "Ort / Bauteil, Bemerkung", "Stück", "Länge", "Breite", "Höhe", "Rechenansatz",
      "Menge"};
  pdf::Table t{.columns = columns(),
               .style = {.cellPadding = kCellPadding,
                         .headerPadding = kCellPadding,
                         .headerRule = 0.6,
                         .headerVAlign = pdf::VAlign::bottom,
                         .repeatHeader = false}};
  for (std::size_t i = 0; i < 8; ++i)
    t.header.push_back(pdf::text(kHeads[i], bold(kBody, kAlign[i])));
  return pdf::table(std::move(t));
}

// Stacks one position: a grey bar with its master data, the table of its records, the running
// totals with the amount, then its warnings. A position missing from the bill of quantities has a
// null pointer here; it still gets the whole block, with "nicht im LV" as its text and an empty
// unit.
BlockPtr positionBlock(const SheetPositionState& p, const MeasurementSheet& sheet) {
  const ProjectPosition* pos = p.position;
  const std::string unit = pos ? pos->unit : std::string();
  std::vector<BlockPtr> out;

  // The number has a fixed 70 points and the hugging right item takes the width of its own text,
  // so a long short text wraps in what is left between them.
  out.push_back(pdf::box(pdf::row({{pdf::text(p.oz, bold()), 70},
                                   {pdf::text(pos ? pos->shortText : "nicht im LV", bold())},
                                   {.block = pdf::text("LV " + sheetQty(p.lvQuantity()) + " " + unit +
                                                           " · EP " + fmtDe(p.unitPrice()) + " €",
                                                       body(Align::right)),
                                    .hug = true}},
                                  6, pdf::VAlign::top),
                         {.padding = pdf::Insets::symmetric(3, 4), .background = kBarGrey}));

  pdf::Table t{.columns = columns(),
               .style = {.cellPadding = kCellPadding,
                         .rowRule = 0.2,
                         .rowRuleColor = kRuleGrey,
                         .repeatHeader = false}};
  // Numbering starts again at 1 for each position.
  int n = 0;
  for (const MeasurementRecord* r : p.records) {
    std::vector<std::string> where;
    for (const std::string& s : {r->location, r->note})
      if (!s.empty()) where.push_back(s);
    // Only the calendar day is compared. A record taken at another hour of the sheet's day shows
    // no date, while one from the following day shows its own after location and note.
    if (r->date.date() != sheet.date.date()) where.push_back(dateDe(r->date));
    std::string place;
    for (const std::string& s : where) place += (place.empty() ? "" : " · ") + s;
    // The order must follow columns(), since the loop below pairs cell i with kAlign[i].
    const std::string cells[] = {std::to_string(++n), place,           sheetQty(r->count),
                                 sheetQty(r->length),      sheetQty(r->width),   sheetQty(r->height),
                                 r->formula,          sheetQty(r->quantity)};
    std::vector<BlockPtr> row;
    for (std::size_t i = 0; i < 8; ++i) {
      TextStyle s = body(kAlign[i]);
      if (i == 0) s.size = kSmall;
      row.push_back(pdf::text(cells[i], s));
    }
    t.rows.push_back(std::move(row));
  }
  // A position without records gets no table; its bar and totals are still printed.
  if (!t.rows.empty()) out.push_back(pdf::table(std::move(t)));

  // The previous quantity excludes this sheet, so the cumulative figure is the sum of both and the
  // rest is the ordered quantity less both. With 100 ordered, 60 before and 50 on this sheet, it
  // shows 110 cumulative and a rest of -10: an overrun appears as a negative rest and is not cut
  // to zero. The percentage is left out when percentOfLv() has no value.
  std::string totals = "bisher " + sheetQty(p.previousQuantity) + " " + unit + " · kumuliert " +
                       sheetQty(p.previousQuantity + p.sheetQuantity) + " " + unit;
  if (auto percent = p.percentOfLv()) totals += " (" + fmtQtyDe(*percent, 1) + " % LV)";
  totals += " · Rest " + sheetQty(p.lvQuantity() - p.previousQuantity - p.sheetQuantity) + " " + unit +
            " · berechnet " + sheetQty(p.billedQuantity) + " " + unit;
  // The amount is this sheet's quantity times the unit price, rounded once to two places on the
  // product: 12.345 at 10.10 is 124.6845 and prints as 124.68.
  out.push_back(pdf::box(
      pdf::row(
          {{pdf::text(totals, small(kGrey))},
           {.block = pdf::text("Summe " + sheetQty(p.sheetQuantity) + " " + unit + "  =  " +
                                   fmtDe(p.sheetQuantity.timesRounded(p.unitPrice(), 2)) + " €",
                               bold(kBody, Align::right)),
            .hug = true}},
          8, pdf::VAlign::top),
      {.padding = {3, 2, 2, 2}}));

  // Only entries of level warning reach the paper; other levels are skipped without a trace in the
  // PDF.
  for (const SheetWarning& w : p.warnings())
    if (w.level == SheetWarningLevel::warning)
      out.push_back(
          pdf::box(pdf::text("Hinweis: " + w.text, small(kWarnRed)), {.padding = {0, 2, 1, 2}}));
  out.push_back(pdf::spacer(6));
  return pdf::column(std::move(out));
}

// ---- plans ----

Color rgbOf(std::int64_t argb) {
  // The cast keeps the low 32 bits, which hold the colour. The stored alpha is then overridden
  // with 1, so outlines are opaque even when the mark's own colour is translucent.
  Color c = Color::argb(static_cast<std::uint32_t>(argb));
  c.a = 1;
  return c;
}

// Keeps the stored alpha, unlike rgbOf; used for pin discs and label text.
Color argbOf(std::int64_t argb) { return Color::argb(static_cast<std::uint32_t>(argb)); }

// Pins are numbered in the order of the marks, counting only pins with points.
std::vector<int> pinNumbers(const SheetPlan& plan) {
  // The result runs parallel to plan.marks, with 0 for a mark that has no number: pin, line, pin
  // gives 1, 0, 2. drawMarks and planBlock both take their numbers from here, which keeps the
  // discs on the plan and the legend below it in step.
  std::vector<int> out;
  int n = 0;
  for (const PlanMark& m : plan.marks)
    out.push_back(m.kind == PlanMarkKind::pin && !m.points.empty() ? ++n : 0);
  return out;
}

// Draws in two passes, first the lines and areas, then pins and labels, so that a later shape
// cannot cover an earlier label. Mark points are fractions of the plan's width and height, not
// page points: with W at 539.28, a first coordinate of 0.5 lies 269.64 right of x0. Marks
// therefore fit the plan at whatever size it is printed.
void drawMarks(pdf::Canvas& c, const SheetPlan& plan, double x0, double y0, double W, double H) {
  auto at = [&](const std::pair<double, double>& p) {
    return pdf::Point{x0 + p.first * W, y0 + p.second * H};
  };
  for (const PlanMark& m : plan.marks) {
    if (m.points.empty()) continue;
    if (m.kind != PlanMarkKind::line && m.kind != PlanMarkKind::area &&
        m.kind != PlanMarkKind::freehand)
      continue;
    std::vector<pdf::Point> pts;
    for (const auto& p : m.points) pts.push_back(at(p));
    // An area needs three points to enclose anything. With fewer it is drawn as an unfilled line,
    // like the other shapes.
    const bool area = m.kind == PlanMarkKind::area && pts.size() >= 3;
    pdf::PathStyle style{.stroke = rgbOf(m.color), .strokeWidth = 1.6, .roundJoins = true};
    if (area) {
      Color fill = rgbOf(m.color);
      // A faint fill lets the plan show through, while the outline keeps full strength.
      fill.a = 0.18;
      style.fill = fill;
    }
    c.path(pts, area, style);
  }
  const std::vector<int> numbers = pinNumbers(plan);
  for (std::size_t i = 0; i < plan.marks.size(); ++i) {
    const PlanMark& m = plan.marks[i];
    // Needed before front() and before the division by the point count below.
    if (m.points.empty()) continue;
    pdf::Point anchor = at(m.points.front());
    // Pins and texts sit at their first point. Other marks carry their label at the mean of their
    // points: (0.2, 0.2), (0.6, 0.2) and (0.4, 0.8) give (0.4, 0.4).
    if (m.kind != PlanMarkKind::pin && m.kind != PlanMarkKind::text) {
      double sx = 0, sy = 0;
      for (const auto& p : m.points) {
        sx += p.first;
        sy += p.second;
      }
      const double k = static_cast<double>(m.points.size());
      anchor = at({sx / k, sy / k});
    }
    // The label is held inside the plan box.
    auto place = [&](double left, double top) {
      return pdf::Point{x0 + std::max(0.0, std::min(left - x0, W - 14)),
                        y0 + std::max(0.0, std::min(top - y0, H - 12))};
    };
    if (m.kind == PlanMarkKind::pin) {
      // The corner is that of the 14-point square around the disc, hence 7 off the anchor here and
      // 7 back on for the centre. Disc and number both use the clamped corner and so move
      // together.
      pdf::Point corner = place(anchor.x - 7, anchor.y - 7);
      c.circle(corner.x + 7, corner.y + 7, 7,
               {.fill = argbOf(m.color), .stroke = kWhite, .strokeWidth = 0.8});
      const TextStyle num{.size = 7, .bold = true, .color = kWhite, .align = Align::center};
      const std::vector<Span> spans{{.text = std::to_string(numbers[i])}};
      // The text is placed by its top edge, so its measured height is needed to centre it: a
      // height of 8 puts the top 3 points below the corner.
      const double h = c.measure(spans, num).height;
      c.text(corner.x, corner.y + 7 - h / 2, 14, spans, num);
      continue;
    }
    // The label wins over the position number. A mark with neither is still drawn in the first
    // pass but gets no text.
    const std::string text = !m.label.empty() ? m.label : m.oz;
    if (text.empty()) continue;
    const TextStyle style{.size = 7, .bold = true, .color = argbOf(m.color)};
    const std::vector<Span> spans{{.text = text}};
    const pdf::Size size = c.measure(spans, style);
    pdf::Point corner = place(anchor.x, anchor.y);
    // The white ground keeps the small text readable over the plan's lines. It must be drawn
    // before the text, and it leaves 2 points at the sides and 1 above and below.
    c.rect(corner.x, corner.y, size.width + 4, size.height + 2, kWhite);
    c.text(corner.x + 2, corner.y + 1, size.width + 1, spans, style);
  }
}

BlockPtr planBlock(const SheetPlan& plan, const SheetPictures& planImages) {
  std::string caption = "Plan: " + plan.name;
  // The first page goes unmentioned; a page number appears from page 2 on.
  if (plan.page >= 2) caption += " (Seite " + std::to_string(plan.page) + ")";
  std::vector<BlockPtr> out{pdf::text(caption, bold())};
  // The key is the attachment id, "#" and the page, such as "a7#2", and must match the way the
  // caller filled the map.
  pdf::ImagePtr img = image(planImages, plan.attachmentId + "#" + std::to_string(plan.page));
  if (!img) {
    // The count of marks still tells the reader that the plan carries entries that cannot be shown
    // here.
    out.push_back(pdf::text("Plan liegt als Anhang vor (nicht darstellbar). " +
                                counted(plan.marks.size(), "Markierung", "Markierungen") + ".",
                            small()));
    return pdf::column(std::move(out));
  }
  double W = kContentWidth;
  // The plan first takes the full content width. A picture of 1000 by 1414 would then be about
  // 762.5 high, over the limit, so it shrinks to 560 high and about 396 wide. W must be computed
  // before H is overwritten, because it uses the unlimited height.
  double H = img->displayHeight() * kContentWidth / img->displayWidth();
  if (H > kMaxPlanHeight) {
    W = kContentWidth * kMaxPlanHeight / H;
    H = kMaxPlanHeight;
  }
  out.push_back(pdf::spacer(4));
  // The callback can run after this function has returned, when the page is drawn. It therefore
  // holds copies of the picture pointer, the plan and the size instead of references.
  out.push_back(pdf::custom(H, [img, plan, W, H](pdf::Canvas& c, double x, double y, double w) {
    // Centres a plan narrowed by the height limit: 396 in 539.28 starts about 71.6 points in.
    const double x0 = x + std::max(0.0, (w - W) / 2);
    c.image(*img, x0, y, W, H);
    drawMarks(c, plan, x0, y, W, H);
  }));
  std::string legend;
  const std::vector<int> numbers = pinNumbers(plan);
  for (std::size_t i = 0; i < plan.marks.size(); ++i) {
    // Skips marks without a number, so the legend lists exactly the discs drawn on the plan.
    if (numbers[i] == 0) continue;
    const PlanMark& m = plan.marks[i];
    const std::string name = !m.label.empty() ? m.label : !m.oz.empty() ? m.oz : "Markierung";
    legend += (legend.empty() ? "" : "   ") + std::to_string(numbers[i]) + ": " + name;
  }
  if (!legend.empty()) {
    out.push_back(pdf::spacer(3));
    out.push_back(pdf::text(legend, small()));
  }
  // Holds caption, picture and legend on one page, since the numbers mean little without the
  // legend.
  return pdf::keepTogether(pdf::column(std::move(out)));
}

// ---- photos ----

BlockPtr photoCell(const SheetPhoto& photo, int number, const SheetPictures& photos) {
  const Color frame = kRuleGrey;
  // The frame is drawn on both sides, so picture and substitute text each get 180 - 0.6 = 179.4
  // points. Two cells in a row thus have frames of equal height even if one picture is unreadable.
  constexpr double kFrame = 0.3, kHeight = 180;
  BlockPtr inner;
  if (pdf::ImagePtr img = image(photos, photo.attachmentId)) {
    inner = pdf::image(img, {.height = kHeight - 2 * kFrame, .align = Align::center});
  } else {
    inner =
        pdf::minHeight(pdf::box(pdf::text("Bild nicht darstellbar: " + photo.name, small(kGrey)),
                                {.padding = pdf::Insets::all(6)}),
                       kHeight - 2 * kFrame);
  }
  std::string caption = "Foto " + std::to_string(number) + " · " + _dt(photo.takenAt);
  if (!photo.oz.empty()) caption += " · OZ " + photo.oz;
  if (!photo.caption.empty()) caption += " · " + photo.caption;
  return pdf::column({pdf::box(inner, {.border = frame, .borderWidth = kFrame}), pdf::spacer(2),
                      pdf::text(caption, small())});
}

BlockPtr signature(const std::string& caption) {
  // The padding of 40 points on one side keeps the lines of the two parties apart when they share
  // a row.
  return pdf::box(
      pdf::column({pdf::rule(0.6, Color{}), pdf::spacer(3), pdf::text(caption, small())}),
      {.padding = {0, 40, 0, 0}});
}

}  // namespace

std::string _sheetPdf(const Project& project, const SheetReport& report,
                      const CompanySettings& settings, const PdfResources& resources,
                      const std::string& clientName, const SheetPictures& photos,
                      const SheetPictures& planImages, const LocalDateTime& renderedAt) {
  // Must come first, as the sheet is dereferenced right after it and used throughout.
  if (!report.sheet) throw ArgumentError("Der Bericht nennt kein Aufmaßblatt.");
  const MeasurementSheet& sheet = *report.sheet;
  const pdf::ImagePtr logo = measure_pdf::logoOf(settings);
  const std::string created = _dt(renderedAt);

  pdf::Document doc(measure_pdf::fontsOf(resources),
                    {.width = 595.28, .height = 841.89, .margins = pdf::Insets::all(kMargin)});
  const std::string title = "Aufmaßblatt " + sheet.label();
  // The callback refers to settings by reference. That holds because the document is rendered
  // before this function returns.
  doc.header([&, logo, title](const pdf::PageInfo&) {
    pdf::RowItem right =
        logo ? pdf::RowItem{pdf::image(logo, {.width = 130, .height = 30, .align = Align::right}),
                            130}
             : pdf::RowItem{.block = pdf::text(settings.name, bold(kBody, Align::right)),
                            .hug = true};
    return pdf::column(
        {pdf::row({{pdf::text(title, bold(14))}, right}, 8, pdf::VAlign::middle), pdf::spacer(8)});
  });
  const std::string footLeft =
      project.name + " · Aufmaßblatt " + sheet.number + " · erstellt " + created;
  // The firm's name appears in the footer only when a logo has taken its place in the header, so
  // it is not printed twice.
  const bool firmInFooter = logo && !settings.name.empty();
  // Text is assembled per page here because the page number and page count come with each call.
  doc.footer([footLeft, firmInFooter, name = settings.name](const pdf::PageInfo& p) {
    std::vector<Span> right;
    if (firmInFooter) right.push_back({.text = name + " · ", .color = kGrey});
    right.push_back(
        {.text = "Seite " + std::to_string(p.page) + " von " + std::to_string(p.pageCount)});
    return pdf::column(
        {pdf::spacer(4),
         pdf::row(
             {{pdf::text(footLeft, small(kGrey))},
              {.block = pdf::text(right, {.size = kSmall, .align = Align::right}), .hug = true}},
             8, pdf::VAlign::bottom)});
  });

  // 1. The sheet's data.
  std::string projectText = project.name;
  if (!project.number.empty()) projectText += " · " + project.number;
  std::string stand(label(report.state));
  // Date and name are added only for a released sheet; a name without a release date is not shown.
  if (sheet.releasedAt) {
    stand += " am " + dateDe(*sheet.releasedAt);
    if (!sheet.releasedBy.empty()) stand += " durch " + sheet.releasedBy;
  }
  std::vector<BlockPtr> facts{fact("Projekt", projectText),
                              fact("Auftraggeber", clientName),
                              fact("Aufmaß vom", dateDe(sheet.date)),
                              fact("Ort / Bauteil", sheet.location),
                              fact("Aufgemessen von", sheet.measuredBy),
                              fact("Für den Auftraggeber", sheet.clientRep),
                              fact("Stand", stand)};
  // An invoice that has no number yet is listed as "Entwurf"; without an invoice the entry is
  // missing altogether.
  if (report.invoice) facts.push_back(fact("Rechnung", report.invoice->number.value_or("Entwurf")));
  if (sheet.geo) {
    std::string where = sheet.geo->label();
    // Accuracy and altitude are optional independently of each other, so either may follow the
    // coordinates alone.
    if (sheet.geo->accuracy) where += " · ± " + metres(*sheet.geo->accuracy) + " m";
    if (sheet.geo->altitude) where += " · Höhe " + metres(*sheet.geo->altitude) + " m";
    facts.push_back(fact("Standort (WGS 84)", where));
  }
  doc.add(pdf::wrap(std::move(facts), 16, 6));
  // 2. and 3. The map link and the note.
  if (sheet.geo) {
    const std::string url = sheet.geo->mapUrl();
    doc.add(pdf::spacer(4));
    doc.add(pdf::link(pdf::text(url, small(kLinkBlue)), url));
  }
  if (!sheet.note.empty()) {
    doc.add(pdf::spacer(4));
    doc.add(pdf::text(sheet.note, body()));
  }
  // 4. and 5. The column heads once, then the positions.
  doc.add(pdf::spacer(8));
  doc.add(columnHeads());
  doc.add(pdf::spacer(4));
  for (const SheetPositionState& p : report.positions) doc.add(positionBlock(p, sheet));
  // 6. The sheet's total.
  doc.add(pdf::rule(0.8, Color{}, 4));
  // The figure comes from the report and is not added up from the amounts printed above.
  doc.add(pdf::text({{.text = "Leistung dieses Aufmaßblatts netto (vor Nachlässen): "},
                     {.text = fmtDe(report.netAmount()) + " €", .bold = true}},
                    body(Align::right)));
  // 7. The plans.
  for (const SheetPlan& plan : sheet.plans) {
    doc.add(pdf::spacer(14));
    doc.add(planBlock(plan, planImages));
  }
  // 8. The photos, two to a row.
  if (!sheet.photos.empty()) {
    doc.add(pdf::spacer(14));
    // Steps by two and numbers from 1: five photos give the rows 1 and 2, 3 and 4, then 5 beside
    // an empty half.
    for (std::size_t i = 0; i < sheet.photos.size(); i += 2) {
      // An odd last photo leaves the right half empty.
      BlockPtr right = i + 1 < sheet.photos.size()
                           ? photoCell(sheet.photos[i + 1], static_cast<int>(i) + 2, photos)
                           : nullptr;
      BlockPtr row =
          pdf::row({{photoCell(sheet.photos[i], static_cast<int>(i) + 1, photos)}, {right}}, 8);
      // The heading is bound to the first row so that it cannot stand alone at the foot of a page.
      // Later rows may move to a new page one by one.
      if (i == 0) {
        doc.add(pdf::keepTogether(
            pdf::column({pdf::text("Fotos (" + std::to_string(sheet.photos.size()) + ")", bold()),
                         pdf::spacer(6), row})));
      } else {
        doc.add(pdf::spacer(6));
        doc.add(row);
      }
    }
  }
  // 9. The signatures.
  doc.add(pdf::spacer(40));
  // Keeps the signature lines and the clause they refer to on the same page.
  doc.add(pdf::keepTogether(pdf::column(
      {pdf::row({{signature("Datum, Unterschrift Auftragnehmer")},
                 {signature("Datum, Unterschrift Auftraggeber")}}),
       pdf::spacer(6),
       pdf::text("Gemeinsame Feststellung der Leistung nach § 14 Abs. 2 VOB/B.", small(kGrey))})));

  return doc.renderPdf({.title = "Aufmaßblatt " + sheet.number, .author = settings.name});
}

std::string measurementSheetPdf(const Project& project, const SheetReport& report,
                                const CompanySettings& settings, const PdfResources& resources,
                                const std::string& clientName, const SheetPictures& photos,
                                const SheetPictures& planImages, const LocalDateTime& renderedAt) {
  try {
    return _sheetPdf(project, report, settings, resources, clientName, photos, planImages,
                     renderedAt);
  } catch (const StateError&) {
    // With both maps empty a second run would fail the same way, so the original error goes on.
    // Otherwise control leaves the handler and reaches the second rendering. Exceptions of other
    // types are not caught.
    if (photos.empty() && planImages.empty()) throw;
  }
  // With empty maps each plan and photo falls back to its substitute text while all other content
  // stays. A StateError in this run reaches the caller.
  return _sheetPdf(project, report, settings, resources, clientName, {}, {}, renderedAt);
}

}  // namespace korvane

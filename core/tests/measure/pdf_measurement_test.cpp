/*
 * Renders measurement sheets to PDF and checks the files with PDF tools: text, metadata, links,
 * embedded images and the colours on the page. Each test adds one sheet to the project of a shared
 * fixture, adjusts it, and calls render, which computes the sheet's report first and then draws
 * it. Pictures travel beside the sheet as maps of JPEG bytes, with the attachment id as key for
 * photos and the id, "#" and page number for plans. A sheet entry without a usable picture must
 * still give a sound document with a note in its place.
 */
#include "core/src/measure/pdf_measurement.h"

#include <gtest/gtest.h>

#include "core/src/base/base64.h"
#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/sales/books.h"
#include "core/tests/support/jpeg_samples.h"
#include "core/tests/support/measure_project.h"
#include "core/tests/support/pdf_tools.h"
#include "core/tests/support/pixels.h"

namespace korvane {
namespace {

using testing::flatText;
using testing::jpegBytes;
using testing::runPdfTool;

namespace ms = MeasurementSheets;

// A fixed time keeps the footer predictable: it has to read "erstellt 05.03.2025 14:07".
const LocalDateTime kRendered(Date{2025, 3, 5}, 14, 7);

// The PDF tools open files, so the bytes have to be on disk before any check. The name must differ
// per case, or one case would replace the file of another.
std::filesystem::path keep(const std::string& name, const std::string& bytes) {
  auto path = testing::testOutDir("measure") / ("sheet-" + name + ".pdf");
  testing::writeBytes(path, bytes);
  return path;
}

std::string info(const std::filesystem::path& pdf) {
  return runPdfTool("pdfinfo '" + pdf.string() + "'").output;
}

// GoogleTest builds a new fixture for each test, so changes to project, company or resources do
// not carry over.
struct MeasurementSheetPdfTest : ::testing::Test {
  Books books;
  Project project = [] {
    Project p = testing::lvProject();
    p.number = "P-2025-7";
    return p;
  }();
  CompanySettings company = [] {
    CompanySettings c;
    c.name = "Muster Bau GmbH";
    // This text cannot be decoded as Base64, so the default is a company with a broken logo.
    // PlansWithMarks puts a real one in its place.
    c.logoBase64 = "### kein Base64 ###";
    return c;
  }();
  PdfResources resources;

  // The reference points into project.sheets. Adding another sheet may move the vector's storage
  // and leave it dangling, so a test must not keep using it after a second call.
  MeasurementSheet& addSheet() {
    MeasurementSheet s = testing::sheet("AB-001");
    s.title = "Erdgeschoss";
    s.date = LocalDateTime(Date{2025, 3, 1}, 8);
    s.measuredBy = "M. Maurer";
    s.releasedAt = LocalDateTime(Date{2025, 3, 2}, 17);
    project.sheets.push_back(s);
    return project.sheets.back();
  }
  std::string render(const MeasurementSheet& s, const SheetPictures& photos = {},
                     const SheetPictures& plans = {}) {
    SheetReport r = ms::sheetReport(books, project, s, {});
    return measurementSheetPdf(project, r, company, resources, "Stadt Musterstadt", photos, plans,
                               kRendered);
  }
};

TEST_F(MeasurementSheetPdfTest, PositionsRecordsGeoPointAndPhotos) {
  MeasurementSheet& s = addSheet();
  s.location = "Haus A";
  // The sheet prints accuracy and altitude in whole metres: 4.6 becomes 5 and 519.4 becomes 519.
  s.geo = GeoPoint{.lat = 48.137154, .lon = 11.576124, .accuracy = 4.6, .altitude = 519.4};
  s.photos = {
      {.attachmentId = "f1",
       .name = "quer.jpg",
       .caption = "Nordwand",
       .oz = "01.0010",
       .takenAt = LocalDateTime(Date{2025, 3, 1}, 9, 5)},
      {.attachmentId = "f2", .name = "hoch.jpg", .takenAt = LocalDateTime(Date{2025, 3, 1}, 9, 6)},
      {.attachmentId = "f3", .name = "drei.jpg", .takenAt = LocalDateTime(Date{2025, 3, 1}, 9, 7)}};
  const std::string id = s.id;
  // For 01.0010 the sheet holds 7 + 3 = 10 m², worth 100,00 €. The 40 without a sheet came before,
  // so the running total is 50, half of the LV quantity. 09.0001 is not in the LV, so it is listed
  // at price 0 and leaves the sum unchanged.
  project.measurements = {
      {.oz = "01.0010",
       .quantity = Decimal(7),
       .date = s.date,
       .formula = "2 x 3,5",
       .location = "Küche",
       .note = "Nordwand",
       .sheetId = id,
       .count = Decimal(2),
       .length = Decimal::parse("3.5")},
      {.oz = "01.0010",
       .quantity = Decimal(3),
       .date = LocalDateTime(Date{2025, 3, 4}),
       .sheetId = id},
      {.oz = "09.0001", .quantity = Decimal(2), .date = s.date, .sheetId = id},
      {.oz = "01.0010", .quantity = Decimal(40), .date = s.date},  // before, without a sheet
  };
  // The photos: one as stored, one a camera stored turned a quarter, one as stored.
  const SheetPictures photos{{"f1", jpegBytes(1400, 1050, 0xE0A030)},
                             {"f2", testing::withOrientation(jpegBytes(1400, 1050, 0x50B050), 6)},
                             {"f3", jpegBytes(1050, 1400, 0x5050E0)}};
  const auto pdf = keep("positionen", render(s, photos));
  testing::expectSoundPdf(pdf);
  const std::string meta = info(pdf);
  EXPECT_NE(meta.find("Title:           Aufmaßblatt AB-001\n"), std::string::npos) << meta;
  EXPECT_NE(meta.find("Author:          Muster Bau GmbH\n"), std::string::npos) << meta;
  EXPECT_NE(meta.find("595.28 x 841.89 pts (A4)"), std::string::npos) << meta;
  const std::string url = s.geo->mapUrl();
  // The page text shows coordinates only; the map address has to be present as a link, which
  // pdfinfo lists separately.
  EXPECT_NE(runPdfTool("pdfinfo -url '" + pdf.string() + "'").output.find(url), std::string::npos);

  const std::string text = flatText(testing::pdfText(pdf));
  for (const std::string& want : {
           std::string("Aufmaßblatt AB-001 Erdgeschoss"),
           std::string("Stadt Musterstadt 01.03.2025 Haus A M. Maurer –"),
           std::string("Freigegeben am 02.03.2025"),
           std::string("48.137154, 11.576124 · ± 5 m · Höhe 519 m"),
           std::string("Kita Nord · P-2025-7"),
           std::string("1 Küche · Nordwand 2,000 3,500 2 x 3,5 7,000"),
           std::string("2 04.03.2025 3,000"),
           std::string("bisher 40,000 m² · kumuliert 50,000 m² (50,0 % LV) · Rest 50,000 m² · "
                       "berechnet 0,000 m²"),
           std::string("Summe 10,000 m² = 100,00 €"),
           std::string("09.0001 nicht im LV LV 0,000 · EP 0,00 €"),
           std::string("Leistung dieses Aufmaßblatts netto (vor Nachlässen): 100,00 €"),
           std::string("Fotos (3)"),
           std::string("Foto 1 · 01.03.2025 09:05 · OZ 01.0010 · Nordwand"),
           std::string("Foto 3 · 01.03.2025 09:07"),
           std::string("Datum, Unterschrift Auftragnehmer"),
           std::string("Gemeinsame Feststellung der Leistung nach § 14 Abs. 2 VOB/B."),
           std::string("Kita Nord · Aufmaßblatt AB-001 · erstellt 05.03.2025 14:07"),
       })
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // No invoices went into the report, so the sheet must not refer to one.
  EXPECT_EQ(text.find("Rechnung "), std::string::npos);
  // The logo is broken: the header names the firm, the footer does not.
  EXPECT_EQ(text.find("Muster Bau GmbH · Seite"), std::string::npos);
  EXPECT_NE(text.find("Muster Bau GmbH"), std::string::npos);
  // A row shows its date only if it differs from the sheet's. The first was measured on the
  // sheet's day, the second on 04.03., which is printed.
  EXPECT_EQ(text.find("1 Küche · Nordwand · 01.03.2025"), std::string::npos);

  // The photos are embedded as they came, the turned one shown upright.
  const std::string images = runPdfTool("pdfimages -list '" + pdf.string() + "'").output;
  // An entry of type jpeg means the photo's data was kept in that form. The broken logo adds no
  // entry, so the count equals the number of photos.
  EXPECT_EQ(testing::countOf(images, " jpeg "), 3) << images;
  for (int page = 1; page <= 3; ++page) {
    const testing::PagePixels px = testing::pagePixels(pdf, page);
    if (auto b = testing::boxOf(px, 0x50B050, 12)) {
      // Orientation 6 asks for a quarter turn, so the stored 1400 x 1050 is shown as 1050 x 1400.
      // At a height of 180 the width is 180 x 1050 / 1400 = 135.
      EXPECT_NEAR(b->height(), 180, 3);
      EXPECT_NEAR(b->width(), 135, 3);
    }
    if (auto b = testing::boxOf(px, 0xE0A030, 12)) {
      EXPECT_GT(b->width(), b->height());
    }
  }
}

TEST_F(MeasurementSheetPdfTest, PlansWithMarks) {
  MeasurementSheet& s = addSheet();
  s.releasedBy = "Chefin";
  const std::uint32_t beige = 0xFAE6C8, sky = 0xC8E6FA;
  PlanMark pin1{
      .kind = PlanMarkKind::pin, .color = 0xFF00A000, .points = {{0.25, 0.5}}, .label = "Tür"};
  PlanMark pin2{
      .kind = PlanMarkKind::pin, .color = 0xFF00A000, .points = {{0.75, 0.25}}, .oz = "01.0010"};
  // Stands between the two pins in the list of marks but takes no number, so pin2 is still 2. A
  // pin without a label is named by its OZ.
  PlanMark noPoints{.kind = PlanMarkKind::pin, .label = "ohne Punkt"};
  PlanMark line{.kind = PlanMarkKind::line,
                .color = 0xFF0000FF,
                .points = {{0.1, 0.9}, {0.4, 0.9}},
                .label = "Leitung"};
  PlanMark area{.kind = PlanMarkKind::area,
                .color = 0xFF0000FF,
                .points = {{0.5, 0.5}, {0.95, 0.5}, {0.95, 0.95}, {0.5, 0.95}},
                .oz = "01.0020"};
  // The page is part of the picture's key: page 3 of p1 is looked up as "p1#3". For p3 no picture
  // is supplied, so its entry falls back to a note with the number of marks.
  s.plans = {{.attachmentId = "p1",
              .name = "Grundriss.pdf",
              .page = 3,
              .marks = {pin1, noPoints, line, pin2, area}},
             {.attachmentId = "p2", .name = "Schnitt.pdf", .page = 1},
             {.attachmentId = "p3", .name = "Fehlt.pdf", .marks = {pin1, line}}};
  s.photos = {{.attachmentId = "kaputt", .name = "kaputt.jpg"}};
  const std::string logo = jpegBytes(260, 60, 0x303030);
  // With a logo that can be decoded, the firm's name moves to the footer, the reverse of the test
  // above.
  company.logoBase64 = base64Encode(std::string_view(logo));
  const SheetPictures plans{{"p1#3", jpegBytes(1200, 600, beige, 95)},
                            {"p2#1", jpegBytes(500, 1300, sky, 95)}};
  const auto pdf = keep("plaene", render(s, {{"kaputt", "kein JPEG"}}, plans));
  testing::expectSoundPdf(pdf);
  const std::string text = flatText(testing::pdfText(pdf));
  for (const char* want :
       {"Freigegeben am 02.03.2025 durch Chefin", "Plan: Grundriss.pdf (Seite 3)",
        "1: Tür 2: 01.0010", "Plan: Schnitt.pdf", "Plan: Fehlt.pdf",
        "Plan liegt als Anhang vor (nicht darstellbar). 2 Markierungen.",
        "Bild nicht darstellbar: kaputt.jpg", "Muster Bau GmbH · Seite 1 von",
        "Leistung dieses Aufmaßblatts netto (vor Nachlässen): 0,00 €"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // A page number is printed for page 3 but not for page 1.
  EXPECT_EQ(text.find("Schnitt.pdf (Seite"), std::string::npos);
  EXPECT_EQ(text.find("ohne Punkt"), std::string::npos);

  // The wide plan fills the content width; marks sit at their fractions of it.
  testing::PagePixels px = testing::pagePixels(pdf, 1);
  auto box = testing::boxOf(px, beige, 8);
  ASSERT_TRUE(box);
  // The page image has one pixel per point, so sizes can be compared directly. 539.28 is the A4
  // width of 595.28 less 56, and a 1200 x 600 picture is half as high as wide.
  EXPECT_NEAR(box->width(), 539.28, 2);
  EXPECT_NEAR(box->height(), 269.64, 2);
  auto at = [&](double fx, double fy) {
    return px.at(static_cast<int>(box->left + fx * box->width()),
                 static_cast<int>(box->top + fy * box->height()));
  };
  // Inside the area the plan's colour mixed with blue at 0.18; the line is drawn in blue.
  const std::uint32_t mixed = 0xCDBDD2;  // 0.82 × (250, 230, 200) + 0.18 × (0, 0, 255)
  EXPECT_TRUE(testing::near(at(0.85, 0.6), mixed, 8)) << std::hex << at(0.85, 0.6);
  // The wide tolerance allows for smoothing where a thin line covers a pixel only in part.
  EXPECT_TRUE(testing::near(at(0.2, 0.9), 0x0000FF, 40)) << std::hex << at(0.2, 0.9);
  // A pin's circle has its centre on the point: green above and below the number.
  const double cx = box->left + 0.25 * box->width(), cy = box->top + 0.5 * box->height();
  // Green at 5 points from the centre and plan colour at 9 points bracket the circle's radius. The
  // centre itself is avoided, as the number is drawn there.
  for (double dy : {-5.0, 5.0})
    EXPECT_TRUE(testing::near(px.at(static_cast<int>(cx), static_cast<int>(cy + dy)), 0x00A000, 40))
        << dy;
  for (double dx : {-9.0, 9.0})
    EXPECT_TRUE(testing::near(px.at(static_cast<int>(cx + dx), static_cast<int>(cy)), beige, 12))
        << dx;

  // The tall plan is drawn 560 points high and narrower than the content width.
  bool found = false;
  // Which page the tall plan lands on depends on the content before it, so the first pages are
  // searched and found makes sure it turned up.
  for (int page = 1; page <= 3 && !found; ++page) {
    auto tall = testing::boxOf(testing::pagePixels(pdf, page), sky, 8);
    if (!tall) continue;
    found = true;
    EXPECT_NEAR(tall->height(), 560, 2);
    // At full width the 500 x 1300 picture would be about 1402 points high. Scaling that down to
    // 560 leaves a width of about 215.4.
    EXPECT_NEAR(tall->width(), 539.28 * 560 / (1300 * 539.28 / 500), 2);
  }
  EXPECT_TRUE(found);
}

TEST_F(MeasurementSheetPdfTest, EmptySheetAndFailures) {
  MeasurementSheet& s = addSheet();
  // An empty location and an empty measurer are printed as dashes, so the fields of the header
  // line keep their places.
  s.measuredBy = "";
  s.releasedAt.reset();
  s.status = SheetStatus::draft;
  const auto pdf = keep("leer", render(s));
  testing::expectSoundPdf(pdf);
  const std::string text = flatText(testing::pdfText(pdf));
  for (const char* want :
       {"Nr. Ort / Bauteil, Bemerkung Stück Länge Breite Höhe Rechenansatz Menge",
        "Stadt Musterstadt 01.03.2025 – – – Entwurf",
        "Leistung dieses Aufmaßblatts netto (vor Nachlässen): 0,00 €", "Seite 1 von 1"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // The photo heading depends on there being photos, whereas the table heading is printed even
  // without a measurement.
  EXPECT_EQ(text.find("Fotos"), std::string::npos);

  // Without fonts the document cannot be built, with or without pictures.
  resources.interRegular = "/gibt/es/nicht.otf";
  resources.interSemiBold = "/gibt/es/nicht.otf";
  s.photos = {{.attachmentId = "f", .name = "f.jpg"}};
  // The photo is a valid JPEG, so the error can only come from the font paths. Unlike a broken
  // picture, a missing font has no fallback and ends in a StateError.
  EXPECT_THROW(render(s, {{"f", jpegBytes(10, 10)}}), StateError);
}

}  // namespace
}  // namespace korvane

#include "core/src/measure/pdf_mpel.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/src/base/base64.h"
#include "core/src/base/money.h"
#include "core/tests/support/jpeg_samples.h"
#include "core/tests/support/pdf_tools.h"

namespace korvane {
namespace {

using testing::countOf;
using testing::flatText;
using testing::runPdfTool;

const LocalDateTime kPrinted(Date{2025, 3, 5}, 14, 7, 9);

std::filesystem::path keepMpel(const std::string& name, const std::string& bytes) {
  auto path = testing::testOutDir("measure") / ("mpel-" + name + ".pdf");
  testing::writeBytes(path, bytes);
  return path;
}

int pages(const std::filesystem::path& pdf) {
  const std::string out = runPdfTool("pdfinfo '" + pdf.string() + "'").output;
  auto at = out.find("Pages:");
  return at == std::string::npos ? 0 : std::stoi(out.substr(at + 6));
}

CompanySettings firm() {
  CompanySettings c;
  c.name = "Muster Bau GmbH";
  c.street = "Hauptstr. 1";
  c.postcode = "12345";
  c.city = "Musterstadt";
  c.vatId = "DE123456789";
  return c;
}

Project project(int groups, int perGroup, const std::string& shortText = "Mauerwerk") {
  Project p;
  p.name = "Kita Nord";
  p.number = "P-7";
  for (int g = 1; g <= groups; ++g) {
    const std::string oz = fmt::format("{:02d}", g);
    p.categories.push_back({.oz = oz, .label = "Gruppe " + oz});
    for (int i = 1; i <= perGroup; ++i)
      p.positions.push_back({.oz = fmt::format("{}.{:04d}", oz, i * 10),
                             .shortText = shortText,
                             .unit = "m²",
                             .quantity = Decimal(i % 5 == 0 ? 0 : 100),
                             .unitPrice = Decimal::parse("12.345"),
                             .isAddendum = i == 2});
  }
  return p;
}

OzQuantities everything(const Project& p, const char* q) {
  OzQuantities out;
  for (const ProjectPosition& pos : p.positions) out.add(pos.oz, Decimal::parse(q));
  return out;
}

TEST(MpelListPdf, NoRows) {
  const Project p = project(1, 2);
  CompanySettings c = firm();
  c.vatId.reset();
  c.logoBase64 = "kein Bild";
  MpelList list("", {}, LocalDateTime(Date{2025, 2, 28}), "1. AZ (Stand Aufmaß)", {}, p,
                "freigegebene Aufmaßblätter", "Aufmaß, noch nicht abgerechnet");
  const auto pdf = keepMpel("leer", mpelListPdf(list, c, PdfResources{}, kPrinted));
  testing::expectSoundPdf(pdf);
  const std::string meta = runPdfTool("pdfinfo '" + pdf.string() + "'").output;
  EXPECT_NE(meta.find("Title:           Mengen-/Preisermittlungsliste Kita Nord\n"),
            std::string::npos)
      << meta;
  EXPECT_NE(meta.find("Author:          Muster Bau GmbH\n"), std::string::npos);
  EXPECT_NE(meta.find("841.89 x 595.28 pts"), std::string::npos) << meta;
  const std::string text = flatText(testing::pdfText(pdf));
  for (const char* want :
       {"Projekt: P-7 Kita Nord",
        "Auftraggeber: –",
        "Stichtagsdatum: 28.02.2025",
        "Abrechnungszeitraum: 1. AZ (Stand Aufmaß)",
        "Währung: EUR",
        "Keine Positionen mit Mengen.",
        "Gesamtsumme 0,00 0,00 0,00 0,00",
        "Beträge netto in EUR, vor Nachlässen, Sicherheitseinbehalt und Umsatzsteuer.",
        "Aufgestellt",
        "Muster Bau GmbH (Auftragnehmer)",
        "Datum der gemeinsamen Abstimmung",
        "(Bauüberwachung / Auftraggeber)",
        "Hinweis:",
        "Legende:",
        "Nachlass % prozentualer Nachlass der LV-Gruppe",
        "AZ Abrechnungszeitraum",
        "Druckdatum: 05.03.2025 14:07:09",
        "Seite: 1 von 1",
        "Muster Bau GmbH · Hauptstr. 1, 12345 Musterstadt",
        "Mengen-/Preisermittlungsliste · 1. AZ (Stand Aufmaß)"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_EQ(text.find("USt-IdNr."), std::string::npos);
}

TEST(MpelListPdf, ThreePagesGroupsOnceAndCutTexts) {
  // Two positions of group 01 stand apart: the later one prints without a second group line.
  Project p = project(3, 24);
  p.positions.push_back(p.positions[3]);
  p.positions.back().oz = "01.0990";
  p.positions.back().shortText =
      "Sehr langer Kurztext, der in der schmalen Spalte weit mehr als zwei Zeilen braucht und "
      "deshalb nach der zweiten Zeile abgeschnitten wird, ENDEWORT";
  p.categories[1].discountPercent = Decimal::parse("3.5");
  MpelList list("Stadt Musterstadt", everything(p, "75.5"), LocalDateTime(Date{2025, 2, 28}),
                "2. AZ", everything(p, "20"), p, "laut Rechnung", "2. Abschlagsrechnung AR-2");
  CompanySettings c = firm();
  const std::string logo = testing::jpegBytes(280, 68, 0x204080);
  c.logoBase64 = base64Encode(std::string_view(logo));
  const auto pdf = keepMpel("drei-seiten", mpelListPdf(list, c, PdfResources{}, kPrinted));
  testing::expectSoundPdf(pdf);
  ASSERT_EQ(pages(pdf), 3);
  const std::string all = testing::pdfText(pdf);
  const std::string text = flatText(all);
  EXPECT_EQ(countOf(text, "Gruppe 01"), 1);
  EXPECT_EQ(countOf(text, "Gruppe 02"), 1);
  EXPECT_EQ(countOf(text, "Gesamtsumme"), 1);
  EXPECT_EQ(countOf(text, "Stichtagsdatum: 28.02.2025"), 3);  // the header on every page
  EXPECT_NE(flatText(testing::pdfText(pdf, 2)).find("Seite: 2 von 3"), std::string::npos);
  // Cut after two lines: the end of the text sits on the line below its start, behind the
  // ellipsis (the text layer keeps the cut words).
  bool seen = false;
  for (int page = 1; page <= 3; ++page) {
    auto words = testing::pdfWords(pdf, page);
    const testing::PdfWord* start = testing::findWord(words, "Sehr");
    if (!start) continue;
    seen = true;
    for (const auto& w : words)
      if (w.text.find("ENDEWORT") != std::string::npos) {
        EXPECT_GT(w.yMin, start->yMin + 3);
        EXPECT_LT(w.yMin, start->yMin + 10);
        EXPECT_LT(w.xMax, 58 + 28 + 134 + 1);
      }
  }
  EXPECT_TRUE(seen);
  EXPECT_NE(text.find("n.def."), std::string::npos);
  EXPECT_NE(text.find("75,50 %"), std::string::npos);
  EXPECT_NE(text.find(" NT "), std::string::npos);
  EXPECT_NE(text.find("3,50"), std::string::npos);
  EXPECT_NE(text.find("USt-IdNr. DE123456789"), std::string::npos);
  // The group line stands before the group's first row only, with the group's sums.
  const MpelListGroup* g1 = list.group("01");
  ASSERT_NE(g1, nullptr);
  EXPECT_EQ(g1->rows.size(), 25u);
  EXPECT_NE(text.find("01 Gruppe 01 " + fmtDe(g1->previousAmount()) + " " +
                      fmtDe(g1->currentAmount()) + " " + fmtDe(g1->increaseAmount())),
            std::string::npos);
  EXPECT_LT(text.find("01.0010"), text.find("02 Gruppe 02"));
  EXPECT_GT(text.find("01.0990"), text.find("03 Gruppe 03"));
  // The logo stands on every page and is embedded once.
  EXPECT_EQ(runPdfTool("pdfimages -list '" + pdf.string() + "' | grep -c jpeg").output, "3\n");
  EXPECT_EQ(
      runPdfTool("pdfimages -list '" + pdf.string() + "' | awk 'NR > 2 {print $11}' | sort -u | wc -l")
          .output,
      "1\n");
}

}  // namespace
}  // namespace korvane

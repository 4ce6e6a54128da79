/*
 * Checks the payment text for a GiroCode and its way through a real PDF. giroCodePayload turns
 * payment data into lines, pdf::qrCode draws them, and the page is rendered to an image and
 * decoded again, so the comparison covers drawing as well as content. Input that cannot fit into a
 * code must raise an error.
 */
#include "core/src/render/giro_code.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/render/pdf_doc.h"
#include "core/src/render/pdfa.h"
#include "core/tests/support/pdf_tools.h"

namespace korvane {
namespace {

using korvane::testing::runPdfTool;

TEST(GiroCode, PayloadHasTheElevenEpcLines) {
  // The cases cover spaces removed from the IBAN, amounts brought to two decimals (1234.5 becomes
  // 1234.50, 0.005 rounds up to 0.01), and an empty BIC, which keeps its blank line so that later
  // fields stay in position.
  struct Case {
    GiroCodeData data;
    std::string expected;
  } cases[] = {
      {{"GENODEF1S04", "Muster GmbH", "DE02 1203 0000 0000 2020 51", "1234.5"_d, "2024-17"},
       "BCD\n002\n1\nSCT\nGENODEF1S04\nMuster "
       "GmbH\nDE02120300000000202051\nEUR1234.50\n\n\n2024-17"},
      {{"", "Bäckerei Groß", "DE02120300000000202051", "0.005"_d, "RE-1"},
       "BCD\n002\n1\nSCT\n\nBäckerei Groß\nDE02120300000000202051\nEUR0.01\n\n\nRE-1"},
      // A line feed in a field would move the IBAN onto the name's line.
      {{"", "Muster\nGmbH", "DE02120300000000202051", "10"_d, "R\r1"},
       "BCD\n002\n1\nSCT\n\nMuster GmbH\nDE02120300000000202051\nEUR10.00\n\n\nR 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(giroCodePayload(c.data), c.expected);

  std::string longName;
  // The limit of 70 counts characters, not bytes: each "ä" takes two bytes in UTF-8, so the 70
  // kept here are 140 bytes. A cut by bytes would keep 35.
  for (int i = 0; i < 79; ++i) longName += "ä";
  longName += "Z";
  std::string payload = giroCodePayload({"", longName, "DE02120300000000202051", "1"_d, "1"});
  std::string cut;
  for (int i = 0; i < 70; ++i) cut += "ä";
  EXPECT_NE(payload.find("\n" + cut + "\n"), std::string::npos);
}

TEST(GiroCode, QrCodeInThePdfDecodesToThePayload) {
  std::string payload = giroCodePayload(
      {"GENODEF1S04", "Bäckerei Groß GmbH", "DE02 1203 0000 0000 2020 51", "1190"_d, "2024-17"});
  pdf::Document doc({korvane::testing::kInterRegular, korvane::testing::kInterSemiBold, {}});
  doc.add(pdf::row({{pdf::text("Bitte überweisen Sie 1.190,00 €")},
                    {pdf::qrCode(payload, pdf::mm(24)), pdf::mm(24)}},
                   pdf::mm(4)));
  std::string bytes = pdf::toPdfA3b(doc.renderPdf(), {.iccProfile = pdf::readSrgbProfile()});
  auto file = korvane::testing::keepPdf("giro_code", bytes);
  auto png = korvane::testing::testOutDir("pdf") / "giro_code_300dpi";
  // With -singlefile pdftoppm adds no page number to the name, just ".png", which the zbarimg call
  // relies on.
  runPdfTool("pdftoppm -png -r 300 -f 1 -l 1 -singlefile '" + file.string() + "' '" + png.string() +
          "'");
  auto decoded = runPdfTool("zbarimg --raw -q '" + png.string() + ".png'", false);
  EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
  // zbarimg ends its output with a line feed that is not part of the payload.
  EXPECT_EQ(decoded.output, payload + "\n");
}

TEST(GiroCode, TooMuchDataIsAFormatError) {
  // Even the largest QR code holds fewer than 3000 bytes.
  EXPECT_THROW(pdf::qrCode(std::string(5000, 'x'), 50), FormatError);
}

}  // namespace
}  // namespace korvane

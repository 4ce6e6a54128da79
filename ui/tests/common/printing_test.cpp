#include "ui/common/printing.h"

#include <gtest/gtest.h>

#include <QPrinter>

#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "ui/common/dialogs.h"
#include "ui/settings/recovery.h"

namespace korvane::ui {
namespace {

// Printing to a PDF printer gives one printed page per page of the document.
TEST(Printing, EveryPageReachesThePrinter) {
  RecoverySheet sheet;
  sheet.firmName = "Muster Bau GmbH";
  sheet.code = "0000-1111-2222-3333-4444-5555-6666-7777-8888-9999-AAAA-BBBB-CCCG-ABCD";
  std::string pdf = recoverySheetPdf(sheet);
  auto out = testing::testOutDir("pdf") / "gedruckt-wiederherstellungsschluessel.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(out.string()));
  ASSERT_TRUE(printPdf(printer, QByteArray(pdf.data(), static_cast<qsizetype>(pdf.size()))));
  auto info = testing::runTool("pdfinfo " + out.string());
  EXPECT_NE(info.output.find("Pages:           1"), std::string::npos) << info.output;
  QPrinter empty(QPrinter::HighResolution);
  empty.setOutputFormat(QPrinter::PdfFormat);
  empty.setOutputFileName(QString::fromStdString((out.parent_path() / "leer.pdf").string()));
  EXPECT_FALSE(printPdf(empty, QByteArray()));
}

}  // namespace
}  // namespace korvane::ui

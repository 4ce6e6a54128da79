#include "ui/common/dialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <QStringList>
#include <QUrl>

#include "core/tests/support/test_paths.h"
#include "ui/settings/recovery.h"

namespace korvane::ui {
namespace {

TEST(ShowPdf, DocumentNameFromTitleWhenNoFileName) {
  EXPECT_EQ(pdfDocumentName("Rechnung 2026-17", std::nullopt), "Rechnung 2026-17.pdf");
  EXPECT_EQ(pdfDocumentName("Rechnung", std::string("RE-17.pdf")), "RE-17.pdf");
  FileActions a;
  EXPECT_EQ(a.documentName("Mahnung  1", ""), "Mahnung  1.pdf");  // blanks and all
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SaveBytes, SavesReportsAndNeverLeavesHalfFiles) {
  auto dir = korvane::testing::testOutDir("save-bytes");
  auto target = dir / "beleg.pdf";
  std::filesystem::remove(target);
  SaveOutcome ok = saveBytesAt(target, "beleg.pdf", "%PDF-1.7 Inhalt");
  EXPECT_TRUE(ok.saved);
  EXPECT_EQ(ok.notice, "Gespeichert: beleg.pdf");
  EXPECT_FALSE(ok.error);
  EXPECT_EQ(slurp(target), "%PDF-1.7 Inhalt");
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  SaveOutcome cancelled = saveBytesAt({}, "beleg.pdf", "x");
  EXPECT_FALSE(cancelled.saved);
  EXPECT_EQ(cancelled.notice, "");
  SaveOutcome failed = saveBytesAt(dir / "fehlt" / "beleg.pdf", "beleg.pdf", "x");
  EXPECT_FALSE(failed.saved);
  EXPECT_TRUE(failed.error);
  EXPECT_EQ(failed.notice.rfind("Speichern fehlgeschlagen: ", 0), 0u) << failed.notice;
  // A directory in the way: the temporary file goes again, the directory stays.
  std::filesystem::create_directories(dir / "ordner.pdf");
  SaveOutcome blocked = saveBytesAt(dir / "ordner.pdf", "ordner.pdf", "x");
  EXPECT_FALSE(blocked.saved);
  EXPECT_FALSE(std::filesystem::exists(dir / "ordner.pdf.tmp"));
  FileActions a;
  QStringList notices;
  QObject::connect(&a, &FileActions::notice, [&](const QString& t, bool) { notices << t; });
  EXPECT_FALSE(a.save(QUrl(), "beleg.pdf", "x"));
  EXPECT_TRUE(notices.isEmpty());
  EXPECT_TRUE(
      a.save(QUrl::fromLocalFile(QString::fromStdString(target.string())), "beleg.pdf", "neu"));
  EXPECT_EQ(notices, QStringList{"Gespeichert: beleg.pdf"});
  EXPECT_EQ(slurp(target), "neu");
}

// The open dialog's place: only the files its filter lets through (any
// case), every folder; a typed name is a file to read, a folder to enter or
// a German reason.
TEST(OpenDialogPlace, FilterAndTypedNames) {
  auto dir = korvane::testing::testOutDir("open-dialog");
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e);
  std::filesystem::create_directories(dir / "Scans");
  for (const char* name : {"beleg.pdf", "SCAN.PDF", "notiz.txt", "rechnung.xml"})
    std::ofstream(dir / name) << "x";
  SaveDialogModel place;
  place.setNameFilters({"Belege (*.pdf *.xml)"});
  place.setFolder(QString::fromStdString(dir.string()));
  QStringList names;
  for (const QVariant& e : place.entries()) names << e.toMap()["name"].toString();
  EXPECT_EQ(names, (QStringList{"Scans", "beleg.pdf", "rechnung.xml", "SCAN.PDF"}));
  place.setNameFilters({});
  EXPECT_EQ(place.entries().size(), 5);

  const QVariantMap file = place.source(" beleg.pdf ");
  EXPECT_EQ(file["url"].toUrl(),
            QUrl::fromLocalFile(QString::fromStdString((dir / "beleg.pdf").string())));
  EXPECT_FALSE(file.contains("error"));
  const QVariantMap folder = place.source("Scans");
  EXPECT_TRUE(folder["isFolder"].toBool());
  EXPECT_EQ(place.source("fehlt.pdf")["error"].toString(), "Die Datei gibt es nicht: fehlt.pdf");
  EXPECT_EQ(place.source("  ")["error"].toString(), "Bitte eine Datei wählen.");
  const QString absolute = QString::fromStdString((dir / "notiz.txt").string());
  EXPECT_EQ(place.source(absolute)["path"].toString(), absolute);

  // Choosing a folder: only folders listed; empty means the folder shown.
  place.setFoldersOnly(true);
  ASSERT_EQ(place.entries().size(), 1);
  EXPECT_EQ(place.entries()[0].toMap()["name"].toString(), "Scans");
  const QString here = QString::fromStdString(dir.lexically_normal().string());
  struct Case {
    const char* typed;
    QString path;
    QString error;
  };
  const Case cases[] = {
      {"", here.endsWith('/') ? here.chopped(1) : here, {}},
      {" Scans/ ", QString::fromStdString((dir / "Scans").string()), {}},
      {"fehlt", {}, "Den Ordner gibt es nicht: fehlt"},
      {"beleg.pdf", {}, "Den Ordner gibt es nicht: beleg.pdf"},
  };
  for (const Case& c : cases) {
    const QVariantMap f = place.folderSource(c.typed);
    EXPECT_EQ(f["path"].toString(), c.path) << c.typed;
    EXPECT_EQ(f["error"].toString(), c.error) << c.typed;
    if (c.error.isEmpty()) {
      EXPECT_EQ(f["url"].toUrl(), QUrl::fromLocalFile(c.path)) << c.typed;
    }
  }
}

TEST(PdfPreview, RendersThePagesOfAPdf) {
  EXPECT_EQ(&Resources::pdf(), &Resources::pdf());  // loaded once
  std::string pdf = recoverySheetPdf({.code = "0000-1111"});
  QByteArray bytes(pdf.data(), static_cast<qsizetype>(pdf.size()));
  EXPECT_EQ(pdfPageCount(bytes), 1);
  QImage page = renderPdfPage(bytes, 0, 72);
  ASSERT_FALSE(page.isNull());
  EXPECT_NEAR(page.width(), 595, 1);
  EXPECT_NEAR(page.height(), 842, 1);
  EXPECT_TRUE(renderPdfPage(bytes, 1, 72).isNull());
  EXPECT_EQ(pdfPageCount("kein pdf"), 0);
}

}  // namespace
}  // namespace korvane::ui

// The design section: measures count once their edit ends and are clamped
// then; presets, reset and letterheads go through the page's working copy;
// the preview renders thirty lines over two VAT rates without touching the
// edited settings. Read back by pdftotext.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "ui/settings/layout_editor.h"
#include "ui/settings/settings.h"
#include "ui/tests/documents/doc_fixture.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;

// Runs the layout editor against a settings page model and a store, without a window. An edit goes
// from the editor into the model's working copy, which layout() reads back, while the store keeps
// its old values until a save. Files written into a folder per test serve as letterheads to
// choose, and rendered previews are stored there so that command line tools can read them.
// Messages to the user are checked through the notices of the base fixture.
class LayoutEditorTest : public testing::DocScreens {
 protected:
  void SetUp() override {
    // The base set-up runs first, as the lines below hand its context to both models.
    DocScreens::SetUp();
    settings.setStoreContext(context.get());
    editor.setSettingsModel(&settings);
    editor.setStoreContext(context.get());
    dir = testing::testOutDir("ui-layout-editor") /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
  }
  // A reference into the working copy, so it shows each later edit; copy the value to compare
  // before and after.
  const PdfLayout& layout() const { return settings.copy().layout; }
  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path p = dir / name;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is returned. Binary mode keeps pictures and PDFs unchanged.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  QUrl url(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

  SettingsModel settings;
  LayoutEditor editor;
  fs::path dir;
};

TEST_F(LayoutEditorTest, MeasuresAreClampedWhenTheEditEnds) {
  struct Case {
    const char* key;
    const char* typed;
    // A pointer to the member that belongs to key, so one loop can check different measures.
    double PdfLayout::*field;
    double stored;
  } cases[] = {
      {"marginTopMm", "30", &PdfLayout::marginTopMm, 30},
      {"marginTopMm", "3", &PdfLayout::marginTopMm, 5},
      {"addressLeftMm", "-20", &PdfLayout::addressLeftMm, -15},
      {"tableFontSize", "9.5", &PdfLayout::tableFontSize, 9.5},
  };
  for (const Case& c : cases) {
    // Out of range values move to the nearest limit instead of being refused: 3 is stored as 5 and
    // -20 as -15, while 9.5 stays.
    editor.setMeasure(c.key, c.typed);
    EXPECT_DOUBLE_EQ(layout().*c.field, c.stored) << c.key << " " << c.typed;
  }
  // No number: nothing changes.
  editor.setMeasure("marginTopMm", "");
  // 5 is what the clamped "3" in the table left behind; the empty text neither clears it nor
  // brings back the default.
  EXPECT_DOUBLE_EQ(layout().marginTopMm, 5);
  EXPECT_EQ(editor.layout()["marginTopMm"].toString(), "5");
  EXPECT_TRUE(settings.dirty());
  // The store is untouched until the page saves.
  EXPECT_EQ(store().company().layout, PdfLayout{});
}

TEST_F(LayoutEditorTest, ChoicesFlagsSwatchesPresetAndReset) {
  editor.setChoice("taxColumn", "always");
  editor.setChoice("footer", "compact");
  editor.setChoice("footer", "unbekannt");
  editor.setFlag("foldMarks", true);
  editor.setAccent("#8b1f1f");
  EXPECT_EQ(layout().taxColumn, TaxColumn::always);
  // The unknown name "unbekannt" was ignored, so the choice made before it still stands.
  EXPECT_EQ(layout().footer, FooterStyle::compact);
  EXPECT_TRUE(layout().foldMarks);
  // The six digits typed gain a full alpha byte in front; the text form read back leaves it out
  // again.
  EXPECT_EQ(layout().accentColor, 0xFF8B1F1Fu);
  EXPECT_EQ(editor.layout()["accentColor"].toString(), "#8b1f1f");
  EXPECT_EQ(editor.options("style").size(), 2);

  // A letterhead survives the classic preset but not the reset.
  QImage page(210, 297, QImage::Format_RGB32);
  page.fill(Qt::white);
  QByteArray png;
  {
    // The inner block ends the buffer's life before png is used.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
  }
  editor.chooseLetterhead(url(file("briefpapier.png", png.toStdString())));
  ASSERT_TRUE(editor.hasLetterhead());
  // The picture is kept byte for byte, not encoded anew.
  EXPECT_EQ(editor.letterheadBytes(), png);
  editor.classicPreset();
  EXPECT_EQ(layout().style, PdfStyle::classic);
  EXPECT_TRUE(layout().letterhead.has_value());
  // The preset changes the style but leaves the fold marks set above.
  EXPECT_TRUE(layout().foldMarks);
  editor.reset();
  // Compared with the clamped defaults, because that is the form in which a reset stores them.
  EXPECT_EQ(layout(), PdfLayout{}.clamped());
}

TEST_F(LayoutEditorTest, LetterheadFromPdfOrPictureRefusesTheRest) {
  // A one-page PDF made by the renderer itself.
  editor.chooseLetterhead(
      url(file("brief.pdf", previewLayout(store().company(), LocalDateTime::now()))));
  ASSERT_TRUE(editor.hasLetterhead());
  EXPECT_EQ(notices->last(), "Erste Seite des PDFs als Briefpapier übernommen (300 dpi).");
  // A copy by value; a reference would follow the working copy and compare equal to itself.
  const PdfLayout before = layout();
  struct Case {
    const char* name;
    std::string bytes;
    const char* notice;
  } cases[] = {
      {"kaputt.pdf", "%PDF-1.7 nichts weiter",
       "Das PDF ließ sich nicht lesen. Bitte ein anderes PDF oder ein Bild wählen."},
      {"text.png", "kein Bild", "Briefpapier: nur PDF, PNG oder JPG."},
      {"notiz.PDF", "nur ein Text", "Briefpapier: Die Datei ist kein PDF."},
  };
  // The cases fail at different depths: a PDF header with nothing readable behind it, a picture
  // name without a picture, and a PDF name without the header. The ending counts in capitals too,
  // as "notiz.PDF" gets the PDF message.
  for (const Case& c : cases) {
    editor.chooseLetterhead(url(file(c.name, c.bytes)));
    EXPECT_EQ(notices->last(), c.notice) << c.name;
    EXPECT_TRUE(notices->lastIsError()) << c.name;
    // A refused file leaves the letterhead chosen earlier in place.
    EXPECT_EQ(layout(), before) << c.name;
  }
  editor.chooseLetterhead(url(dir / "fehlt.png"));
  EXPECT_EQ(notices->last(), "Briefpapier: Die Datei lässt sich nicht lesen.");
  // An empty address changes nothing.
  editor.chooseLetterhead(QUrl());
  EXPECT_EQ(layout(), before);
  editor.clearLetterhead();
  EXPECT_FALSE(editor.hasLetterhead());
}

TEST_F(LayoutEditorTest, PreviewRendersTheSampleOverAJsonCopy) {
  const SalesDoc sample = layoutSampleInvoice(LocalDateTime::now());
  ASSERT_EQ(sample.lines.size(), 30u);
  EXPECT_EQ(sample.lines[0].oz, "01.0001");
  // Numbers start at 1 and the index at 0, so index 29 is 01.0030. The last line has the reduced
  // rate, which puts both rates into the totals.
  EXPECT_EQ(sample.lines[29].oz, "01.0030");
  EXPECT_EQ(sample.lines[29].taxKey, TaxKey::reduced7);

  CompanySettings unnamed = store().company();
  // Without a firm name the preview must still show "Muster GmbH", and the check after rendering
  // proves that the caller's settings stay unnamed.
  unnamed.name.clear();
  const fs::path pdf = file("vorschau.pdf", previewLayout(unnamed, LocalDateTime::now()));
  EXPECT_TRUE(unnamed.name.empty());
  const std::string text =
      testing::runTool("pdftotext " + testing::shellQuote(pdf.string()) + " -").output;
  for (const char* expected : {"Muster GmbH", "VORSCHAU", "Beispielposition 1",
                               "Beispielposition 30", "Stadt Musterstadt", "7 %", "19 %"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  const std::string info = testing::runTool("pdfinfo " + testing::shellQuote(pdf.string())).output;
  // npos is the wanted result: thirty lines must not fit on a single page.
  EXPECT_EQ(info.find("Pages:          1\n"), std::string::npos) << info;

  // The job renders the working copy as it was when asked.
  editor.setMeasure("marginLeftMm", "40");
  std::unique_ptr<PdfJob> job(editor.preview());
  ASSERT_NE(job, nullptr);
  // Detached from any parent, so that the unique_ptr is the only owner.
  job->setParent(nullptr);
  editor.setMeasure("marginLeftMm", "25");
  // The edit made after asking must not keep the job from delivering a PDF.
  EXPECT_FALSE(job->runNow().empty());
}

}  // namespace
}  // namespace korvane::ui

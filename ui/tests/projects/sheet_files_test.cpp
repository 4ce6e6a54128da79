// The photos and plans of a measurement sheet through their model.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include "core/tests/support/event_loop.h"
#include "core/tests/support/full_disk.h"
#include "ui/projects/measurement_ui_photos.h"
#include "ui/tests/projects/project_fixture.h"

namespace korvane::ui {
namespace {

// Checks how photos and plans get from files on disk into a measurement sheet. The fixture creates
// a project with an unreleased sheet, completes a page model for it and hangs the file model on
// that page. Tests write files into a temporary folder, wait for the asynchronous adding to return
// its count, and compare count, notice and stored sheet. A refused file does not stop the others
// of its batch, and the reasons arrive together in one notice. The naming helpers are tested
// first, without a store.
TEST(SheetFileNames, PhotoNamesAndPlanRows) {
  EXPECT_EQ(jpegName("Scan"), "Scan.jpg");
  // Only the last suffix is replaced, so dots inside the name survive.
  EXPECT_EQ(jpegName("Achse.2.final.png"), "Achse.2.final.jpg");
  EXPECT_TRUE(isPdfName("Plan.PDF"));
  EXPECT_FALSE(isPdfName("Plan.jpg"));
  SheetPlan pdf{.name = "Grundriss.pdf", .page = 1};
  EXPECT_EQ(planSubtitle(pdf), "Seite 1 · 0 Markierungen");
  pdf.marks.push_back(PlanMark{.oz = "01.0010"});
  EXPECT_EQ(planSubtitle(pdf), "Seite 1 · 1 Markierung · OZ 01.0010");
  pdf.marks.push_back(PlanMark{.oz = "02.0010"});
  pdf.marks.push_back(PlanMark{});
  pdf.marks.push_back(PlanMark{.oz = "01.0010"});
  // All four marks count, but two OZ are named: the mark without one adds nothing, and the second
  // 01.0010 is not repeated.
  EXPECT_EQ(planSubtitle(pdf), "Seite 1 · 4 Markierungen · OZ 01.0010, 02.0010");
  // The page number belongs to PDFs, so a picture shows none even though its page is 1.
  EXPECT_EQ(planSubtitle(SheetPlan{.name = "Foto.jpg", .page = 1}), "0 Markierungen");
}

class SheetFiles : public testing::ProjectScreens {
 protected:
  void SetUp() override {
    // The base goes first, since project() and the context used below come from it.
    testing::ProjectScreens::SetUp();
    ASSERT_TRUE(dir.isValid());
    projectId = project().id;
    sheetId = sheet(projectId, "AB-001", false);
    page = std::make_unique<SheetPageModel>();
    page->classBegin();
    page->setStoreContext(context.get());
    page->setProjectId(QString::fromStdString(projectId));
    page->setSheetId(QString::fromStdString(sheetId));
    page->componentComplete();
    // The file model gets its project and sheet through the page model, so it is attached once
    // that page is complete.
    files.setSheetPage(page.get());
  }
  QString png(const QString& name, int w = 60, int h = 40) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(name);
    // The format is named because Qt would otherwise take it from the suffix, and names such as
    // "Scan" have none.
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }
  QString bytesFile(const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // The file is closed when f goes out of scope, so the bytes are on disk before the caller uses
    // the path.
    return f.fileName();
  }
  template <class Task>
  int await(Task task) {
    // Counts start at 0, so -1 can stand for "not finished" and a batch that adds nothing still
    // ends the wait.
    int result = -1;
    // The lambda captures nothing, because the closure is a temporary that is gone once the
    // coroutine suspends. The task is moved in as a parameter and so lives in the coroutine's own
    // frame.
    [](Task t, int& out) -> QCoro::Task<> { out = co_await t; }(std::move(task), result);
    // The workers' results come through the event loop.
    testing::runLoopUntil([&] { return result >= 0; }, 30000);
    EXPECT_GE(result, 0);
    return result;
  }
  const MeasurementSheet& stored() { return *store().project(projectId)->sheetOf(sheetId); }

  QTemporaryDir dir;
  std::string projectId, sheetId;
  std::unique_ptr<SheetPageModel> page;
  // Declared after page and therefore destroyed before it, so the page model outlives the file
  // model that refers to it.
  SheetFilesModel files;
};

TEST_F(SheetFiles, PhotosAddedReorderedDescribedAndRemoved) {
  EXPECT_EQ(files.photosTitle(), "Fotos");
  const QString broken = bytesFile("kaputt.png", "kein Bild");
  const QString empty = bytesFile("leer.jpg", "");
  EXPECT_EQ(await(files.addPhotoFiles({png("Achse 1.png"), broken, png("Scan"), empty})), 2);
  // One notice that tells both: the count does not hide a refusal.
  ASSERT_EQ(notices->list.size(), 1u);
  EXPECT_EQ(notices->last(),
            "2 Fotos hinzugefügt. kaputt.png ist kein lesbares Bild. leer.jpg ist kein lesbares "
            "Bild.");
  EXPECT_TRUE(notices->lastIsError());
  ASSERT_EQ(stored().photos.size(), 2u);
  // Pictures are stored under a JPEG name whatever the source was called.
  EXPECT_EQ(stored().photos[0].name, "Achse 1.jpg");
  EXPECT_EQ(stored().photos[1].name, "Scan.jpg");
  EXPECT_EQ(files.photosTitle(), "Fotos (2)");
  // The list is a snapshot, which is why it is fetched again after the photos have been moved and
  // described.
  QVariantList tiles = files.photos();
  EXPECT_EQ(tiles[0].toMap()["title"], "Foto 1");
  EXPECT_TRUE(tiles[0].toMap()["first"].toBool());
  EXPECT_TRUE(tiles[1].toMap()["last"].toBool());
  EXPECT_FALSE(files.fileBytes(tiles[0].toMap()["attachmentId"].toString()).isEmpty());

  // The first photo has no place before it, so the move is refused.
  EXPECT_FALSE(files.movePhoto(0, -1));
  ASSERT_TRUE(files.movePhoto(0, 1));
  EXPECT_EQ(stored().photos[0].name, "Scan.jpg");
  EXPECT_EQ(store().auditFor(projectId).back().action, "Aufmaßblatt AB-001 Fotos sortiert");

  // After the move, index 1 is Achse 1.jpg. The blanks around the caption are trimmed before it is
  // stored.
  ASSERT_TRUE(files.describePhoto(1, "  Schalung Achse 2 ", "01.0010"));
  EXPECT_EQ(stored().photos[1].caption, "Schalung Achse 2");
  EXPECT_EQ(stored().photos[1].oz, "01.0010");
  tiles = files.photos();
  EXPECT_EQ(tiles[1].toMap()["title"], "Schalung Achse 2");
  EXPECT_TRUE(tiles[1].toMap()["subtitle"].toString().endsWith(" · OZ 01.0010"));
  // The single photo's title keeps number and file name, while the tile shows the caption in their
  // place.
  EXPECT_EQ(files.photo(1)["title"], "Foto 2: Achse 1.jpg");

  ASSERT_TRUE(files.removePhoto(0));
  ASSERT_EQ(stored().photos.size(), 1u);
  EXPECT_EQ(files.photos()[0].toMap()["title"], "Schalung Achse 2");
  // Nothing chosen: nothing added, no notice.
  notices->list.clear();
  EXPECT_EQ(await(files.addPhotoFiles({})), 0);
  EXPECT_TRUE(notices->list.empty());
}

// The disk fills up while photos are added: the large one is refused, the
// ones before and after it are stored, and one notice tells both.
TEST_F(SheetFiles, APhotoTheDiskRefusesLeavesTheOthersStored) {
  // Noise, so that its JPEG takes some megabytes.
  QImage noise(1600, 1200, QImage::Format_RGB32);
  // The fixed seed gives the same noise, and so the same file size, on each run.
  QRandomGenerator random(7);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random.generate() | 0xFF000000u);
  const QString large = dir.filePath("Gross.png");
  ASSERT_TRUE(noise.save(large, "PNG"));
  const QString before = png("Vorher.png"), after = png("Nachher.png");
  int added = -1;
  {
    // The block ends the shortage before the repository is opened again below.
    testing::FullDisk full(repo->path(), 512 * 1024);
    added = await(files.addPhotoFiles({before, large, after}));
  }
  EXPECT_EQ(added, 2);
  ASSERT_EQ(notices->list.size(), 1u);
  // The notice says Gross.jpg and not Gross.png: the picture was already converted when writing it
  // failed.
  EXPECT_EQ(notices->last(),
            "2 Fotos hinzugefügt. Gross.jpg: Die Änderung konnte nicht in die Datenbankdatei "
            "geschrieben werden (Fehler des Datenträgers). Sie wurde nicht gespeichert.");
  EXPECT_TRUE(notices->lastIsError());
  // What the next start reads.
  repo->reopen(*context);
  ASSERT_EQ(stored().photos.size(), 2u);
  EXPECT_EQ(stored().photos[0].name, "Vorher.jpg");
  EXPECT_EQ(stored().photos[1].name, "Nachher.jpg");
  // An entry in the sheet is not enough; its bytes must have survived the reopening too.
  for (const SheetPhoto& p : stored().photos) EXPECT_TRUE(store().sheetFile(p.attachmentId));
}

TEST_F(SheetFiles, LargeFilesAreRefusedUnread) {
  // 25 MB are taken as a plan, one byte more is refused before reading.
  QByteArray pdf("%PDF-1.4\n");
  // The header's length is subtracted, so that header and blanks together come to exactly the
  // limit.
  pdf.append(QByteArray(static_cast<qsizetype>(kMaxSheetFileBytes) - pdf.size(), ' '));
  const QString exact = bytesFile("genau.pdf", pdf);
  pdf.append(' ');
  const QString over = bytesFile("zu-gross.pdf", pdf);
  // The oversized file comes first, to show that its refusal does not end the batch.
  EXPECT_EQ(await(files.addPlanFiles({over, exact})), 1);
  EXPECT_EQ(notices->list[0].first, "zu-gross.pdf ist größer als 25 MB.");
  ASSERT_EQ(stored().plans.size(), 1u);
  EXPECT_EQ(stored().plans[0].name, "genau.pdf");
  notices->list.clear();
  // The size is checked before the content: the same PDF offered as a photo gets the size message,
  // not the one about an unreadable picture.
  EXPECT_EQ(await(files.addPhotoFiles({over})), 0);
  EXPECT_EQ(notices->last(), "zu-gross.pdf ist größer als 25 MB.");
  EXPECT_TRUE(stored().photos.empty());
}

TEST_F(SheetFiles, PlansAddedAsPdfOrJpegAndRemoved) {
  const QString text = bytesFile("notiz.txt", "kein Plan");
  EXPECT_EQ(await(files.addPlanFiles({png("Grundriss.png", 300, 200), text})), 1);
  EXPECT_EQ(notices->last(), "notiz.txt ist weder PDF noch lesbares Bild.");
  ASSERT_EQ(stored().plans.size(), 1u);
  EXPECT_EQ(stored().plans[0].name, "Grundriss.jpg");
  // Copied before the removal, as the plan's entry is gone afterwards while the test still has to
  // ask for its bytes.
  const std::string added = stored().plans[0].attachmentId;
  const QVariantMap row = files.plans()[0].toMap();
  EXPECT_FALSE(row["pdf"].toBool());
  EXPECT_EQ(row["subtitle"], "0 Markierungen");
  EXPECT_EQ(files.plansTitle(), "Pläne und Markierungen (1)");
  EXPECT_EQ(files.removePlanQuestion(0)["message"], "Grundriss.jpg mit 0 Markierungen");
  ASSERT_TRUE(files.removePlan(0));
  EXPECT_TRUE(stored().plans.empty());
  // Removing the plan also removes its file from the store, so no orphan stays behind.
  EXPECT_TRUE(store().sheetFile(added) == std::nullopt);
}

TEST_F(SheetFiles, ALockedSheetTakesNoFile) {
  Project copy = *store().project(projectId);
  // Released through the store and not through the page, so the file model has to notice a change
  // it did not make.
  store().releaseSheet(copy, *copy.sheetOf(sheetId));
  EXPECT_FALSE(files.editable());
  // Each file is tried; the one refusal names them all.
  EXPECT_EQ(await(files.addPhotoFiles({png("a.png"), png("b.png")})), 0);
  ASSERT_EQ(notices->list.size(), 1u);
  // Files refused for the same reason share one sentence, under the names they have after
  // conversion.
  EXPECT_EQ(notices->last(), "a.jpg, b.jpg: Aufmaßblatt AB-001 ist freigegeben und gesperrt.");
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_TRUE(stored().photos.empty());
}

}  // namespace
}  // namespace korvane::ui

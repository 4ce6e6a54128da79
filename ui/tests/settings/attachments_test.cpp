// The attachments section: the 25 MiB limit read from the file system, the
// notices of a choice of files, the rows and the lock of a final document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ui/settings/attachments_ui.h"
#include "ui/tests/documents/doc_fixture.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;

class Attachments : public testing::DocScreens {
 protected:
  // The folder carries the name of the running test, so tests do not share files, and it is
  // removed first so that nothing from an earlier run is left in it.
  void SetUp() override {
    DocScreens::SetUp();
    dir = testing::testOutDir("ui-attachments") /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  // A file of that size; large ones are sparse, nothing is written.
  fs::path file(const std::string& name, std::uintmax_t size) {
    fs::path p = dir / name;
    // The unnamed stream closes at the end of this statement, so the byte is on disk before
    // resize_file sets the final length.
    std::ofstream(p, std::ios::binary) << (size ? "x" : "");
    fs::resize_file(p, size);
    return p;
  }
  fs::path dir;
};

TEST_F(Attachments, TheLimitIsReadBeforeTheFile) {
  // The limit itself is still accepted and one byte more gives an empty result, while a missing
  // file throws, so the caller can tell the two reasons apart.
  EXPECT_TRUE(readAttachmentFile(file("genau.pdf", kMaxAttachmentBytes)));
  EXPECT_FALSE(readAttachmentFile(file("zu-gross.pdf", kMaxAttachmentBytes + 1)));
  EXPECT_THROW(readAttachmentFile(dir / "fehlt.pdf"), std::runtime_error);
}

TEST_F(Attachments, AChoiceOfThreeWithOneTooLarge) {
  const std::string docId = draft().id;
  AttachmentsModel m;
  m.setStoreContext(context.get());
  m.setOwner("doc");
  m.setOwnerId(QString::fromStdString(docId));
  m.setTitle("Anhänge");
  EXPECT_TRUE(m.loaded());
  EXPECT_EQ(m.cardTitle(), "Anhänge");
  // The file in the middle is refused without stopping the one after it, and the return value
  // counts only what was stored.
  const int stored = m.attachPaths(
      {file("a.pdf", 1), file("gross.png", kMaxAttachmentBytes + 1), file("b.docx", 1025)});
  EXPECT_EQ(stored, 2);
  // One notice with the count and the reason: a second would hide the first.
  ASSERT_FALSE(notices->list.empty());
  // The flag is true although two files were stored; a choice without refusals gives false, as
  // further down.
  EXPECT_EQ(
      notices->list.back(),
      (std::pair<std::string, bool>{
          "2 Dateien angehängt. gross.png ist größer als 25 MB und wurde nicht angehängt.", true}));
  EXPECT_EQ(m.cardTitle(), "Anhänge (2)");
  ASSERT_EQ(m.list().size(), 2u);
  // Sizes are rounded up to whole KB: 1 byte shows as 1 KB, and 1025 bytes, one more than 1024, as
  // 2 KB.
  EXPECT_TRUE(attachmentSubtitle(m.list()[0]).ends_with(" · 1 KB"));
  EXPECT_TRUE(attachmentSubtitle(m.list()[1]).ends_with(" · 2 KB"));
  EXPECT_EQ(attachmentKind(m.list()[0]), "pdf");
  EXPECT_EQ(attachmentKind(m.list()[1]), "file");
  m.attachPaths({file("c.png", 10)});
  // The notice counts the files of this call, not the three now in the list.
  EXPECT_EQ(notices->list.back(), (std::pair<std::string, bool>{"1 Datei angehängt", false}));
  EXPECT_EQ(attachmentKind(m.list()[2]), "image");
  // Nothing stored: the reasons alone.
  EXPECT_EQ(m.attachPaths({file("riesig.zip", kMaxAttachmentBytes + 1), dir / "weg.pdf"}), 0);
  // The reasons follow the order of the choice, and the missing file ends up as text here instead
  // of an exception leaving attachPaths.
  EXPECT_EQ(notices->list.back(),
            (std::pair<std::string, bool>{"riesig.zip ist größer als 25 MB und wurde nicht "
                                          "angehängt. Die Datei weg.pdf kann nicht gelesen werden.",
                                          true}));
}

TEST_F(Attachments, AFinalDocumentKeepsItsAttachments) {
  SalesDoc d = draft();
  AttachmentsModel m;
  m.setStoreContext(context.get());
  m.setOwnerId(QString::fromStdString(d.id));
  m.attachPaths({file("aufmass.pdf", 100)});
  // Finalized behind the model's back, after the attachment was stored: the question below still
  // appears, and the refusal comes only once it is answered.
  store().finalizeDoc(d);
  m.remove(0);
  ASSERT_EQ(m.question().kind, "confirm");
  EXPECT_EQ(m.question().content["title"].toString(), "Anhang löschen?");
  // remove() has only asked so far; the answer has to carry the id of the open question.
  m.answer(m.question().id, true);
  EXPECT_EQ(notices->last(),
            "Anhänge an abgeschlossenen Belegen können nicht gelöscht werden (GoBD).");
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(m.list().size(), 1u);
  m.attachPaths({file("nachtrag.pdf", 100)});  // adding still works
  EXPECT_EQ(m.list().size(), 2u);
}

}  // namespace
}  // namespace korvane::ui

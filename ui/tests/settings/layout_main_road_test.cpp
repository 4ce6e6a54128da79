// The document design tried as a new user would on a fresh data folder
// (firm name still empty): "Belegdesign (Layout)" → the preview saved →
// "30" typed key by key into "Rand links" → the preview again → "Speichern".
// The two PDFs are read back by pdftotext: the lines moved right by 5 mm.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <filesystem>

#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "ui/tests/main_road.h"
#include "ui/tests/settings/preview_words.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Walks through the running app by clicks and typed text, from first start to saved settings. Each
// step waits for the screen it needs before touching it, as pages appear with a delay. A preview
// is saved before and after the margin changes, and comparing the two files shows whether an edit
// reaches the PDF before the page is saved.
class LayoutMainRoad : public testing::MainRoad {
 protected:
  void scrollTo(QObject* page, const char* name) {
    auto* flick = qobject_cast<QQuickItem*>(in(page, "pageFlick"));
    auto* item = qobject_cast<QQuickItem*>(in(page, name));
    ASSERT_TRUE(flick && item);
    auto* content = flick->property("contentItem").value<QQuickItem*>();
    // Mapped to the content item and not to the window, so the result does not depend on how far
    // the page is scrolled already.
    flick->setProperty("contentY", item->mapToItem(content, QPointF(0, 0)).y());
    settle();
  }
  void savePreview(QObject* settingsPage, const fs::path& file) {
    click(in(settingsPage, "layoutPreview"));
    // Right after the click top() may be null or still the old page, so the wait asks for a
    // visible save button. Rendering gets a longer limit.
    ASSERT_TRUE(waitFor(
        [&] {
          QObject* save = top() ? testing::findItem(top(), "pdfSave") : nullptr;
          return save && save->property("visible").toBool();
        },
        20000));
    click(in(top(), "pdfSave"));
    saveAs(top()->property("saveDialog").value<QObject*>(), file);
    // Goes back to the settings page, where the caller continues.
    QMetaObject::invokeMethod(shell(), "pop");
    settle();
  }
};

TEST_F(LayoutMainRoad, MarginMovesPreview) {
  shots = "layout";
  const fs::path out = testing::testOutDir("ui-layout");
  fs::create_directories(out);
  fs::create_directories(testing::testOutDir("screens/layout"));
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "setup");
  click(find("plain"));
  ASSERT_TRUE(opened(find("plainDialog")));
  find("plainCheck")->setProperty("checked", true);
  click(find("plainConfirm"));
  ASSERT_TRUE(waitFor([&] { return screen() == "main" && shell() != nullptr; }));
  Store& store = *startup()->storeContext()->store();
  // Makes sure that both previews run with the firm name still empty.
  ASSERT_TRUE(store.company().name.empty());

  click(find("dock:Einstellungen"));
  QObject* page = nullptr;
  ASSERT_TRUE(waitFor([&] {
    page = shell()->property("destinationPage").value<QObject*>();
    return page && page->property("title").toString() == "Einstellungen";
  }));
  ASSERT_TRUE(waitFor([&] { return testing::findItem(page, "layoutEditor") != nullptr; }));
  scrollTo(page, "layoutEditor");
  shot("belegdesign");

  const fs::path before = out / "vorschau-vorher.pdf";
  savePreview(page, before);

  // "30" key by key: the field keeps "3" while it has the focus.
  QObject* field = in(page, "layout:marginLeftMm");
  auto* input = qobject_cast<QQuickItem*>(testing::findItem(field, "decimalInput"));
  ASSERT_NE(input, nullptr);
  input->forceActiveFocus();
  settle();
  for (const char* typed : {"3", "30"}) {
    input->setProperty("text", QString(typed));
    // Setting text from code does not emit textEdited as a key press would, so the signal is
    // raised by hand.
    QMetaObject::invokeMethod(input, "textEdited");
    settle(30);
    EXPECT_EQ(input->property("text").toString(), typed);
  }
  // Ends the edit, which is when the measure is taken over; until then the second preview would
  // show the old margin.
  QMetaObject::invokeMethod(input, "editingFinished");
  settle();
  EXPECT_EQ(input->property("text").toString(), "30");
  shot("rand-links-30");

  const fs::path after = out / "vorschau-nachher.pdf";
  savePreview(page, after);

  click(in(page, "settingsSave"));
  ASSERT_TRUE(waitFor([&] { return store.company().layout.marginLeftMm == 30; }));
  shot("gespeichert");
  // Overwrites the copy of an earlier run, which would otherwise make this call throw.
  fs::copy_file(databaseLocation(), out / "korvane.db", fs::copy_options::overwrite_existing);

  const double left0 = testing::firstLineLeft(before);
  const double left1 = testing::firstLineLeft(after);
  ASSERT_GT(left0, 0);
  // PDF positions are in points, 72 to the inch of 25.4 mm, so 5 mm are about 14.17 points.
  EXPECT_NEAR(left1 - left0, 5 * 72 / 25.4, 0.5);
  closeApp();
}

}  // namespace
}  // namespace korvane

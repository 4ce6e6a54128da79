/*
 * Starts the real application window on a temporary data folder and operates it through QML
 * properties, signals and invokable functions. Each test creates the database first, then starts
 * the app and takes the shell, its model or the page stack from the window's properties. Opening,
 * closing and page changes are animated, so the tests wait for a state such as "opened" or "busy"
 * before they go on. They cover the walk through the destinations with search and narrow layout,
 * the dock's overflow menu, pages and PDF previews on the stack, and the dock's height.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "core/src/sync/db_crypt.h"
#include "data/src/db_location.h"
#include "ui/settings/recovery.h"
#include "ui/shell/search.h"
#include "ui/shell/shell.h"
#include "ui/tests/temp_app_folder.h"

namespace {

using korvane::testing::TempAppFolder;

// Adds nothing to the fixture; it gives the tests here a suite name of their own.
class Shell : public TempAppFolder {};

// The window loads offscreen on a temporary data folder, every destination
// opens, and the engine prints no warning (checked when the test ends).
TEST_F(Shell, WalksEveryDestinationWithoutWarnings) {
  // Must come before startApp(), so that the app finds a database and its store is there to be
  // filled.
  korvane::setupAppDatabase(std::nullopt, keys);
  ASSERT_NE(startApp(), nullptr);
  auto* shell = window->property("shell").value<QObject*>();
  ASSERT_NE(shell, nullptr);
  auto* model = shell->property("model").value<korvane::ui::ShellModel*>();
  ASSERT_NE(model, nullptr);
  // A contact and a task, so that the overview and the search show rows.
  korvane::Store& store = *startup()->storeContext()->store();
  korvane::ContactRecord contact;
  contact.number = "10001";
  contact.name = "Bauherr Meier";
  contact.city = "Köln";
  store.saveContact(contact);
  korvane::ManualTask task;
  task.title = "Aufmaß nachreichen";
  task.due = korvane::LocalDateTime(korvane::Date{2026, 4, 30});
  store.saveTask(task);

  // Each destination opens a page of its own: nothing of the one before,
  // not even its scroll position, carries over.
  QObject* before = nullptr;
  // Goes through all 15 destinations in one window, since the checks compare each page with the
  // one shown before it.
  for (int i : korvane::ui::visibleDestinations(korvane::Role::owner)) {
    model->navigate(i);
    saveScreen("dest-" + std::to_string(i) + ".png");
    EXPECT_EQ(model->title(), model->labelOf(i));
    auto* page = shell->property("destinationPage").value<QObject*>();
    ASSERT_NE(page, nullptr);
    // A different object each time: navigating has to build a new page, not refill the old one.
    EXPECT_NE(page, before);
    EXPECT_EQ(page->property("destination").toInt(), i);
    EXPECT_EQ(page->property("title").toString(), model->labelOf(i));
    // The tile grid belongs to destination 0 alone and the appearance section to the settings.
    // Testing for presence and absence alike catches a page shown under the wrong number.
    EXPECT_EQ(page->findChild<QObject*>("tileGrid") != nullptr, i == 0);
    EXPECT_EQ(page->findChild<QObject*>("appearanceSection") != nullptr,
              i == korvane::ui::kSettingsIndex);
    QObject* flick = page->findChild<QObject*>("pageFlick");
    ASSERT_NE(flick, nullptr);
    EXPECT_EQ(flick->property("contentY").toDouble(), 0.0);
    // Leaves this page scrolled, so that the zero expected in the next round means something:
    // destination 0 is left at 40 and destination 1 must still start at 0.
    flick->setProperty("contentY", 40.0);
    before = page;
  }

  QMetaObject::invokeMethod(shell, "openSearch");
  auto* search = shell->property("searchModel").value<korvane::ui::SearchModel*>();
  ASSERT_NE(search, nullptr);
  QObject* field = find("searchField");
  ASSERT_NE(field, nullptr);
  // Setting the text stands in for typing. The hits are read in the next line without a wait, so
  // the text has to reach the model at once. "meier" matches the name and "köln" the city of the
  // same contact.
  field->setProperty("text", "  MEIER köln");
  ASSERT_EQ(search->hits().size(), 1);
  EXPECT_EQ(search->hits()[0].toMap()["title"].toString(), "10001 Bauherr Meier");
  saveScreen("search.png");
  QObject* dialog = find("searchDialog");
  ASSERT_NE(dialog, nullptr);
  // Enter opens the first hit: a contact opens in the contact editor.
  const int shownBefore = model->index();
  // Emits the signal the field sends on Enter. The dialog has to go first and the editor follows,
  // each after its own transition.
  QMetaObject::invokeMethod(field, "accepted");
  EXPECT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));
  QObject* editor = find("shellContactDialog");
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(waitFor([&] { return editor->property("opened").toBool(); }));
  EXPECT_EQ(editor->property("title").toString(), "Kontakt 10001");
  // The editor opens over the current page; the shell does not move to the contacts for it.
  EXPECT_EQ(model->index(), shownBefore);
  saveScreen("search-contact-editor.png");
  QMetaObject::invokeMethod(editor, "close");
  // Waits until the editor is really gone, so that it does not lie over the search opened next.
  EXPECT_TRUE(waitFor([&] { return !editor->property("visible").toBool(); }));

  QMetaObject::invokeMethod(shell, "openSearch");  // a new search starts empty
  EXPECT_EQ(field->property("text").toString(), "");
  EXPECT_TRUE(search->hits().isEmpty());
  field->setProperty("text", "nichts-da");
  QMetaObject::invokeMethod(field, "accepted");  // no hit: the dialog stays
  EXPECT_TRUE(dialog->property("visible").toBool());
  QMetaObject::invokeMethod(dialog, "close");
  EXPECT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));

  window->resize(800, 720);  // narrow: drawer and floating dock
  saveScreen("narrow.png");
  // Asked for anew after the resize instead of reusing the pointer from the loop.
  auto* shown = shell->property("destinationPage").value<QObject*>();
  ASSERT_NE(shown, nullptr);
  QObject* menu = shown->findChild<QObject*>("menuButton");
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->property("visible").toBool());
  QMetaObject::invokeMethod(menu, "clicked");  // finds the drawer by itself
  QObject* drawer = find("drawer");
  ASSERT_NE(drawer, nullptr);
  EXPECT_TRUE(waitFor([&] { return drawer->property("opened").toBool(); }));
  saveScreen("narrow-drawer.png");
  EXPECT_EQ(window->title().toStdString(), "Korvane");
}

// The side dock's overflow rows show their destination's icon, the current
// one in the primary colour.
TEST_F(Shell, OverflowRowsShowTheirIcons) {
  korvane::setupAppDatabase(std::nullopt, keys);
  ASSERT_NE(startApp(), nullptr);
  auto* shell = window->property("shell").value<QObject*>();
  ASSERT_NE(shell, nullptr);
  auto* model = shell->property("model").value<korvane::ui::ShellModel*>();
  // The last destination is sure to be in the overflow when not all fit, so the "more" button
  // itself has to appear selected.
  model->navigate(14);  // "Mitarbeiter", last of the list
  QObject* more = find("dockMore");
  ASSERT_NE(more, nullptr);
  ASSERT_TRUE(more->property("visible").toBool());
  EXPECT_TRUE(more->property("selected").toBool());
  QMetaObject::invokeMethod(more, "clicked");
  QObject* menu = find("overflowMenu");
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(waitFor([&] { return menu->property("opened").toBool(); }));
  saveScreen("dock-overflow.png");
  QList<QObject*> icons;
  for (int i = 0; i < menu->property("count").toInt(); ++i) {
    QQuickItem* row = nullptr;
    // The rows are fetched by index through the menu's own itemAt(). Each must exist and contain
    // an icon, otherwise the colour checks below would run on null pointers.
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
    ASSERT_NE(row, nullptr);
    icons << row->findChild<QObject*>("overflowIcon");
    ASSERT_NE(icons.back(), nullptr);
  }
  ASSERT_FALSE(icons.isEmpty());
  QColor primary = find("theme")->property("primary").value<QColor>();
  int current = 0;
  for (QObject* icon : icons) {
    EXPECT_EQ(icon->property("size").toInt(), 20);
    // The icon's name identifies the current row, as the rows are not matched to destination
    // numbers here.
    bool isCurrent = icon->property("name").toString() == model->iconOf(14);
    current += isCurrent;
    // Compares two truth values, so it fails both when the current icon lacks the primary colour
    // and when another icon has it.
    EXPECT_EQ(icon->property("color").value<QColor>() == primary, isCurrent);
  }
  // Without this count the loop would also pass if no row belonged to the current destination and
  // none were coloured.
  EXPECT_EQ(current, 1);
}

// Full pages go on the shell's stack over the main window and report when
// they are closed; the PDF preview prints and saves.
TEST_F(Shell, PagesOverTheMainWindowAndThePdfPreview) {
  korvane::setupAppDatabase(std::nullopt, keys);
  ASSERT_NE(startApp(), nullptr);
  auto* shell = window->property("shell").value<QObject*>();
  ASSERT_NE(shell, nullptr);
  auto* stack = window->property("navigator").value<QObject*>();
  ASSERT_NE(stack, nullptr);
  // The item on top of the stack, here the main window's own page. It is kept to check later that
  // closing a page leads back to it.
  QQuickItem* home = korvane::ui::navigatorContext(window);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(stack->property("depth").toInt(), 1);

  QJSEngine* js = qmlEngine(shell);
  QObject closedMark;
  // The object lives on this function's stack. Wrapped for JavaScript without this, it could be
  // claimed by the garbage collector, which would then delete it.
  QQmlEngine::setObjectOwnership(&closedMark, QQmlEngine::CppOwnership);
  // The outer function binds the mark and returns the callback. Each call appends one "x" to the
  // object name, so its length counts the closings: "x" after one, "xx" after two.
  QJSValue onClosed = js->evaluate(
                            "(function(mark) { return function() {"
                            " mark.objectName = mark.objectName + 'x'; }; })")
                          .call({js->newQObject(&closedMark)});
  ASSERT_TRUE(onClosed.isCallable());
  // True while the stack's transition runs; depth and top page are checked once it is over.
  auto busy = [&] { return stack->property("busy").toBool(); };

  QVariant pushed;
  QVariantMap properties{{"title", "Projekt 2026-004"}};
  // Functions written in QML take and return QVariant, so each argument is wrapped as one and the
  // new page comes back in `pushed`.
  QMetaObject::invokeMethod(shell, "push", Q_RETURN_ARG(QVariant, pushed),
                            Q_ARG(QVariant, "qrc:/Korvane/Shell/DestinationPage.qml"),
                            Q_ARG(QVariant, properties),
                            Q_ARG(QVariant, QVariant::fromValue(onClosed)));
  auto* page = pushed.value<QQuickItem*>();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(waitFor([&] { return !busy(); }));
  EXPECT_EQ(stack->property("depth").toInt(), 2);
  EXPECT_EQ(korvane::ui::navigatorContext(window), page);
  EXPECT_EQ(page->property("title").toString(), "Projekt 2026-004");
  saveScreen("stack-page.png");
  QMetaObject::invokeMethod(shell, "pop");
  EXPECT_TRUE(waitFor([&] { return !busy(); }));
  EXPECT_EQ(stack->property("depth").toInt(), 1);
  EXPECT_EQ(korvane::ui::navigatorContext(window), home);
  // The callback passed to push has run exactly once by the end of the transition.
  EXPECT_EQ(closedMark.objectName(), "x");
  QMetaObject::invokeMethod(shell, "pop");  // the main window stays
  EXPECT_EQ(stack->property("depth").toInt(), 1);

  // A build that fails says so instead of turning for ever.
  QVariant failing;
  QMetaObject::invokeMethod(
      shell, "showPdf", Q_RETURN_ARG(QVariant, failing), Q_ARG(QVariant, "Rechnung"),
      Q_ARG(QVariant, QVariant::fromValue(
                          js->evaluate("(function() { throw new Error('Schrift fehlt'); })"))),
      Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()));
  auto* failed = failing.value<QObject*>();
  ASSERT_NE(failed, nullptr);
  // Checked without waiting: the exception thrown by the build function is already caught and
  // turned into text when showPdf returns. The message holds the error's own text, without the
  // type in front.
  EXPECT_EQ(failed->property("error").toString(),
            "Das PDF konnte nicht erstellt werden: Schrift fehlt");
  EXPECT_TRUE(waitFor([&] { return !busy(); }));
  QMetaObject::invokeMethod(failed, "done");
  // Both conditions together, since the depth alone does not tell whether the transition has
  // ended.
  EXPECT_TRUE(waitFor([&] { return !busy() && stack->property("depth").toInt() == 1; }));

  // A recovery sheet serves as a ready PDF. Its content is not compared with the invoice title
  // used below; the preview just needs real bytes to show.
  std::string pdf = korvane::ui::recoverySheetPdf(
      {.code = korvane::recoveryCodeOf(korvane::Bytes(32, 5)), .firmName = "Holzbau Meier"});
  // The bytes come later, as from work that runs on.
  QJSValue later =
      js->evaluate(
            "(function(bytes) { return function(deliver) {"
            " Qt.callLater(() => deliver(bytes)); }; })")
          .call({js->toScriptValue(QByteArray(pdf.data(), static_cast<qsizetype>(pdf.size())))});
  // The build function gets a `deliver` callback and calls it from Qt.callLater, so showPdf
  // returns before there are bytes. This covers the late path, where the failing build above
  // covers the immediate one.
  ASSERT_TRUE(later.isCallable());
  QVariant shown;
  QMetaObject::invokeMethod(
      shell, "showPdf", Q_RETURN_ARG(QVariant, shown), Q_ARG(QVariant, "Rechnung RE-7"),
      Q_ARG(QVariant, QVariant::fromValue(later)), Q_ARG(QVariant, QVariant()),
      Q_ARG(QVariant, QVariant::fromValue(onClosed)));
  auto* preview = shown.value<QObject*>();
  ASSERT_NE(preview, nullptr);
  // Waits for the transition and for the delivered bytes, as either may finish first.
  EXPECT_TRUE(waitFor([&] { return !busy() && !preview->property("pdf").isNull(); }));
  EXPECT_EQ(korvane::ui::navigatorContext(window), preview);
  // The file name is the title with ".pdf" added, and the save dialog below has to propose the
  // same name.
  EXPECT_EQ(preview->property("documentName").toString(), "Rechnung RE-7.pdf");
  EXPECT_EQ(preview->property("error").toString(), "");
  saveScreen("stack-pdf.png");
  QObject* save = preview->findChild<QObject*>("pdfSave");
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->property("visible").toBool());
  auto* dialog = preview->property("saveDialog").value<QObject*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->property("title").toString(), "Speichern unter");
  EXPECT_EQ(dialog->property("fileName").toString(), "Rechnung RE-7.pdf");
  QMetaObject::invokeMethod(save, "clicked");
  EXPECT_TRUE(waitFor([&] { return dialog->property("visible").toBool(); }));
  // Rejecting ends the dialog without choosing a target, so no file is written, and the preview
  // has to stay on the stack.
  QMetaObject::invokeMethod(dialog, "reject");
  EXPECT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));
  EXPECT_EQ(closedMark.objectName(), "x");     // still open
  QMetaObject::invokeMethod(preview, "done");  // the back arrow
  EXPECT_TRUE(waitFor([&] { return !busy() && stack->property("depth").toInt() == 1; }));
  // The second "x" comes from this preview. The failed one was opened without a callback and so
  // left no mark.
  EXPECT_EQ(closedMark.objectName(), "xx");
}

}  // namespace

namespace {

// The side dock's background reaches from the top to the bottom of the window
// at every height, also after a page over the main window was closed.
TEST_F(Shell, SideDockFillsTheWindowsHeight) {
  korvane::setupAppDatabase(std::nullopt, keys);
  ASSERT_NE(startApp(), nullptr);
  auto* shell = window->property("shell").value<QObject*>();
  auto* stack = window->property("navigator").value<QObject*>();
  ASSERT_NE(shell, nullptr);
  auto* dock = window->findChild<QQuickItem*>("sideDock");
  ASSERT_NE(dock, nullptr);
  auto busy = [&] { return stack->property("busy").toBool(); };
  // A low, a normal and a tall window, all wide enough for the side dock; the narrow layout has a
  // drawer instead.
  for (int height : {320, 720, 1300}) {
    window->resize(1280, height);
    saveScreen("dock-height-" + std::to_string(height) + ".png");
    // Mapped to the scene, the dock must start at (0, 0) and be as tall as the window. The width
    // is compared with itself, so it is position and height that are tested.
    EXPECT_EQ(dock->mapRectToScene(QRectF(0, 0, dock->width(), dock->height())),
              QRectF(0, 0, dock->width(), height));
  }
  QVariant pushed;
  const QVariantMap properties{{"title", "Projekt"}};
  QMetaObject::invokeMethod(shell, "push", Q_RETURN_ARG(QVariant, pushed),
                            Q_ARG(QVariant, "qrc:/Korvane/Shell/DestinationPage.qml"),
                            Q_ARG(QVariant, properties), Q_ARG(QVariant, QVariant()));
  ASSERT_TRUE(waitFor([&] { return !busy(); }));
  // Resized while the pushed page covers the main window. The order matters: the hidden dock has
  // to follow the new height and be 900 high when it shows again, not keep the 1300 of the last
  // round.
  window->resize(1280, 900);
  QMetaObject::invokeMethod(shell, "pop");
  ASSERT_TRUE(waitFor([&] { return !busy(); }));
  EXPECT_EQ(dock->height(), 900);
}

}  // namespace

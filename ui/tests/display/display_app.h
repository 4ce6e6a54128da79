#pragma once

// The program on a real (virtual) display, driven only as a user drives it.
//
// A display test starts the program as the host does (`startProgram`) on a
// fresh HOME and data folder, finds what it needs by objectName (`item`,
// `waitItem`), clicks at the item's place in the window, types into whatever
// holds the keyboard focus and presses keys. It judges from outside: the
// files the program wrote, the database file (`database`) and the window's
// picture (`shot`, a PNG per step under testout/display/<suite>/). No view
// model is called, no dialog is answered behind the user's back and no
// setting is written by the test.
//
// A main road of a screen: one TEST_F on `DisplayTest` in a file of its own
// in this folder, starting with `startProgram()` and `firstStart()`.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <QByteArray>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>

struct xcb_connection_t;

namespace korvane::testing {

class DisplayTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // ---- The program ----
  // Starts it as the host does, window of 1280 × 720 at (10, 10), and waits
  // until the window is shown and has the keyboard focus.
  QQuickWindow* startProgram();
  // The first start on the fresh data folder, up to the main window: on a
  // device with a keyring through "Ohne Verschlüsselung".
  void firstStart();
  // "Einstellungen": a firm's data complete enough to finalise (name,
  // address, e-mail, tax number, VAT id, IBAN), saved. False where the
  // settings page has no firm data cards.
  bool enterFirm();
  // "Kasse" → "Kasse eröffnen" with 200,00 €: the open, empty cash book.
  void openCash();
  // "Bank" → "Importieren" with a statement of one payment of today (to a
  // builders' merchant unless told otherwise; negative: paid out), typed
  // into the open dialog: its row on the page.
  void importStatement(const std::string& counterparty = "Baustoffhandel Schmitz",
                       const std::string& purpose = "Rechnung 4711",
                       const std::string& amount = "-238,00");
  // "Kontakte": a customer of that name in Köln, saved.
  void newCustomer(const QString& name);
  // "Rechnungen": a new invoice to that customer with one position of that
  // net price at 19 %, finalised; the editor left. Gives its number (empty,
  // and a failure, when none came). Dated `monthsBack` months ago with the
  // date picker, it is overdue by now.
  std::string finalInvoice(const QString& customer, const QString& position, const QString& price,
                           int monthsBack = 0);
  // Closes the window through the window manager, as its title bar's close
  // and Alt+F4 do. Gives true once the window is gone.
  bool closeByWindowManager(int waitMs = 3000);
  // Ends the program as its process would end: window, start-up, repository.
  void endProgram();
  bool windowOpen() const;
  // The desktop's default mail program (what xdg-email opens): a small one
  // of the test that keeps each draft it is handed, with its attached files,
  // as a mail file 1.eml, 2.eml, … in the folder given back.
  std::filesystem::path mailProgram();
  // A window the window manager manages on this display, by its title (0:
  // none), and the window manager asked to close one.
  static unsigned topLevelWindow(const std::string& title);
  static void wmClose(unsigned window);
  // What a user does with a window's frame, through the window manager:
  // moved (the frame's corner to `corner`) with its content sized, maximised.
  static void wmMoveResize(unsigned window, QPoint corner, QSize content);
  static void wmMaximize(unsigned window);
  // Minimised as the title bar's button does it, and the window that has the
  // keyboard now (0: none), both as the window manager says.
  static void wmMinimize(unsigned window);
  static unsigned activeWindow();
  // The program itself (the host with the application library) in a process
  // of its own on this test's HOME; its output into `output`, or dropped. On
  // this test's display, or on the one named (":N").
  static pid_t startHost(const std::filesystem::path& output = {}, const std::string& display = {});
  // A window's frame on the desktop, title bar included, and the desktop's
  // available area (without panels), both as the window manager says.
  static QRect frameOf(unsigned window);
  // A window's own rectangle on the desktop, without its frame; on this
  // test's display or through another connection.
  static QRect contentOf(unsigned window, xcb_connection_t* connection = nullptr);
  // The process that shows a window, as it names itself (0: none).
  static pid_t processOf(unsigned window, xcb_connection_t* connection = nullptr);
  // On a display without a window manager (`VirtualDisplay::Bare`): the
  // shown window of that title (0: none), and a window asked to close as a
  // window manager asks on its close button.
  static unsigned bareWindow(xcb_connection_t* connection, const std::string& title);
  static void askToClose(xcb_connection_t* connection, unsigned window);
  static QRect workArea();
  // A port of this machine nobody listens on (0: none found): tests side by
  // side would meet on a fixed one.
  static int freePort();

  // ---- Finding ----
  // The shown item of this objectName, popups included; null when none is shown.
  QQuickItem* item(const QString& name) const;
  // Waits until the item is shown; a failure is reported, null given back.
  QQuickItem* waitItem(const QString& name, int ms = 30000);
  // Waits until the item is no longer shown.
  bool waitGone(const QString& name, int ms = 30000);
  // The open save dialog takes the name it offers (Enter); the file of that
  // extension in the documents folder, empty (and a failure) when none came.
  std::filesystem::path saveOffered(const std::string& extension);
  // The save dialog as it opens, with the focus in its name field, taken with
  // Enter; the file it wrote under the expected name.
  std::filesystem::path saveWithEnter(const std::string& expectedName, int ms = 30000);
  // The open dialog, shown with the focus in its name field, takes what is
  // typed there (a name, a path, several names in quotes) with Enter.
  void openWithEnter(const QString& typed);
  // Runs the event loop until the condition holds (false after `ms`).
  static bool waitFor(const std::function<bool()>& condition, int ms = 30000);
  // Runs the event loop for `ms`, so that animations end.
  static void settle(int ms = 250);
  // The objectName of the item holding the keyboard focus, or of the nearest
  // named item above it; empty when none.
  QString focusName() const;
  // Waits until that is the name: a dialog may hand its first field the
  // focus a turn of the loop after it opened.
  bool waitFocus(const QString& name, int ms = 30000);
  // The popup (dialog, menu, a drop-down's list) an item is shown in, or null.
  static QObject* popupOf(QQuickItem* item);
  // The item of that objectName inside another one, shown or not.
  static QQuickItem* itemIn(QQuickItem* scope, const QString& name);
  // Where an item stands in the window.
  static QRectF sceneRect(QQuickItem* item);
  // True where the whole item can be seen: inside the window and inside every
  // clipping item above it (a list or page scrolled, a dialog's area).
  bool inSight(QQuickItem* item) const;
  // The shown items of a class ("QQuickMenuItem"), popups included.
  QList<QQuickItem*> shownOf(const char* className) const;
  // A text property of a shown item ("text", "title", ...).
  QString textOf(const QString& name, const char* property = "text");

  // ---- Acting ----
  // Every shown item of that objectName, in the order of the visual tree.
  QList<QQuickItem*> shownNamed(const QString& name) const;
  // Scrolls the item's list or page with the mouse wheel until the item is
  // inside the window.
  void reveal(QQuickItem* item);
  // Turns the mouse wheel over the list until the item of that name is
  // shown (a list makes its rows only as they come into sight).
  QQuickItem* scrollTo(const QString& list, const QString& name);
  // A left click at the middle of the shown item (or at `at` inside it),
  // once no popup opens or closes and no page moves.
  void click(const QString& name);
  void click(QQuickItem* item, std::optional<QPointF> at = std::nullopt);
  void doubleClick(const QString& name);
  // Clicks the shown button whose text this is, as a user reads it.
  void clickText(const QString& text);
  void doubleClick(QQuickItem* item);
  // A double click at the item's middle as the window system makes it, by the
  // time between its clicks: the second press comes once `between` holds
  // (what the first click changed is laid out), within the double click's time.
  void doubleClickAcross(QQuickItem* item, const std::function<bool()>& between);
  // Presses the left button at `from` (window coordinates), moves in steps to
  // `to` and lets go there.
  void drag(QPointF from, QPointF to);
  // Turns the mouse wheel by `notches` (positive: away from the user) at a point.
  void wheel(QPointF at, int notches);
  // The text input inside a field (the field itself when it is one).
  static QQuickItem* inputOf(QQuickItem* field);
  // Clicks into the field, selects what it holds and types the text.
  void fill(const QString& name, const QString& text);
  // Keys go out once they reach the window as a user's would: it is active,
  // no popup (dialog, menu, drawer, a drop-down's list) is opening or closing
  // and no page is being pushed or popped, an open popup that takes the
  // keyboard holds it, and the focus stays where it is. So no test depends
  // on how fast the machine is.
  // Types the text into whatever holds the keyboard focus then.
  void type(const QString& text);
  // Types once the item of that objectName holds the focus (see `press`).
  void type(const QString& text, const QString& into);
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // Presses once the item of that objectName holds the focus: it or an item
  // inside it has the active focus, or, for an item in no popup while none
  // that takes the keyboard is open, an item it lies in (the window's content
  // after a dialog closed) or one on its page, so that its page's keys and
  // the window's shortcuts take it. For a key right after a dialog closed or
  // a page changed, where the key is meant for one item or page.
  void press(Qt::Key key, const QString& holder, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // The popups shown in the window, the topmost last.
  QList<QObject*> shownPopups() const;
  // True while a popup opens or closes or a page is pushed or popped.
  bool inTransition() const;
  // Opens the dock's destination by its label ("Kontakte", "Einstellungen").
  void go(const QString& destination);
  // Chooses the entry of an open menu by its text.
  void chooseMenuEntry(const QString& text);
  // Opens the drop-down of that objectName and clicks its entry by text.
  void choose(const QString& box, const QString& text);
  // A quick hand: a click and keys that reach the program back to back,
  // before it turns to its loop again, as the window system hands over what
  // queued up while the program was busy. `settle` lets it answer them.
  void clickAtOnce(QQuickItem* item);
  void pressAtOnce(Qt::Key key);
  void typeAtOnce(const QString& text);

  // ---- Judging ----
  // The window's picture, saved as testout/display/<suite>/<NN>-<name>.png.
  std::filesystem::path shot(const std::string& name);
  // The records of the database file as they lie on disk: store → key → value.
  using Records = std::map<std::string, std::map<std::string, nlohmann::ordered_json>>;
  Records database() const;
  std::filesystem::path databaseFile() const;
  // A measure of the document layout as the database holds it (none before
  // the settings were saved).
  std::optional<double> storedLayoutMeasure(const std::string& key) const;
  // What the program wrote to its error log this run.
  std::string errorLog() const;
  // The same without the watchdog's notes of a screen that did not react for
  // some seconds: under sanitizers on a machine whose every core is busy a
  // long step gets that slow without any fault of the program.
  std::string errorsBesidesStalls() const;
  // testout/display/<suite>/
  std::filesystem::path out() const { return out_; }

  std::filesystem::path home;       // the fresh HOME of this test
  std::filesystem::path documents;  // its documents folder, $HOME/Dokumente
  QQuickWindow* window = nullptr;

 private:
  // Waits until keys reach the window, or the holder where one is given
  // (see `press`); a failure names where the focus is instead.
  void untilKeysReach(QQuickItem* holder, const QString& what = {});
  bool keysReach(QQuickItem* holder) const;
  // Waits while a popup opens or closes or a page moves: a click, a drag or
  // the wheel then reaches what it is aimed at.
  void untilNothingMoves();
  void sendKey(Qt::Key key, Qt::KeyboardModifiers modifiers);
  void sendText(const QString& text);

  std::filesystem::path out_;
  int step_ = 0;
  std::map<std::string, std::optional<std::string>> savedEnv_;
};

// A picture as a phone stores it: a JPEG of the stored pixels with the EXIF
// orientation given (1 to 8) in an APP1 segment after the start marker.
QByteArray jpegWithOrientation(const QImage& stored, int orientation);

// A case of a table-driven display suite: its name and the fixture's member
// that walks it.
template <class Fixture>
struct NamedRun {
  const char* name;
  void (Fixture::*run)();
};
template <class Fixture>
void PrintTo(const NamedRun<Fixture>& c, std::ostream* out) {
  *out << c.name;
}

}  // namespace korvane::testing

// Readable texts in the test's messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

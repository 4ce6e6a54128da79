/*
 * Runs the program inside the test process on an X11 display and works it as a user would. SetUp
 * gives a test its own home folder, environment and error log, and TearDown takes them back. In
 * between, startProgram sets `window`, which the input and lookup helpers read and endProgram
 * clears again. Those helpers find items by object name in the shown scene, wait until it is still
 * and keys arrive, send the event and turn the loop. Results are read back from the database file,
 * the log and numbered pictures; a further group talks to the window manager over xcb.
 */
#include "ui/tests/display/display_app.h"

#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QBuffer>
#include <QDate>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QTcpServer>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/tests/support/event_loop.h"
#include "core/tests/support/full_disk.h"
#include "core/tests/support/jpeg_samples.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "data/src/credential_store.h"
#include "data/src/db_encryption.h"
#include "data/src/db_location.h"
#include "data/src/error_log.h"
#include "ui/startup/startup.h"
#include "ui/tests/qml_warnings.h"

namespace korvane::testing {

namespace fs = std::filesystem;

namespace {

// What the test takes over from the machine: a fresh desktop session each time.
constexpr const char* kSessionVars[] = {"HOME",           "XDG_DATA_HOME",  "XDG_CONFIG_HOME",
                                        "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
                                        "TMPDIR"};

// Holds the collector of QML warnings for the running test. It is filled at the end of SetUp and
// emptied in TearDown, so warnings are gathered per test and not across the whole process.
std::optional<QmlWarnings>& warnings() {
  static std::optional<QmlWarnings> w;
  return w;
}

// Walks the visual tree depth first, which also reaches items whose QObject parent lies elsewhere,
// such as a list's delegates. The check with contains matters because item() passes a list already
// filled by findChildren, and the same object would otherwise appear twice.
void collect(QObject* root, const QString& name, QList<QObject*>& out) {
  if (!root) return;
  if (root->objectName() == name && !out.contains(root)) out << root;
  if (auto* item = qobject_cast<QQuickItem*>(root))
    for (QQuickItem* child : item->childItems()) collect(child, name, out);
}

// Turns a found object into something that can be clicked. A hidden item gives null. A popup is no
// QQuickItem, so it is recognised by having an "opened" property, and its content item stands for
// it.
QQuickItem* shownItem(QObject* o) {
  if (auto* item = qobject_cast<QQuickItem*>(o)) return item->isVisible() ? item : nullptr;
  // A popup: its content while it is open.
  if (o->metaObject()->indexOfProperty("opened") >= 0 && o->property("opened").toBool())
    return o->property("contentItem").value<QQuickItem*>();
  return nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  // The 0 lets the server create the atom if no client has named it yet. The reply belongs to the
  // caller and is freed below; free also takes the null of a failed request, which then gives
  // XCB_ATOM_NONE.
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

}  // namespace

// The order matters: the environment is replaced before the error log's path is asked for, because
// the data folder has to be found under the new home and not under that of the person running the
// tests.
void DisplayTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string suite = info->test_suite_name();
  std::string name = info->name();
  // Parameterised tests carry a slash in their names, which would turn one folder name into nested
  // folders: "Sizes/Road" becomes "Sizes-Road".
  for (std::string* s : {&suite, &name})
    for (char& c : *s)
      if (c == '/') c = '-';
  // The process id keeps test processes that run side by side apart. A repeat within one process
  // gets the same path, which is why the folder is removed before it is made.
  home = fs::temp_directory_path() /
         ("korvane-display-" + suite + "-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / ".config");
  fs::create_directories(home / "run");
  // The runtime folder must belong to its user alone (0700); Qt complains about wider rights. The
  // call replaces the rights the folder was created with.
  fs::permissions(home / "run", fs::perms::owner_all);
  // Through Qt's lock: its own threads read the environment under it, and a
  // bare setenv beside them may free what they are reading.
  for (const char* var : kSessionVars) {
    const char* old = std::getenv(var);
    // An unset variable is kept as nullopt and not as an empty string, so that TearDown can unset
    // it again instead of leaving it set to nothing.
    savedEnv_[var] = old ? std::optional<std::string>(old) : std::nullopt;
    qunsetenv(var);
  }
  qputenv("HOME", home.c_str());
  qputenv("XDG_RUNTIME_DIR", (home / "run").c_str());
  // A temporary folder of its own: the program clears its old draft folders
  // there at start, which must not take those of a test beside it.
  fs::create_directories(home / "tmp");
  qputenv("TMPDIR", (home / "tmp").c_str());
  // A German desktop names its documents folder so.
  documents = home / "Dokumente";
  fs::create_directories(documents);
  // With XDG_CONFIG_HOME unset, the desktop's folder settings are looked for in .config under the
  // home. $HOME is written out literally here and is resolved by whoever reads the file.
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  out_ = testOutDir("display/" + suite + "-" + name);
  // Pictures of an earlier run would otherwise stay among the new ones, as their names depend on
  // the step number.
  for (const auto& e : fs::directory_iterator(out_)) fs::remove_all(e.path());
  // The program's own error log in its data folder, as it finds it itself.
  ErrorLog::usePath((fs::path(appDataDir()) / "fehler.log").string());
  dbCryptStatus() = DbCryptStatus{};  // a new process
  warnings().emplace();
}

// The program ends first, so that warnings given while its QML is torn down still count. The list
// is read before the collector goes, and the home folder is removed last, once nothing of the
// program runs on it.
void DisplayTest::TearDown() {
  endProgram();
  const QStringList seen = QmlWarnings::list();
  warnings().reset();
  EXPECT_TRUE(seen.isEmpty()) << seen.join("\n").toStdString();
  ErrorLog::usePath(std::nullopt);
  for (const auto& [var, value] : savedEnv_) {
    if (value)
      qputenv(var.c_str(), value->c_str());
    else
      qunsetenv(var.c_str());
  }
  fs::remove_all(home);
}

// Ends a program that still runs before it starts the next, so a test restarts by calling this
// again on the same home folder. Gives null and records a failure if no window came. The window
// has to be exposed and active before the method returns, since keysReach refuses an inactive one.
QQuickWindow* DisplayTest::startProgram() {
  endProgram();
  window = ui::startApp({}, defaultCredentialStore());
  if (!window) {
    ADD_FAILURE() << "Das Programm zeigte kein Fenster";
    return nullptr;
  }
  // A fixed place and size keep the layout and the pictures alike from run to run.
  window->setGeometry(10, 10, 1280, 720);
  window->show();
  window->requestActivate();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  settle(400);
  return window;
}

void DisplayTest::firstStart() {
  // Without a keyring the program opens a plain database at once; with one
  // it asks first.
  ASSERT_TRUE(waitFor([&] { return item("sideDock") || item("plain"); }, 30000));
  if (item("plain")) {
    click("plain");
    click("plainCheck");
    click("plainConfirm");
  }
  ASSERT_NE(waitItem("sideDock"), nullptr);
  settle(500);
}

// Fills in the company on the settings page and judges the save by the database file: true once
// the stored company has the name and exactly one bank account. False if the page does not show
// the name field at once after go().
bool DisplayTest::enterFirm() {
  go("Einstellungen");
  if (!item("firm:name")) return false;
  fill("firm:name", "Fliesen Krämer GmbH");
  fill("firm:street", "Werkstraße 4");
  fill("firm:postcode", "50667");
  fill("firm:city", "Köln");
  fill("firm:phone", "0221 123456");
  fill("firm:email", "info@fliesen-kraemer.de");
  fill("firm:taxNumber", "214/5678/9012");
  fill("firm:vatId", "DE123456789");
  click("bankAdd");
  fill("bankIban", "DE89 3704 0044 0532 0130 00");
  fill("bankBic", "COBADEFFXXX");
  click("settingsSave");
  return waitFor([&] {
    auto firm = database()["settings"]["company"];
    return firm.value("name", "") == "Fliesen Krämer GmbH" && firm.contains("bankAccounts") &&
           firm["bankAccounts"].size() == 1;
  });
}

void DisplayTest::openCash() {
  go("Kasse");
  clickText("Kasse eröffnen");
  ASSERT_NE(waitItem("cashBookOpen"), nullptr);
  fill("cashBookBalance", "200,00");
  click("cashBookOpen");
  ASSERT_TRUE(waitGone("cashBookOpen"));
}

// Writes a statement with a single booking dated today and imports it through the file dialog. The
// amount goes into the file as given, so the caller writes it in the form the import expects.
void DisplayTest::importStatement(const std::string& counterparty, const std::string& purpose,
                                  const std::string& amount) {
  std::ofstream(documents / "Kontoauszug.csv", std::ios::binary)
      << "Buchungstag;Auftraggeber/Empfänger;Verwendungszweck;Betrag\n"
      << QDate::currentDate().toString("dd.MM.yyyy").toStdString() << ";" << counterparty << ";"
      << purpose << ";" << amount << "\n";
  go("Bank");
  click("importButton");
  ASSERT_NE(waitItem("openFileName"), nullptr);
  type(QString::fromStdString((documents / "Kontoauszug.csv").string()), "openFileName");
  press(Qt::Key_Return, "openFileName");
  ASSERT_TRUE(waitGone("openFileName"));
  // Waits for exactly one record in "bank", so this is meant for the first import of a test. On a
  // timeout the message on the screen is added to the failure.
  ASSERT_TRUE(waitFor([&] { return database()["bank"].size() == 1; }, 30000))
      << textOf("noticeText").toStdString();
  ASSERT_NE(waitItem("rowMenuButton"), nullptr);
}

void DisplayTest::newCustomer(const QString& name) {
  go("Kontakte");
  click("newContact");
  fill("contactName", name);
  fill("contactStreet", "Gartenweg 3");
  fill("contactPostcode", "50733");
  fill("contactCity", "Köln");
  click("contactSave");
  EXPECT_TRUE(waitGone("contactSave"));
}

// Creates an invoice with one position by mouse and keys, finalises it and gives its number as
// stored in the database, or an empty string if a step did not come up. The customer must exist
// already, as it is picked by search.
std::string DisplayTest::finalInvoice(const QString& customer, const QString& position,
                                      const QString& price, int monthsBack) {
  // Takes the first invoice it meets that has a number as a string. In a firm that has a numbered
  // invoice already, the wait at the end would be met by that one, so call this while there is
  // none.
  auto number = [&] {
    Records db = database();
    for (const auto& [key, d] : db["documents"])
      if (d.value("type", "") == "invoice" && d.contains("number") && d["number"].is_string())
        return d["number"].get<std::string>();
    return std::string();
  };
  go("Rechnungen");
  click("newDocument");
  if (!waitItem("docTitle")) return {};
  click("pickContact");
  if (!waitItem("pickerList")) return {};
  type(customer, "pickerSearch");
  press(Qt::Key_Return, "pickerSearch");
  EXPECT_TRUE(waitGone("pickerList"));
  // A new invoice opens with one empty position.
  const QList<QQuickItem*> names = shownNamed("lineName");
  EXPECT_EQ(names.size(), 1);
  if (names.isEmpty()) return {};
  click(inputOf(names.front()));
  type(position);
  click(inputOf(shownNamed("linePrice").front()));
  // The price field may hold a value already; selecting it makes the typed price replace it
  // instead of being added to it.
  press(Qt::Key_A, Qt::ControlModifier);
  type(price);
  press(Qt::Key_Tab);
  if (monthsBack > 0) {
    // The due date follows the date by the firm's payment days.
    click("docDate");
    if (!waitItem("datePickerGrid")) return {};
    // One key press for each month asked for: monthsBack 2 sends Page Up twice, and Enter takes
    // the day the picker then stands on.
    for (int m = 0; m < monthsBack; ++m) press(Qt::Key_PageUp);
    press(Qt::Key_Return);
    EXPECT_TRUE(waitGone("datePickerGrid"));
  }
  shot("rechnung");
  click("docFinalize");
  if (!waitItem("docConfirm")) return {};
  press(Qt::Key_Return);
  EXPECT_TRUE(waitGone("docConfirm"));
  std::string done;
  // The condition stores the number as it tests it, so the value returned is the very one that
  // ended the wait.
  EXPECT_TRUE(waitFor([&] { return !(done = number()).empty(); }));
  press(Qt::Key_Escape, "docTitle");
  EXPECT_TRUE(waitGone("docTitle"));
  return done;
}

fs::path DisplayTest::mailProgram() {
  const fs::path drafts = home / "Entwuerfe";
  fs::create_directories(drafts);
  const fs::path program = home / "mailprogramm.py";
  std::ofstream(program) << R"(import email.message, mimetypes, os, sys, urllib.parse
# The mailto address as xdg-email hands it over: to?subject=…&body=…&attach=…
folder, url = sys.argv[1], sys.argv[2]
to, _, query = url[len('mailto:'):].partition('?')
fields = urllib.parse.parse_qs(query, keep_blank_values=True)
m = email.message.EmailMessage()
m['To'] = ', '.join(([urllib.parse.unquote(to)] if to else []) + fields.get('to', []))
if 'cc' in fields: m['Cc'] = ', '.join(fields['cc'])
m['Subject'] = fields.get('subject', [''])[0]
m.set_content(fields.get('body', [''])[0])
for path in fields.get('attach', []):
    kind = (mimetypes.guess_type(path)[0] or 'application/octet-stream').split('/')
    with open(path, 'rb') as f:
        m.add_attachment(f.read(), maintype=kind[0], subtype=kind[1],
                         filename=os.path.basename(path))
n = len([x for x in os.listdir(folder) if x.endswith('.eml')]) + 1
with open(os.path.join(folder, '%d.eml' % n), 'wb') as f:
    f.write(m.as_bytes())
)";
  // With XDG_DATA_HOME unset by SetUp, this is where the desktop looks for a user's own
  // applications. The entry here and the default set in mimeapps.list belong together: the one
  // says how to start the script, the other that mailto goes to it.
  const fs::path applications = home / ".local" / "share" / "applications";
  fs::create_directories(applications);
  std::ofstream(applications / "testmail.desktop")
      << "[Desktop Entry]\nType=Application\nName=Mailprogramm\nExec=" << debianPython() << " "
      << program.string() << " " << drafts.string() << " %u\nMimeType=x-scheme-handler/mailto;\n";
  std::ofstream(home / ".config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/mailto=testmail.desktop\n";
  return drafts;
}

// May be called without a running program: it then returns at once, which startProgram and
// TearDown count on.
void DisplayTest::endProgram() {
  if (!window) return;
  // As the host ends: the application's engine goes, and the window with it.
  if (QQmlEngine* engine = qmlEngine(window)) delete engine;
  window = nullptr;
  // Objects marked with deleteLater are not removed by a plain turn of the loop here, so their
  // deletion is sent by hand. The log is flushed after that, to include what was written during
  // the teardown.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  ErrorLog::_flush();
}

// Null when Qt does not run on its X11 platform, for example offscreen. The helpers that fetch the
// connection themselves check for that and give an empty result.
xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// A message to the window manager about one of its windows (EWMH), as a
// pager or task bar sends it.
static void wmMessage(unsigned window, const char* type, std::array<uint32_t, 5> data) {
  xcb_connection_t* c = x11Connection();
  if (!c || !window) return;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = atom(c, type);
  std::copy(data.begin(), data.end(), ev.data.data32);
  // The message goes to the root window with the two substructure masks, because that is where a
  // window manager listens; the window concerned is named inside the event. The flush is needed
  // since no reply is awaited that would push the request out.
  xcb_send_event(c, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(c);
}

void DisplayTest::wmClose(unsigned window) {
  // What the title bar's close and Alt+F4 do: the window manager is asked to
  // close the window (EWMH) and sends it WM_DELETE_WINDOW in turn.
  wmMessage(window, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2, 0, 0, 0});
}

void DisplayTest::wmMoveResize(unsigned window, QPoint corner, QSize content) {
  // North-west gravity: the frame's corner goes there; x, y, width, height
  // given; from a user's action.
  constexpr uint32_t flags = 1 | (0xf << 8) | (2 << 12);
  // The flags come to 0x2f01: gravity 1, then 0xf00 for the four values that are given, then
  // 0x2000 for the user as source. The corner is the frame's, while width and height are those of
  // the content without its frame.
  wmMessage(window, "_NET_MOVERESIZE_WINDOW",
            {flags, static_cast<uint32_t>(corner.x()), static_cast<uint32_t>(corner.y()),
             static_cast<uint32_t>(content.width()), static_cast<uint32_t>(content.height())});
}

void DisplayTest::wmMaximize(unsigned window) {
  xcb_connection_t* c = x11Connection();
  if (!c) return;
  // The leading 1 adds the states, and the 2 after the atoms names the user as source. Both
  // directions stand in one message, so the window is maximised in one go and not first in height
  // and then in width.
  wmMessage(
      window, "_NET_WM_STATE",
      {1, atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"), atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"), 2, 0});
}

void DisplayTest::wmMinimize(unsigned window) {
  // ICCCM: the client asks for the iconic state; the window manager hides it.
  wmMessage(window, "WM_CHANGE_STATE", {3, 0, 0, 0, 0});
}

// Gives 0 if there is no X11 connection or the window manager has not published an active window.
// The id is copied out before the reply it lies in is freed.
unsigned DisplayTest::activeWindow() {
  xcb_connection_t* c = x11Connection();
  if (!c) return 0;
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
      nullptr);
  unsigned active = 0;
  if (r && xcb_get_property_value_length(r) >= 4)
    active = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
  std::free(r);
  return active;
}

// Starts the built program as a process of its own, unlike startProgram, and returns its pid;
// ending it and waiting for it is left to the caller. It inherits the test's home folder through
// the environment. Its output goes to the given file, or to /dev/null if the path is empty.
pid_t DisplayTest::startHost(const fs::path& output, const std::string& display) {
  const fs::path program = fs::path(KORVANE_BUILD_DIR) / "bin" / "korvane";
  EXPECT_TRUE(fs::exists(program));
  const std::string out = output.empty() ? std::string("/dev/null") : output.string();
  // The environment is made before the fork: the child of a process with
  // threads may only exec.
  std::vector<std::string> env;
  // If another display is asked for, the inherited DISPLAY entry is left out and a new one added,
  // so that the child does not get two entries of the same name.
  for (char** e = environ; *e; ++e)
    if (display.empty() || std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  std::vector<char*> envp;
  // envp points into the strings of env, so env must not grow or change from here until the exec.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  EXPECT_GE(pid, 0);
  // In the child only plain system calls run on data made before the fork. If the exec fails,
  // _exit leaves with 127, as a shell does for a command it cannot run, without running the exit
  // handlers copied from the test process.
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    char* const argv[] = {const_cast<char*>("korvane"), nullptr};
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  return pid;
}

// Up to four numbers of a window's property (CARDINAL).
static std::array<int, 4> cardinals(unsigned window, const char* name,
                                    xcb_connection_t* c = x11Connection()) {
  // Numbers the property does not have stay 0, so a missing property reads as four zeros. The
  // length comes in bytes: a process id is 4 bytes and fills the first place alone.
  std::array<int, 4> out{};
  if (!c || !window) return out;
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, atom(c, name), XCB_ATOM_CARDINAL, 0, 4), nullptr);
  if (r) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
    const int n = std::min<int>(4, xcb_get_property_value_length(r) / 4);
    for (int i = 0; i < n; ++i) out[i] = static_cast<int>(v[i]);
  }
  std::free(r);
  return out;
}

// A framed window's own position is relative to its frame, so its corner (0, 0) is translated to
// the root window instead. Pass a connection to ask about a window on another display; without one
// the test's own is used. Empty if the window is gone.
QRect DisplayTest::contentOf(unsigned window, xcb_connection_t* c) {
  if (!c) c = x11Connection();
  if (!c || !window) return {};
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr);
  QRect content;
  if (g && at) content = QRect(at->dst_x, at->dst_y, g->width, g->height);
  std::free(g);
  std::free(at);
  return content;
}

// The pid is what the window states about itself; 0 means that it states none.
pid_t DisplayTest::processOf(unsigned window, xcb_connection_t* c) {
  return cardinals(window, "_NET_WM_PID", c ? c : x11Connection())[0];
}

QRect DisplayTest::frameOf(unsigned window) {
  // left, right, top, bottom
  const std::array<int, 4> e = cardinals(window, "_NET_FRAME_EXTENTS");
  // Extents of 1, 1, 24 and 1 around a content of 800 x 600 at (100, 124) give a frame of 802 x
  // 625 at (99, 100). Without published extents the result is the content itself.
  return contentOf(window).adjusted(-e[0], -e[2], e[1], e[3]);
}

QRect DisplayTest::workArea() {
  xcb_connection_t* c = x11Connection();
  if (!c) return {};
  // The window manager publishes it a moment after it has taken over.
  QRect area;
  // The property holds four numbers per desktop; the first four, those of the first desktop, are
  // taken. Should nothing be published in time, the area returned is empty.
  waitFor([&] {
    const std::array<int, 4> a =
        cardinals(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, "_NET_WORKAREA");
    area = QRect(a[0], a[1], a[2], a[3]);
    return !area.isEmpty();
  });
  return area;
}

// For a display without a window manager; under one that frames its windows, the root's children
// would be the frames. Compares the raw bytes of WM_NAME, of which up to 1024 are fetched (256
// units of 4), and skips windows that are not viewable. The connection has to be open; 0 means
// nothing was found.
unsigned DisplayTest::bareWindow(xcb_connection_t* c, const std::string& title) {
  // Without a window manager nothing frames the window: it is a shown child
  // of the root window.
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
  if (!tree) return 0;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  unsigned found = 0;
  for (int i = 0; !found && i < xcb_query_tree_children_length(tree); ++i) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
    xcb_get_property_reply_t* name = xcb_get_property_reply(
        c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr);
    if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && name &&
        std::string(static_cast<const char*>(xcb_get_property_value(name)),
                    xcb_get_property_value_length(name)) == title)
      found = children[i];
    std::free(a);
    std::free(name);
  }
  std::free(tree);
  return found;
}

void DisplayTest::askToClose(xcb_connection_t* c, unsigned window) {
  // ICCCM: WM_DELETE_WINDOW, as a window manager sends it on the close button.
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = atom(c, "WM_PROTOCOLS");
  ev.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
  ev.data.data32[1] = XCB_CURRENT_TIME;
  // Sent to the window itself with an empty event mask, which delivers it to the client that
  // created the window. That way it works where no window manager runs, in contrast to wmClose.
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
  xcb_flush(c);
}

unsigned DisplayTest::topLevelWindow(const std::string& title) {
  xcb_connection_t* c = x11Connection();
  if (!c) return 0;
  // The windows the window manager manages, framed and placed by it.
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_get_property_reply_t* list = xcb_get_property_reply(
      c,
      xcb_get_property(c, 0, screen->root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024),
      nullptr);
  if (!list) return 0;
  const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
  // The length is in bytes and a window id takes 4 of them: 12 bytes are three windows.
  const int count = xcb_get_property_value_length(list) / 4;
  unsigned found = 0;
  for (int i = 0; !found && i < count; ++i) {
    xcb_get_property_reply_t* name = xcb_get_property_reply(
        c, xcb_get_property(c, 0, windows[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr);
    if (name && std::string(static_cast<const char*>(xcb_get_property_value(name)),
                            xcb_get_property_value_length(name)) == title)
      found = windows[i];
    std::free(name);
  }
  std::free(list);
  return found;
}

// Binding to port 0 lets the system choose. The probe is closed on return, so the port is free at
// that moment but not reserved: use it soon. 0 means that listening failed.
int DisplayTest::freePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

// Takes the way of a user's close, so the program can still object or ask; false means that the
// window was still shown after waitMs. `window` stays set afterwards, and the engine lives on
// until endProgram or the next startProgram.
bool DisplayTest::closeByWindowManager(int waitMs) {
  if (!window) return true;
  wmClose(static_cast<unsigned>(window->winId()));
  return waitFor([&] { return !windowOpen(); }, waitMs);
}

bool DisplayTest::windowOpen() const { return window && window->isVisible(); }

// Joins two searches, since findChildren follows QObject ownership and collect the visual tree,
// and gives the first hit that is shown. Shown does not mean within the window: an item scrolled
// out of sight is found as well, and reveal brings it in.
QQuickItem* DisplayTest::item(const QString& name) const {
  if (!window) return nullptr;
  QList<QObject*> found = window->findChildren<QObject*>(name);
  collect(window->contentItem(), name, found);
  for (QObject* o : found)
    if (QQuickItem* shown = shownItem(o)) return shown;
  return nullptr;
}

// Climbs to the item that carries a popup's content; its QObject parent is the popup with its
// properties. Null for an item that stands on a page.
QObject* DisplayTest::popupOf(QQuickItem* item) {
  for (QQuickItem* i = item; i; i = i->parentItem())
    if (i->inherits("QQuickPopupItem")) return i->parent();
  return nullptr;
}

// Accepts the name the save dialog offers and finds the file by its extension, given with the dot,
// as in ".pdf". The documents folder must hold no file of that extension before, as an older one
// would count as the saved one.
fs::path DisplayTest::saveOffered(const std::string& extension) {
  if (!waitItem("saveFileName")) return {};
  press(Qt::Key_Return, "saveFileName");
  fs::path saved;
  const bool came = waitFor([&] {
    for (const auto& e : fs::directory_iterator(documents))
      if (e.path().extension() == extension) saved = e.path();
    return !saved.empty();
  });
  if (!came) ADD_FAILURE() << "keine Datei " << extension << " in " << documents;
  return saved;
}

// Clicks nothing first: the dialog has to come up with the keyboard already in its file name
// field, and that is part of what is checked.
fs::path DisplayTest::saveWithEnter(const std::string& expectedName, int ms) {
  EXPECT_NE(waitItem("saveFileName", ms), nullptr);
  EXPECT_TRUE(waitFocus("saveFileName")) << focusName().toStdString();
  press(Qt::Key_Return, "saveFileName");
  const fs::path file = documents / expectedName;
  EXPECT_TRUE(waitFor([&] { return fs::exists(file); })) << file;
  EXPECT_TRUE(waitGone("saveFileName"));
  return file;
}

// Records a failure with the current screen and a picture if the item does not come in time, so
// callers need no message of their own. An item in a popup that never finished opening is still
// returned, with the failure recorded; one that was not shown gives null.
QQuickItem* DisplayTest::waitItem(const QString& name, int ms) {
  QQuickItem* hit = nullptr;
  // Shown, and in a popup only once it has opened: until then it takes no keys.
  auto ready = [&] {
    hit = item(name);
    if (!hit) return false;
    QObject* popup = popupOf(hit);
    return !popup || popup->property("opened").toBool();
  };
  if (!waitFor(ready, ms)) {
    ADD_FAILURE() << "nicht zu sehen: " << name.toStdString() << " (Bildschirm "
                  << (window ? ui::startupOf(window)->screen().toStdString() : "-") << ", Bild "
                  << shot("fehlt-" + name.toStdString()).string() << ")";
  }
  return hit;
}

// Hidden is enough to count as gone. No failure is recorded here; the caller has to check the
// result.
bool DisplayTest::waitGone(const QString& name, int ms) {
  return waitFor([&] { return item(name) == nullptr; }, ms);
}

// One turn of the loop, and what it left to be deleted.
static void pump(qint64 ms) {
  turnLoop(ms);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The condition is tested before the clock, so one that holds already costs no turn of the loop,
// and one met during the last turn still counts. A timeout gives false without a failure, as some
// callers merely wait for things to calm down.
bool DisplayTest::waitFor(const std::function<bool()>& condition, int ms) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    pump(5);
  }
  return true;
}

// Keeps the loop running for the whole time, where a sleep would stop the animations and timers it
// is meant to let finish.
void DisplayTest::settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) pump(ms - t.elapsed());
}

// The focus often lies on an unnamed input inside a named field, so the nearest named ancestor
// answers: for the text input inside "contactName" the result is "contactName".
QString DisplayTest::focusName() const {
  if (!window) return {};
  for (QQuickItem* i = window->activeFocusItem(); i; i = i->parentItem())
    if (!i->objectName().isEmpty()) return i->objectName();
  return {};
}

bool DisplayTest::waitFocus(const QString& name, int ms) {
  return waitFor([&] { return focusName() == name; }, ms);
}

// Unlike item(), this looks below one given item, for instance a single row, and also returns a
// hidden match.
QQuickItem* DisplayTest::itemIn(QQuickItem* scope, const QString& name) {
  if (!scope) return nullptr;
  QList<QObject*> found;
  collect(scope, name, found);
  for (QObject* o : found)
    if (auto* i = qobject_cast<QQuickItem*>(o)) return i;
  return nullptr;
}

QRectF DisplayTest::sceneRect(QQuickItem* item) {
  return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

bool DisplayTest::inSight(QQuickItem* item) const {
  if (!item || !window || !item->isVisible()) return false;
  // Half a pixel is taken off each side so that rounding does not count as cut off: an item
  // starting at x = -0.3 is tested from 0.2 and still passes. Besides the window, each clipping
  // ancestor must contain it.
  const QRectF at = sceneRect(item).adjusted(0.5, 0.5, -0.5, -0.5);
  if (!QRectF(QPointF(0, 0), window->size()).contains(at)) return false;
  for (QQuickItem* i = item->parentItem(); i; i = i->parentItem())
    if (i->clip() && !sceneRect(i).contains(at)) return false;
  return true;
}

QList<QQuickItem*> DisplayTest::shownOf(const char* className) const {
  QList<QQuickItem*> out;
  if (!window) return out;
  // A hidden item ends the walk for its whole branch. The class name also matches derived classes,
  // so "QQuickAbstractButton" finds the various kinds of buttons, parents before their children.
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
    if (!i->isVisible()) return;
    if (i->inherits(className)) out << i;
    for (QQuickItem* child : i->childItems()) walk(child);
  };
  walk(window->contentItem());
  return out;
}

QList<QQuickItem*> DisplayTest::shownNamed(const QString& name) const {
  QList<QQuickItem*> out;
  if (!window) return out;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
    if (!i->isVisible()) return;
    if (i->objectName() == name) out << i;
    for (QQuickItem* child : i->childItems()) walk(child);
  };
  walk(window->contentItem());
  return out;
}

// Scrolls the nearest list or scroll area around the item by wheel, as a user would, until the
// item lies within it from top to bottom. Does nothing for an item outside such an area. One
// taller than the visible part cannot fit, and the 60 turns are the limit for that case.
void DisplayTest::reveal(QQuickItem* target) {
  if (!target || !window) return;
  QQuickItem* flick = target->parentItem();
  while (flick && !flick->inherits("QQuickFlickable")) flick = flick->parentItem();
  if (!flick) return;
  const QRectF view = sceneRect(flick).intersected(QRectF(QPointF(0, 0), window->size()));
  for (int turn = 0; turn < 60; ++turn) {
    const QRectF at = sceneRect(target);
    // With a view from 100 to 500, an item at 600 to 640 fails on its bottom edge; its top is not
    // above the view, so the step is -1 and the list moves on towards its end.
    if (at.top() >= view.top() && at.bottom() <= view.bottom()) return;
    // Near the list's left edge, where no control takes the wheel for itself.
    const QPointF middle(view.left() + 6, view.center().y());
    // A stroke of the touchpad, down when the item lies below.
    const int step = at.top() < view.top() ? 1 : -1;
    QWheelEvent wheel(middle, window->mapToGlobal(middle), QPoint(0, step * 100),
                      QPoint(0, step * 120), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
    // Static, so that the times go on rising from one call to the next and a later call does not
    // send events that seem older than those before.
    static quint64 time = 0;
    time += 100;
    wheel.setTimestamp(time);
    QGuiApplication::sendEvent(window, &wheel);
    settle(60);
  }
}

QString DisplayTest::textOf(const QString& name, const char* property) {
  QQuickItem* i = waitItem(name);
  return i ? i->property(property).toString() : QString();
}

void DisplayTest::click(const QString& name) {
  QQuickItem* i = waitItem(name);
  if (i) click(i);
}

// A list that still coasts: a press on it stops the list and reaches no
// item. On a busy machine its frames can be too far apart for the item's
// position to change between two looks.
static bool inMovingList(QQuickItem* i) {
  for (QQuickItem* p = i->parentItem(); p; p = p->parentItem())
    if (p->inherits("QQuickFlickable") && p->property("moving").toBool()) return true;
  return false;
}

// Waits while the item still moves (a page pushed, a popup opening, a list
// coasting).
static void untilStill(QQuickItem* i) {
  // Two looks 60 ms apart must show the same place with no list in motion around the item. After
  // 10 seconds the wait ends without a failure and the caller goes on.
  QRectF last = DisplayTest::sceneRect(i);
  DisplayTest::waitFor(
      [&] {
        DisplayTest::settle(60);
        const QRectF now = DisplayTest::sceneRect(i);
        const bool still = now == last && !inMovingList(i);
        last = now;
        return still;
      },
      10000);
}

void DisplayTest::untilNothingMoves() {
  // A popup opening or closing takes a click for itself or lets it through
  // to what lies below, whichever its animation has reached.
  waitFor([&] { return !inTransition(); });
}

// Clicks the middle of the item, or `at` in the item's own coordinates. Waits first until popups
// and pages rest, the item stands still, it has been scrolled into view and it is enabled.
void DisplayTest::click(QQuickItem* i, std::optional<QPointF> at) {
  ASSERT_NE(i, nullptr);
  untilNothingMoves();
  untilStill(i);
  reveal(i);
  untilStill(i);  // a list scrolled by the wheel coasts a little
  waitFor([&] { return i->isEnabled(); }, 30000);
  const QPointF local = at.value_or(QPointF(i->width() / 2, i->height() / 2));
  // The place is worked out last, because the waiting and scrolling above may have moved the item.
  const QPoint p = i->mapToScene(local).toPoint();
  ASSERT_TRUE(QRect(QPoint(0, 0), window->size()).contains(p))
      << i->objectName().toStdString() << " liegt außerhalb des Fensters";
  QTest::mouseMove(window, p);
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, p);
  settle();
}

// For buttons without an object name; the text must match exactly. If several shown buttons have
// it, the last one in the walk is clicked.
void DisplayTest::clickText(const QString& text) {
  QQuickItem* button = nullptr;
  waitFor([&] {
    for (QQuickItem* i : shownOf("QQuickAbstractButton"))
      if (i->property("text").toString() == text) button = i;
    return button != nullptr;
  });
  ASSERT_NE(button, nullptr) << "keine Schaltfläche " << text.toStdString();
  click(button);
}

void DisplayTest::doubleClick(const QString& name) {
  QQuickItem* i = waitItem(name);
  if (i) doubleClick(i);
}

// Does not scroll, unlike click: the item must already be in sight.
void DisplayTest::doubleClick(QQuickItem* i) {
  ASSERT_NE(i, nullptr);
  untilNothingMoves();
  const QPoint p = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
  QTest::mouseMove(window, p);
  QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, p);
  settle();
}

// Sends the two clicks of a double click with a wait for `between` in the middle, so that the
// second one meets what the first has opened.
void DisplayTest::doubleClickAcross(QQuickItem* i, const std::function<bool()>& between) {
  ASSERT_NE(i, nullptr);
  untilNothingMoves();
  const QPoint p = i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
  const QPointF global = window->mapToGlobal(QPointF(p));
  // The test's other clicks count on the same clock.
  QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
  // The events carry a clock of the test's own. The second press is stamped 60 + 60 = 120 ms after
  // the first, however long the wait between them really took, so on a slow machine it looks like
  // the same fast double click.
  auto send = [&](QEvent::Type type, int later) {
    const bool press = type == QEvent::MouseButtonPress;
    qt_handleMouseEvent(window, QPointF(p), global, press ? Qt::LeftButton : Qt::NoButton,
                        Qt::LeftButton, type, Qt::NoModifier, QTest::lastMouseTimestamp += later);
  };
  QTest::mouseMove(window, p);
  send(QEvent::MouseButtonPress, 1);
  send(QEvent::MouseButtonRelease, 60);
  EXPECT_TRUE(waitFor(between, 30000));
  send(QEvent::MouseButtonPress, 60);
  send(QEvent::MouseButtonRelease, 60);
  // Moves the clock on once more, so that the test's next click is not taken as a continuation of
  // this pair.
  QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
  settle(500);
}

// Both points are in window coordinates. The pointer goes in ten steps with the loop turning
// between them, since a single jump would give the program no movement to follow: from x = 0 to
// 100 the third step stands at 30.
void DisplayTest::drag(QPointF from, QPointF to) {
  untilNothingMoves();
  QTest::mouseMove(window, from.toPoint());
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
  constexpr int kSteps = 10;
  for (int step = 1; step <= kSteps; ++step) {
    QTest::mouseMove(window, (from + (to - from) * step / kSteps).toPoint());
    settle(30);
  }
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to.toPoint());
  settle();
}

void DisplayTest::openWithEnter(const QString& typed) {
  ASSERT_NE(waitItem("openFileName"), nullptr);
  EXPECT_TRUE(waitFocus("openFileName")) << focusName().toStdString();
  type(typed, "openFileName");
  press(Qt::Key_Return, "openFileName");
  ASSERT_TRUE(waitGone("openFileName"));
}

// For lists that create their rows only near the visible part, so that the wanted row does not
// exist until the list gets there. Scrolls towards the end only, so start above the row. The
// closing waitItem records the failure if 60 notches did not bring it.
QQuickItem* DisplayTest::scrollTo(const QString& list, const QString& name) {
  QQuickItem* view = waitItem(list);
  for (int turn = 0; view && !item(name) && turn < 60; ++turn) {
    const QRectF at = sceneRect(view);
    wheel(QPointF(at.left() + 6, at.center().y()), -1);
    settle(30);
  }
  return waitItem(name);
}

// A positive count turns towards the start of the list, a negative one towards its end. One notch
// is 120 units of angle, and the point is in window coordinates.
void DisplayTest::wheel(QPointF at, int notches) {
  untilNothingMoves();
  for (int n = 0; n < std::abs(notches); ++n) {
    const int sign = notches > 0 ? 1 : -1;
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(0, 100 * sign), QPoint(0, 120 * sign),
                      Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
    // A list moves only by wheel events later than the one before.
    event.setTimestamp(QTest::lastMouseTimestamp += 40);
    QGuiApplication::sendEvent(window, &event);
    settle(30);
  }
}

// Finds the text input inside a composed field, or gives the field itself if it is one. Hidden
// branches are skipped, so the input a user would see is taken.
QQuickItem* DisplayTest::inputOf(QQuickItem* field) {
  if (!field) return nullptr;
  if (field->inherits("QQuickTextInput") || field->inherits("QQuickTextEdit")) return field;
  for (QQuickItem* child : field->childItems())
    if (child->isVisible())
      if (QQuickItem* input = inputOf(child)) return input;
  return nullptr;
}

void DisplayTest::fill(const QString& name, const QString& text) {
  QQuickItem* field = waitItem(name);
  QQuickItem* input = inputOf(field);
  ASSERT_NE(input, nullptr) << "kein Eingabefeld in " << name.toStdString();
  click(input);
  untilKeysReach(input, name);
  // Selecting the old text makes the new one replace it. An empty text sends no key at all, so the
  // old one then merely stays selected.
  sendKey(Qt::Key_A, Qt::ControlModifier);
  sendText(text);
}

void DisplayTest::sendText(const QString& text) {
  for (QChar c : text) {
    const char ascii = c.toLatin1();
    // The key code matters for shortcuts, the text for input fields. A "k" goes out as Key_K with
    // the text "k"; a "ß" lies above 127 and goes out as Key_unknown, and the field takes it from
    // the text.
    Qt::Key key = c.unicode() < 128 && ascii != 0 ? QTest::asciiToKey(ascii) : Qt::Key_unknown;
    if (c.isLetter() && c.unicode() < 128) key = static_cast<Qt::Key>(c.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Click, window, key, QString(c), Qt::NoModifier);
  }
  settle(100);
}

void DisplayTest::sendKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(window, key, modifiers);
  settle();
}

// Types wherever the focus stands, once the window takes keys and nothing moves; the form with
// `into` also demands that the keys reach that item.
void DisplayTest::type(const QString& text) {
  untilKeysReach(nullptr);
  sendText(text);
}

void DisplayTest::type(const QString& text, const QString& into) {
  untilKeysReach(waitItem(into), into);
  sendText(text);
}

void DisplayTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  untilKeysReach(nullptr);
  sendKey(key, modifiers);
}

void DisplayTest::press(Qt::Key key, const QString& holder, Qt::KeyboardModifiers modifiers) {
  untilKeysReach(waitItem(holder), holder);
  sendKey(key, modifiers);
}

namespace {

// The page of a page stack an item stands on, or null.
QQuickItem* pageOf(QQuickItem* item) {
  // Gives the direct child of the nearest page stack above the item. Two items with the same
  // result stand on the same page, which is what keysReach compares.
  for (QQuickItem* i = item; i && i->parentItem(); i = i->parentItem())
    if (i->parentItem()->inherits("QQuickStackView")) return i;
  return nullptr;
}

// A tool tip comes and goes with the pointer and takes neither keys nor clicks.
bool takesInput(QObject* popup) { return !popup->inherits("QQuickToolTip"); }

// A popup that keys go to, or that keeps them from the window below, while open.
bool holdsKeys(QObject* popup) {
  return takesInput(popup) &&
         (popup->property("focus").toBool() || popup->property("modal").toBool());
}

}  // namespace

QList<QObject*> DisplayTest::shownPopups() const {
  // Each shown popup's item stands in the window's overlay, stacked by z,
  // then in the order they came.
  QList<QQuickItem*> items = shownOf("QQuickPopupItem");
  std::stable_sort(items.begin(), items.end(),
                   [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
  QList<QObject*> popups;
  for (QQuickItem* i : items)
    if (i->parent()) popups << i->parent();
  return popups;
}

bool DisplayTest::inTransition() const {
  // A popup that is shown but not "opened" is on its way in or out. Tool tips are left out, or a
  // pointer resting on a button would hold up the test's input.
  for (QObject* popup : shownPopups())
    if (takesInput(popup) && !popup->property("opened").toBool()) return true;
  for (QQuickItem* stack : shownOf("QQuickStackView"))
    if (stack->property("busy").toBool()) return true;
  return false;
}

// Tells whether a key sent now would arrive at the holder, or at the window if none is given.
// Looks at the window's activity, then at movement, then at popups, and last at the focus item.
bool DisplayTest::keysReach(QQuickItem* holder) const {
  if (!window || !window->isActive() || QGuiApplication::focusWindow() != window) return false;
  if (inTransition()) return false;
  QObject* top = nullptr;
  // The list runs from bottom to top, so the last popup that holds keys is the topmost.
  for (QObject* popup : shownPopups())
    if (holdsKeys(popup)) top = popup;
  // The topmost popup that takes the keyboard has it.
  if (top && top->property("focus").toBool() && !top->property("activeFocus").toBool())
    return false;
  if (!holder) return true;
  QQuickItem* focus = window->activeFocusItem();
  if (!focus) return false;
  if (focus == holder || holder->isAncestorOf(focus)) return true;
  // With a popup holding the keys, or a holder inside one, being on the same page says nothing;
  // the focus would have had to lie in the holder itself.
  if (top || popupOf(holder)) return false;
  // Nothing over the holder's page: its own keys and the window's shortcuts
  // take the key, wherever on the page the focus stands.
  return focus->isAncestorOf(holder) || (pageOf(holder) && pageOf(holder) == pageOf(focus));
}

void DisplayTest::untilKeysReach(QQuickItem* holder, const QString& what) {
  // A named holder that is null has already been reported by waitItem, so no second failure is
  // added here.
  if (!window || (!what.isEmpty() && !holder)) return;
  // The same focus on two looks a turn of the loop apart: what a closing
  // dialog or a page hands the focus to has taken it.
  QQuickItem* last = nullptr;
  bool before = false;
  const bool reached = waitFor([&] {
    QQuickItem* focus = window->activeFocusItem();
    const bool now = keysReach(holder);
    // The first good look merely sets `before`; the second ends the wait if the focus is still the
    // same item. If it moved in between, counting starts over with the new one.
    const bool still = now && before && focus == last;
    before = now;
    last = focus;
    return still;
  });
  if (!reached)
    ADD_FAILURE()
        << "Die Tasten erreichen " << (what.isEmpty() ? "das Fenster" : what.toStdString())
        << " nicht: Fokus bei \"" << focusName().toStdString() << "\""
        << (window->isActive() ? "" : ", Fenster nicht aktiv")
        << (inTransition() ? ", ein Dialog oder eine Seite in Bewegung" : "") << " (Bild "
        << shot("tasten-" + (what.isEmpty() ? std::string("fenster") : what.toStdString())).string()
        << ")";
}

void DisplayTest::go(const QString& destination) {
  const QString name = "dock:" + destination;
  // Destinations beyond the dock's room stand in its menu "Mehr".
  if (!item(name) && item("dockMore")) click("dockMore");
  // An entry in the menu bears the same object name as one in the dock, so the same click serves
  // both.
  click(name);
  settle(400);
}

// The menu has to be open or opening already; this only waits for the entry and clicks it.
void DisplayTest::chooseMenuEntry(const QString& text) {
  QQuickItem* entry = nullptr;
  waitFor(
      [&] {
        for (QQuickItem* i : shownOf("QQuickMenuItem"))
          if (i->property("text").toString() == text) entry = i;
        return entry != nullptr;
      },
      30000);
  ASSERT_NE(entry, nullptr) << "kein Menüeintrag " << text.toStdString();
  click(entry);
}

// Opens the box and takes the entry from a popup. Requiring a popup around the button keeps a
// button with the same text on the page below from being hit.
void DisplayTest::choose(const QString& box, const QString& text) {
  click(box);
  QQuickItem* entry = nullptr;
  waitFor(
      [&] {
        for (QQuickItem* i : shownOf("QQuickAbstractButton"))
          if (i->property("text").toString() == text && popupOf(i)) entry = i;
        return entry != nullptr;
      },
      30000);
  ASSERT_NE(entry, nullptr) << "kein Eintrag " << text.toStdString() << " in " << box.toStdString();
  click(entry);
}

// Leaves out what click does about movement and enabling: it does not wait for popups or pages to
// rest, nor for the item to be enabled, and it does not settle afterwards. The test's next input
// can thus follow while the program is still reacting to this one.
void DisplayTest::clickAtOnce(QQuickItem* i) {
  ASSERT_NE(i, nullptr);
  untilStill(i);
  reveal(i);
  untilStill(i);
  const QPointF p = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
  const QPointF global = window->mapToGlobal(p);
  QTest::mouseMove(window, p.toPoint());
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    qt_handleMouseEvent(window, p, global,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::LeftButton, type, Qt::NoModifier, QTest::lastMouseTimestamp += 20);
}

// The counterpart of press without the wait for the focus: the key goes wherever the keyboard is
// at this moment, even while a dialog opens or closes.
void DisplayTest::pressAtOnce(Qt::Key key) {
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
    qt_handleKeyEvent(window, type, key, Qt::NoModifier);
}

// Sends the whole text with no turn of the loop between the characters and no look at the focus,
// for input that comes faster than the screen changes.
void DisplayTest::typeAtOnce(const QString& text) {
  for (QChar c : text)
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
      qt_handleKeyEvent(window, type,
                        c.unicode() < 128 ? QTest::asciiToKey(c.toLatin1()) : Qt::Key_unknown,
                        Qt::NoModifier, QString(c));
}

// Saves the window as a numbered picture in the test's output folder, after a short rest so that
// animations are over. The path is returned in either case, but without a window no file is
// written.
fs::path DisplayTest::shot(const std::string& name) {
  settle(300);
  char prefix[8];
  // The number keeps the pictures in the order of the steps: the first call with "rechnung" gives
  // "01-rechnung.png".
  std::snprintf(prefix, sizeof prefix, "%02d-", ++step_);
  const fs::path file = out_ / (prefix + name + ".png");
  if (!window) return file;
  QImage picture = window->grabWindow();
  EXPECT_FALSE(picture.isNull());
  // The test's own pictures are no write of the program's.
  FullDisk::withRoom([&] { picture.save(QString::fromStdString(file.string())); });
  return file;
}

fs::path DisplayTest::databaseFile() const { return fs::path(databaseLocation()); }

// Reads the file anew on each call, which is what lets tests poll it in waitFor. The file is a
// sequence of JSON lines in which a later line for the same store and key replaces the earlier
// one.
DisplayTest::Records DisplayTest::database() const {
  Records records;
  std::ifstream in(databaseFile());
  std::string line;
  while (std::getline(in, line)) {
    // The false turns a parse error into a value that is no object instead of an exception. A line
    // that is only half written while the program saves is thereby skipped and read on the next
    // look.
    nlohmann::ordered_json row = nlohmann::ordered_json::parse(line, nullptr, false);
    if (!row.is_object() || !row.contains("key")) continue;
    const std::string store = row.value("store", std::string("_main"));
    // A key that is no string is taken by its JSON text, so the number 7 becomes "7".
    const std::string key =
        row["key"].is_string() ? row["key"].get<std::string>() : row["key"].dump();
    // A line marked as deleted removes the record an earlier line put in; the order of the lines
    // decides, and a later line may bring the key back.
    if (row.value("deleted", false))
      records[store].erase(key);
    else
      records[store][key] = row["value"];
  }
  return records;
}

// Reads one measure of the layout stored with the company. Nullopt if the settings, the company,
// its layout or the key is missing, so a test can tell "not stored" from a stored 0.
std::optional<double> DisplayTest::storedLayoutMeasure(const std::string& key) const {
  const Records db = database();
  const auto store = db.find("settings");
  if (store == db.end() || !store->second.count("company")) return std::nullopt;
  const auto& company = store->second.at("company");
  if (!company.contains("layout") || !company["layout"].contains(key)) return std::nullopt;
  return company["layout"][key].get<double>();
}

std::string DisplayTest::errorLog() const {
  // Entries may still be waiting to be written; without the flush a test could miss what the
  // program has just logged. Without a log path the result is empty.
  ErrorLog::_flush();
  auto p = ErrorLog::path();
  return p ? fileBytes(*p) : std::string();
}

// The pixels are saved just as they are given and not turned; the orientation is put into the
// finished JPEG's bytes afterwards. A reader that ignores it shows the picture as stored.
QByteArray jpegWithOrientation(const QImage& stored, int orientation) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  stored.save(&buffer, "JPG", 95);
  return QByteArray::fromStdString(withOrientation(jpeg.toStdString(), orientation));
}

// Leaves out the lines about a slow interface, which a busy machine can cause by itself. An empty
// result means that nothing else was logged, so tests can compare against that.
std::string DisplayTest::errorsBesidesStalls() const {
  std::string kept;
  std::istringstream lines(errorLog());
  for (std::string line; std::getline(lines, line);)
    if (line.find(" [Blockade] Oberfläche reagierte etwa ") == std::string::npos)
      kept += line + '\n';
  return kept;
}

}  // namespace korvane::testing

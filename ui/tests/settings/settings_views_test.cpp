// The settings page with all its cards, a section brought in through its
// slot, and the geo card with its dialog and map picker in a test page:
// each loads offscreen over a real repository without a QML warning and is
// grabbed to PNG.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <filesystem>

#include "ui/common/screen_hooks.h"
#include "ui/settings/geo_ui.h"
#include "ui/settings/settings.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/find_item.h"
#include "ui/tests/qml_warnings.h"
#include "ui/tests/settings/dead_port.h"
#include "ui/tests/settings/fake_geolocation.h"
#include "ui/tests/settings/wait_for.h"
#include "ui/tests/view_window.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;

using testing::waitUntil;

// Loads pieces of QML into an offscreen window over the fixture's store context, finds their items
// by object name, triggers them through their signals or their models, and saves pictures of the
// result. SetUp replaces state shared by the whole process: the screen hooks, the tile server and
// the geolocation source. It does so before the window is built, and TearDown puts them back after
// the window is gone. QML warnings are collected from before the base set-up until the window is
// destroyed, and one warning is enough to fail a test.
class SettingsViews : public testing::DocScreens {
 protected:
  void SetUp() override {
    warnings_.emplace();
    DocScreens::SetUp();
    screenHooks().settings = {};  // a started program filled them
    // The maps ask a port where nobody listens, with a cache of their own.
    tiles_ = fs::temp_directory_path() / ("korvane-views-tiles-" + std::to_string(::getpid()));
    // Has to be set before a map is loaded. The process id in the cache path keeps test runs side
    // by side apart.
    TileMapModel::useServer(dead_.tileUrl(), QString::fromStdString(tiles_.string()));
    useGeolocation(&device);
    views_.emplace();
  }
  void TearDown() override {
    // The window goes first, while the device, the tile settings and the warning collector it may
    // still use are in place.
    views_.reset();
    // No event loop runs here, so objects marked with deleteLater would stay alive. Sending the
    // events now destroys them while their warnings are still collected.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    screenHooks().settings = {};
    useGeolocation(nullptr);
    TileMapModel::useServer({}, {});
    fs::remove_all(tiles_);
    // The list is copied before the collector is destroyed, and checked last, so the clean-up is
    // complete even when warnings are found.
    const QStringList seen = testing::QmlWarnings::list();
    warnings_.reset();
    EXPECT_TRUE(seen.isEmpty()) << seen.join("\n").toStdString();
  }
  QObject* load(const QString& body, int width = 1000, int height = 900) {
    return views_->load(body, context.get(), width, height);
  }
  void grab(const std::string& picture) {
    views_->grab(testing::testOutDir("screens/settings") / picture);
  }
  // A missing item is recorded as a failure, but the test goes on with a null pointer. Where that
  // would be dereferenced later, an assertion has to come first.
  QObject* in(const char* name) {
    QObject* o = testing::findItem(views_->window(), name);
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
  // In Qt Quick `visible` is also false when a parent is hidden, so this tells whether the item
  // can be seen. A missing item fails the test through in().
  bool shown(const char* name) {
    QObject* o = in(name);
    return o && o->property("visible").toBool();
  }
  // Scrolls the page's body so that the item stands at its top.
  void scrollTo(QObject* page, const char* name) {
    auto* flick = qobject_cast<QQuickItem*>(testing::findItem(page, "pageFlick"));
    auto* item = qobject_cast<QQuickItem*>(in(name));
    // A failed assertion leaves this helper alone; the calling test runs on.
    ASSERT_TRUE(flick && item);
    auto* content = flick->property("contentItem").value<QQuickItem*>();
    // The position is measured within the content item, so the present scroll offset does not
    // enter: an item 600 pixels down gives contentY 600 from wherever the page stood.
    flick->setProperty("contentY", item->mapToItem(content, QPointF(0, 0)).y());
  }

  testing::FakeGeolocation device;
  testing::DeadPort dead_;
  fs::path tiles_;
  // Optional, so that SetUp and TearDown decide when collecting begins and ends, instead of the
  // order of the members.
  std::optional<testing::QmlWarnings> warnings_;
  std::optional<testing::ViewWindow> views_;
};

// `win` and `theme` are names the surrounding window provides to the loaded text.
const char* kPage =
    "SettingsPage { id: piece; anchors.fill: parent; storeContext: win.ctx; theme: theme }";

TEST_F(SettingsViews, EveryCardOfThePageAndTheEmptySlotsHidden) {
  CompanySettings firm = store().company();
  QImage logo(400, 200, QImage::Format_RGB32);
  logo.fill(QColor(0x0e, 0x7c, 0x7b));
  QByteArray png;
  QBuffer buffer(&png);
  logo.save(&buffer, "PNG");
  firm.logoBase64 = png.toBase64().toStdString();
  // The check digits are wrong on purpose, so that the second row has an error to show.
  firm.bankAccounts.push_back({.iban = "DE12345678901234567890", .bankName = "Zweitbank"});
  firm.datevUploadOutgoing = "rechnungen@example.de";
  store().company() = std::move(firm);
  // Stored before the page is loaded, so the page starts from these values without an edit, and
  // "Speichern" is disabled below.
  store().saveCompany();
  // Issues invoice number 1000, which the edit of the number range further down collides with.
  finalised();

  QObject* page = load(kPage);
  ASSERT_NE(page, nullptr);
  auto* settings = page->property("settings").value<SettingsModel*>();
  ASSERT_NE(settings, nullptr);
  EXPECT_FALSE(in("settingsSave")->property("enabled").toBool());
  // Each of these items must exist and be hidden: with no section hooked in, a slot leaves no gap
  // on the page.
  for (const char* slot : {"slot:apiSettings", "slot:bankConnections", "slot:periodLock",
                           "slot:update", "slot:helpInfo", "slot:sealedKeys", "slot:autoBackup",
                           "slot:dbCrypt", "layoutCard", "syncCard"})
    EXPECT_FALSE(shown(slot)) << slot;
  EXPECT_TRUE(shown("logoImage"));
  EXPECT_TRUE(shown("jsonBackup"));
  grab("page-top.png");

  settings->setNextNumber("invoice", "1000");  // behind the issued one
  settings->setText("name", "Muster Bau GmbH & Co. KG");
  // The button follows the edit and the right, not the number range error; such a range is refused
  // when save() is called.
  EXPECT_TRUE(in("settingsSave")->property("enabled").toBool());
  for (const char* card : {"firmCard", "bankCard", "taxCard", "documentsCard", "templatesSection",
                           "numberRangesCard", "consultantCard", "dataBackupCard"}) {
    // Each card is brought to the top first, so that it lies within the window when the picture is
    // taken.
    scrollTo(page, card);
    grab(std::string("card-") + card + ".png");
  }
  QObject* invoice = in("range:invoice");
  ASSERT_NE(invoice, nullptr);
  QObject* error = testing::findItem(invoice, "rangeError");
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->property("visible").toBool());
  EXPECT_TRUE(error->property("text").toString().contains("ist schon vergeben"));
  // The rows count from 0, so this is the second account added above.
  QObject* iban = testing::findItem(in("bankRow:1"), "bankIban");
  ASSERT_NE(iban, nullptr);
  EXPECT_EQ(iban->property("error").toString(), "IBAN ungültig");
}

TEST_F(SettingsViews, ASectionOfALaterScreenLoadsInItsSlot) {
  // Any section of the module with a repository serves as one of a later screen.
  screenHooks().settings.helpInfo = "AppearanceSection.qml";
  // Loaded after the hook is set, so the slot finds its section while the page is being built.
  QObject* page = load(kPage);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(shown("slot:helpInfo"));
  auto* slot = in("slot:helpInfo");
  auto* item = slot->property("item").value<QObject*>();
  ASSERT_NE(item, nullptr);
  // The slot has to hand its store context on to the section, which otherwise would have no
  // repository to work with.
  EXPECT_EQ(item->property("storeContext").value<StoreContext*>(), context.get());
  scrollTo(page, "slot:helpInfo");
  grab("slot-help-info.png");
}

TEST_F(SettingsViews, AUserWithoutTheRightGetsNoBackupAndNoSave) {
  repo->signInAs(Role::staff);
  repo->reopen(*context);
  QObject* page = load(kPage);
  ASSERT_NE(page, nullptr);
  // With this edit the page is dirty, so the missing right is the one reason left for the disabled
  // button.
  page->property("settings").value<SettingsModel*>()->setText("phone", "1");
  EXPECT_FALSE(in("settingsSave")->property("enabled").toBool());
  EXPECT_FALSE(shown("jsonBackup"));
  scrollTo(page, "dataBackupCard");
  grab("backup-staff.png");
}

// The geo card as the measurement sheet will host it: a page that stores
// what the card hands over, inside a stack that stands in for the shell.
const char* kGeoHost = R"(
Item {
    id: piece
    anchors.fill: parent
    property var point: null
    property bool editable: true
    property int saves: 0
    readonly property alias stack: stack
    ShellScope.shell: piece
    function push(page, properties, closed) { return stack.push(page, properties || {}); }
    function closePage(page) { if (stack.currentItem === page) stack.pop(); }
    function pop() { stack.pop(); }
    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item {
            GeoSection {
                objectName: "geoCard"
                x: 16; y: 16; width: 640
                point: piece.point
                editable: piece.editable
                storeContext: win.ctx
                onEdited: p => { piece.point = p; piece.saves += 1; }
            }
        }
    }
})";

TEST_F(SettingsViews, TheGeoCardItsDialogAndItsMap) {
  QObject* host = load(kGeoHost, 900, 700);
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(shown("geoNone"));
  grab("geo-empty.png");

  // From the device: the host stores it and the card shows it.
  QMetaObject::invokeMethod(in("geoDevice"), "clicked");
  // The position may arrive after the click has returned, so the test waits for the host's
  // counter, which rises with each `edited` signal.
  ASSERT_TRUE(waitUntil([&] { return host->property("saves").toInt() == 1; }));
  EXPECT_FALSE(shown("geoNone"));
  // Coordinates are shown with six decimals: 50.9375 becomes 50.937500.
  EXPECT_EQ(in("geoFact:Breitengrad")->property("text").toString(), "50.937500");
  EXPECT_EQ(notices->last(), "Standort übernommen (± 5 m)");
  grab("geo-device.png");

  // "Eingeben": the dialog with the position.
  QMetaObject::invokeMethod(in("geoManual"), "clicked");
  QObject* dialog = in("geoDialog");
  // The dialog counts as opened once its opening transition has ended, hence the wait.
  ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
  EXPECT_EQ(in("geoLat")->property("value").toString(), "50.937500");
  // Latitude ends at 90, so 91 is refused on accepting, and the dialog stays open with its error.
  QMetaObject::invokeMethod(in("geoLat"), "edited", Q_ARG(QString, "91"));
  QMetaObject::invokeMethod(in("geoAccept"), "clicked");
  EXPECT_TRUE(shown("geoError"));
  grab("geo-dialog-error.png");
  // One text for both values: the commas are decimal marks and the blank parts latitude from
  // longitude, giving 51.5 and 7.25. It replaces the refused 91, so accepting works now.
  QMetaObject::invokeMethod(in("geoPaste"), "edited", Q_ARG(QString, "51,5 7,25"));
  QMetaObject::invokeMethod(in("geoAccept"), "clicked");
  ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
  // One save from the device and one from the dialog; the refused attempt did not reach the host.
  EXPECT_EQ(host->property("saves").toInt(), 2);
  // Only the first seven letters are compared, so text after the source does not matter.
  EXPECT_EQ(in("geoFact:Quelle")->property("text").toString().left(7), "manuell");

  // "Auf Karte wählen": the picker on the point; a tap moves it.
  QMetaObject::invokeMethod(in("geoMap"), "clicked");
  auto* stack = host->property("stack").value<QObject*>();
  // The host's push() stands in for the shell, so the picker shows up as a second page on its
  // stack.
  ASSERT_TRUE(waitUntil([&] { return stack->property("depth").toInt() == 2; }));
  auto* picker = stack->property("currentItem").value<QObject*>();
  auto* map = picker->property("map").value<TileMapModel*>();
  ASSERT_NE(map, nullptr);
  // With a point the map opens close up, at zoom 18 and centred on it; without one it opens at
  // zoom 6, as checked at the end.
  EXPECT_EQ(map->zoom(), 18);
  EXPECT_NEAR(map->centerLat(), 51.5, 1e-9);
  EXPECT_TRUE(in("mapAccept")->property("enabled").toBool());
  testing::settle(300);  // the dead port answers: a grid instead of tiles
  grab("geo-map.png");
  auto* model = picker->property("picker").value<MapPickerModel*>();
  // Goes straight to the model with coordinates, so the result does not depend on pixels or on
  // tiles that do not load.
  model->tap(51.6, 7.3);
  QMetaObject::invokeMethod(in("mapAccept"), "clicked");
  // Accepting hands the point to the card and also closes the picker, which brings the depth back
  // to 1.
  ASSERT_TRUE(waitUntil([&] { return stack->property("depth").toInt() == 1; }));
  EXPECT_EQ(host->property("saves").toInt(), 3);
  EXPECT_EQ(in("geoFact:Breitengrad")->property("text").toString(), "51.600000");

  // Read-only without a position: the text and "Karte", a map that ignores taps.
  host->setProperty("point", QVariant());
  host->setProperty("editable", false);
  // The card follows the host's two properties through bindings; the window gets time to catch up
  // before it is checked.
  testing::settle();
  EXPECT_TRUE(shown("geoNone"));
  for (const char* hidden : {"geoDevice", "geoManual", "geoCopyLink", "geoRemove"})
    EXPECT_FALSE(shown(hidden)) << hidden;
  EXPECT_EQ(in("geoMap")->property("text").toString(), "Karte");
  grab("geo-read-only.png");
  QMetaObject::invokeMethod(in("geoMap"), "clicked");
  ASSERT_TRUE(waitUntil([&] { return stack->property("depth").toInt() == 2; }));
  picker = stack->property("currentItem").value<QObject*>();
  map = picker->property("map").value<TileMapModel*>();
  EXPECT_EQ(map->zoom(), 6);
  // Without a point the map falls back to a fixed centre.
  EXPECT_NEAR(map->centerLat(), 51.1634, 1e-9);
  EXPECT_FALSE(shown("mapAccept"));
  // The model itself has to ignore the tap; hiding the accept button alone would still let the
  // point be set.
  picker->property("picker").value<MapPickerModel*>()->tap(50, 8);
  EXPECT_FALSE(picker->property("picker").value<MapPickerModel*>()->hasPoint());
  EXPECT_EQ(in("mapTitle")->property("text").toString(), "Standort");
  grab("geo-map-read-only.png");
}

}  // namespace
}  // namespace korvane::ui

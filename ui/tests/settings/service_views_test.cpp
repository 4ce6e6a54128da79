// The service sections in the settings page's slots and their dialogs:
// each loads offscreen over a real repository without a QML warning and is
// grabbed to PNG; a sealed file chosen in the file dialog, checked and saved.
#include <gtest/gtest.h>

#include <QMetaObject>
#include <QQuickItem>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "core/src/sync/crypto.h"
#include "core/src/sync/sealed.h"
#include "data/src/credential_store.h"
#include "data/src/sealed_keys.h"
#include "ui/common/screen_hooks.h"
#include "ui/settings/service_common.h"
#include "ui/settings/settings.h"
#include "ui/settings/update_ui.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/find_item.h"
#include "ui/tests/qml_warnings.h"
#include "ui/tests/settings/wait_for.h"
#include "ui/tests/view_window.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;

// Loads the settings page offscreen over a real repository and keeps its secrets in memory. QML
// warnings are collected from SetUp until the views are torn down, and a single one fails the
// test, even if all its own checks passed.
class ServiceViews : public testing::DocScreens {
 protected:
  // The warning collector starts before anything else, so that messages from the base set-up and
  // from installing the screens are caught too.
  void SetUp() override {
    warnings_.emplace();
    DocScreens::SetUp();
    installServiceScreens(keys_);
    views_.emplace();
  }
  // The order matters: the views go first, then the objects they left for later deletion, and only
  // then is the warning list read. That way warnings raised while the page is destroyed still
  // count.
  void TearDown() override {
    views_.reset();
    // No event loop runs here, so objects marked with deleteLater would stay alive unless these
    // events are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The hooks and the secrets are global and outlive the fixture, while keys_ is its member.
    // Both are reset so that the next test does not reach a store that is gone.
    screenHooks().settings = {};
    useServiceSecrets(nullptr);
    const QStringList seen = testing::QmlWarnings::list();
    warnings_.reset();
    EXPECT_TRUE(seen.isEmpty()) << seen.join("\n").toStdString();
  }
  QObject* loadPage() {
    return views_->load(
        "SettingsPage { id: piece; anchors.fill: parent; storeContext: win.ctx; theme: theme }",
        context.get(), 1000, 900);
  }
  // A missing item records a failure but still returns null, so callers that go on to use the
  // result check it again.
  QObject* in(const char* name) {
    QObject* o = testing::findItem(views_->window(), name);
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
  // For a Qt Quick item, visible is also false when a parent is hidden, so this tells whether the
  // whole chain above it is shown.
  bool shown(const char* name) {
    QObject* o = in(name);
    return o && o->property("visible").toBool();
  }
  void scrollTo(QObject* page, const char* name) {
    auto* flick = qobject_cast<QQuickItem*>(testing::findItem(page, "pageFlick"));
    auto* item = qobject_cast<QQuickItem*>(in(name));
    ASSERT_TRUE(flick && item);
    auto* content = flick->property("contentItem").value<QQuickItem*>();
    // The position is measured within the scrolled content, so it does not depend on the current
    // scroll: an item 1200 down gives contentY 1200 each time.
    flick->setProperty("contentY", item->mapToItem(content, QPointF(0, 0)).y());
  }
  void grab(const std::string& picture) {
    views_->grab(testing::testOutDir("screens/service-views") / picture);
  }
  // Opens the popup of that name through `how` (a QML function without
  // arguments or "open"), grabs it and closes it again.
  void openAndGrab(const char* name, const char* how, const std::string& picture) {
    // The ASSERT lines leave only this helper and not the calling test, so the dialogs after a
    // failing one are still tried.
    QObject* popup = in(name);
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(popup, how)) << name;
    // Either property will do, because a popup with an opening animation is visible before it
    // counts as opened.
    ASSERT_TRUE(popup->property("opened").toBool() || popup->property("visible").toBool()) << name;
    grab(picture);
    QMetaObject::invokeMethod(popup, "close");
  }

  // Declared before the views and so destroyed after them, should TearDown not have cleared them.
  MemoryCredentialStore keys_;
  std::optional<testing::QmlWarnings> warnings_;
  std::optional<testing::ViewWindow> views_;
};

TEST_F(ServiceViews, EverySectionLoadsInItsSlot) {
  QObject* page = loadPage();
  ASSERT_NE(page, nullptr);
  for (const char* slot :
       {"slot:apiSettings", "slot:update", "slot:sealedKeys", "slot:autoBackup", "slot:dbCrypt"})
    EXPECT_TRUE(shown(slot)) << slot;
  EXPECT_TRUE(shown("syncCard"));
  for (const char* part :
       {"apiSubtitle", "backupSwitch", "backupNow", "dbCryptStatus", "consultantKey", "ownKeyLine",
        "updateInstalled", "updateSearch", "syncAddress", "syncConnect"})
    EXPECT_TRUE(shown(part)) << part;
  // Without a connection there is neither an e2e part nor a user list.
  EXPECT_FALSE(shown("e2eSection"));
  for (const char* slot : {"slot:apiSettings", "syncCard", "slot:sealedKeys", "slot:autoBackup",
                           "slot:dbCrypt", "slot:update"}) {
    scrollTo(page, slot);
    // The part after the colon names the picture: "slot:update" becomes section-update.png.
    grab(std::string("section-") + (slot + std::string(slot).find(':') + 1) + ".png");
  }
}

TEST_F(ServiceViews, TheDialogsOfTheSectionsOpen) {
  QObject* page = loadPage();
  ASSERT_NE(page, nullptr);
  openAndGrab("sealFileDialog", "open", "dialog-seal-file.png");
  openAndGrab("changeAddressDialog", "open", "dialog-change-address.png");
  openAndGrab("totpDialog", "openFresh", "dialog-totp.png");
  openAndGrab("e2eCodeDialog", "openFresh", "dialog-e2e-code.png");
  openAndGrab("e2eShareDialog", "openFresh", "dialog-share-key.png");
  QObject* editor = in("userEditor");
  ASSERT_NE(editor, nullptr);
  // openFor takes an int, which openAndGrab cannot pass, so this dialog is driven by hand. The -1
  // opens it for a new user instead of an existing row.
  ASSERT_TRUE(QMetaObject::invokeMethod(editor, "openFor", Q_ARG(int, -1)));
  grab("dialog-user-new.png");
  QMetaObject::invokeMethod(editor, "close");
  openAndGrab("dbCryptWork", "open", "dialog-db-work.png");
}

TEST_F(ServiceViews, TheUpdateDialogShowsTheNotesAndThePackage) {
  QObject* page = loadPage();
  ASSERT_NE(page, nullptr);
  // The update is described by hand, so the dialog is tested without a server or a download. The
  // checksum only has the right length of 64 hex digits, and the size is 50 times 1024 times 1024
  // bytes.
  UpdateInfo info;
  info.installiert = "1.25.4+64";
  info.plattform = std::string(plattformKey());
  info.paket = UpdatePaket{.version = "1.26.0",
                           .datei = "linux/korvane-1.26.0.run",
                           .sha256 = std::string(64, 'a'),
                           .groesse = 52'428'800};
  info.hinweise.push_back(
      {.version = "1.26.0", .titel = "Frühjahr", .punkte = {"Neu: Versiegelte Dateien"}});
  zeigeUpdateDialog(qobject_cast<QQuickItem*>(page), context.get(), info);
  QObject* intro = in("updateIntro");
  ASSERT_NE(intro, nullptr);
  EXPECT_TRUE(intro->property("text").toString().startsWith("Installiert ist 1.25.4+64. Paket für"))
      << intro->property("text").toString().toStdString();
  grab("dialog-update.png");
  QObject* later = in("updateLater");
  ASSERT_NE(later, nullptr);
  QMetaObject::invokeMethod(later, "clicked");
  // Clicking "Später" closes the dialog; sending the deferred deletions here clears away what it
  // left while the page still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// "Versiegelte Datei öffnen": the file chosen in the file dialog, the check
// shown, the content saved under the base name the sender gave; a damaged
// file is refused before anything is asked.
TEST_F(ServiceViews, ASealedFileOpensThroughTheFileDialogs) {
  QObject* page = loadPage();
  ASSERT_NE(page, nullptr);
  // Read from the same keys_ that the page was installed with, so a file sealed for this identity
  // is one the page can open.
  const SealedIdentity firm = ownIdentity(keys_, store().company().name);
  const SealedIdentity consultant = SealedIdentity::generate("Kanzlei Beispiel");
  const fs::path dir = testing::testOutDir("service-views-sealed");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "auswertung.korvane-versiegelt";
  // Written in binary mode, since sealed bytes must not be altered by line-end translation. The
  // name sealed inside climbs out of its folder on purpose; the save dialog below may suggest only
  // its last part.
  std::ofstream(file, std::ios::binary)
      << textOf(seal(bytesOf("Versiegelt-Prüftext-4711"), "../../etc/auswertung.txt",
                     {firm.publicKey()}, consultant));
  const fs::path damaged = dir / "kaputt.korvane-versiegelt";
  // The text starts like a sealed file but holds no valid content, so the refusal has to come from
  // reading it and not from its ending.
  std::ofstream(damaged) << "KORVANE-VERSIEGELT-1 nicht mehr";
  // Stands in for a user at the file dialog: it emits the button's signal, waits for the dialog,
  // sets the file and emits accepted itself. Closing it at the end lets the next call see it open
  // anew.
  auto choose = [&](const fs::path& chosen) {
    QObject* dialog = in("chooseSealed");
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(in("openSealed"), "clicked");
    ASSERT_TRUE(testing::waitUntil([&] { return dialog->property("visible").toBool(); }));
    dialog->setProperty("selectedFile",
                        QUrl::fromLocalFile(QString::fromStdString(chosen.string())));
    QMetaObject::invokeMethod(dialog, "accepted");
    QMetaObject::invokeMethod(dialog, "close");
  };

  choose(damaged);
  EXPECT_TRUE(notices->lastIsError());
  // Checked without waiting, so the refusal has to be complete by the time accepted returns.
  EXPECT_FALSE(in("sealedQuestion")->property("visible").toBool());

  choose(file);
  QObject* question = in("sealedQuestion");
  ASSERT_TRUE(testing::waitUntil([&] { return question->property("opened").toBool(); }));
  EXPECT_EQ(question->property("title").toString(), "Datei geprüft");
  EXPECT_TRUE(question->property("message").toString().contains("Kanzlei Beispiel"));
  grab("sealed-checked.png");
  // Nothing is saved yet: accepting the question about the sender leads on to the save dialog.
  QMetaObject::invokeMethod(question, "accept");
  QObject* save = in("sealedSaveDialog");
  ASSERT_TRUE(testing::waitUntil([&] { return save->property("opened").toBool(); }));
  QObject* name = testing::findItem(save, "saveFileName");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->property("text").toString(), "auswertung.txt");
  const fs::path target = dir / "auswertung.txt";
  // A full path in the name field decides the folder as well, which keeps the result inside the
  // test's own directory.
  name->setProperty("text", QString::fromStdString(target.string()));
  QMetaObject::invokeMethod(save, "save");
  ASSERT_TRUE(testing::waitUntil([&] { return fs::exists(target); }));
  EXPECT_EQ(testing::fileBytes(target), "Versiegelt-Prüftext-4711");
}

}  // namespace
}  // namespace korvane::ui

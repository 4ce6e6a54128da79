// The program started the way a user meets it, offscreen: a fresh data folder,
// the set-up screen, a restart, a lost key, and a database that cannot be read.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QVariantList>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "api/src/local_api.h"
#include "core/src/base/dates.h"
#include "core/src/base/text.h"
#include "core/src/sync/db_crypt.h"
#include "data/src/backup.h"
#include "data/src/db_codec.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"
#include "ui/settings/recovery.h"
#include "ui/shell/theme.h"
#include "ui/startup/backup_restore.h"
#include "ui/startup/startup_screens.h"
#include "ui/tests/held_lock.h"
#include "ui/tests/screen_checks.h"
#include "ui/tests/temp_app_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class Startup : public testing::TempAppFolder {
 protected:
  QObject* screenItem(const char* name) {
    QObject* item = find(name);
    EXPECT_NE(item, nullptr) << name;
    return item;
  }
  // Types into a text field of the window and runs the screen's function.
  void enter(const char* field, const QString& text) {
    QObject* f = find(field);
    ASSERT_NE(f, nullptr) << field;
    f->setProperty("text", text);
  }
  bool waitForScreen(const std::string& name) {
    return waitFor([&] { return screen() == name; });
  }
  // A filled button as the window draws it: its text stands out from its fill
  // (4.5:1) and the fill from the page beside it (3:1), whatever the renderer.
  void expectFilled(const char* name) {
    auto* button = qobject_cast<QQuickItem*>(find(name));
    ASSERT_NE(button, nullptr) << name;
    QImage shot = window->grabWindow();
    QRectF r = testing::sceneRect(button);
    testing::DrawnArea area = testing::drawnArea(shot, r);
    EXPECT_GE(area.contrast, 4.5) << name << ": " << area.ink.name().toStdString() << " auf "
                                  << area.ground.name().toStdString();
    QColor page = QColor::fromRgb(
        shot.pixel(static_cast<int>(r.right()) + 12, static_cast<int>(r.center().y())));
    EXPECT_GE(ui::contrast(area.ground.rgba(), page.rgba()), 3.0)
        << name << ": " << area.ground.name().toStdString() << " auf " << page.name().toStdString();
  }
  // A plain database with one contact, as an earlier run left it.
  void plainDatabaseWithContact(const std::string& name) {
    setupAppDatabase(std::nullopt, keys);
    auto store = Store::open(keys);
    ContactRecord c;
    c.name = name;
    store->saveContact(c);
    store->close();
  }
};

TEST_F(Startup, NewUserSetsUpWithANewKeyRestartsAndUnlocksWithThePrintedCode) {
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "setup");
  EXPECT_EQ(window->title().toStdString(), "Korvane");
  EXPECT_EQ(window->property("shell").value<QObject*>(), nullptr);
  saveScreen("startup-setup.png");

  // The new key shows its recovery code for printing and confirming.
  QMetaObject::invokeMethod(screenItem("setupApp"), "newKey");
  QObject* confirm = find("recoveryConfirm");
  ASSERT_NE(confirm, nullptr);
  ASSERT_TRUE(waitFor([&] { return confirm->property("opened").toBool(); }));
  const QString code = confirm->property("code").toString();
  ASSERT_EQ(code.size(), 14 * 4 + 13);
  saveScreen("startup-setup-recovery-code.png");
  EXPECT_FALSE(fs::exists(databaseLocation()));  // nothing written before the confirmation

  // A wrong last group keeps the dialog; the printed one completes the set-up.
  enter("lastGroup", "0000" == ui::lastGroupOf(code.toStdString()) ? "1111" : "0000");
  QMetaObject::invokeMethod(confirm, "confirm");
  EXPECT_TRUE(confirm->property("opened").toBool());
  enter("lastGroup", QString::fromStdString(ui::lastGroupOf(code.toStdString())).toLower());
  QMetaObject::invokeMethod(confirm, "confirm");
  ASSERT_TRUE(waitForScreen("main"));
  ASSERT_TRUE(waitFor([&] { return window->property("shell").value<QObject*>() != nullptr; }));
  EXPECT_EQ(isEncryptedDbFile(databaseLocation()), std::optional<bool>(true));
  EXPECT_TRUE(keys.entries.count(SecureDbKeyStore::kEntry));
  ASSERT_TRUE(waitFor([&] { return startup()->periodicTimer() != nullptr; }));
  EXPECT_EQ(startup()->periodicTimer()->interval(), 21'600'000);
  // The start ran the backup and the recurring plans; the timer's first turn is hours away.
  EXPECT_GT(startup()->periodicTimer()->remainingTime(), 21'000'000);
  saveScreen("startup-main.png");

  // The next start opens without asking.
  ASSERT_NE(startApp(), nullptr);
  EXPECT_EQ(screen(), "main");

  // The key is gone from the credential store: the unlock screen.
  closeApp();
  keys.entries.clear();
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "unlock");
  ui::UnlockScreen* unlock = startup()->unlock();
  ASSERT_NE(unlock, nullptr);
  EXPECT_TRUE(unlock->problemText().startsWith(
      "Die Datenbank ist verschlüsselt, der Schlüssel fehlt im Schlüsselbund dieses Geräts."));
  EXPECT_FALSE(unlock->hasPlainCopy());
  saveScreen("startup-unlock.png");
  expectFilled("unlockButton");

  const std::string otherCode = recoveryCodeOf(newDbKey());
  struct Wrong {
    QString typed;
    std::string error;
  };
  for (const Wrong& w : {
           Wrong{"", "Der Wiederherstellungsschlüssel hat 14 Gruppen zu je 4 Zeichen."},
           Wrong{QString::fromStdString(otherCode), "gehört zu einer anderen Datenbank"},
       }) {
    enter("codeField", w.typed);
    QMetaObject::invokeMethod(screenItem("unlockApp"), "go");
    QCoreApplication::processEvents();
    EXPECT_EQ(screen(), "unlock");
    EXPECT_NE(unlock->error().toStdString().find(w.error), std::string::npos)
        << unlock->error().toStdString();
    EXPECT_FALSE(unlock->busy());
  }
  saveScreen("startup-unlock-wrong-code.png");

  enter("codeField", code);
  QMetaObject::invokeMethod(screenItem("unlockApp"), "go");
  ASSERT_TRUE(waitForScreen("main"));
  EXPECT_TRUE(keys.entries.count(SecureDbKeyStore::kEntry));
  EXPECT_NE(window->property("shell").value<QObject*>(), nullptr);
}

TEST_F(Startup, WithoutEncryptionOnlyOnceTheBoxIsTicked) {
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "setup");
  QMetaObject::invokeMethod(screenItem("setupApp"), "plain");
  QObject* button = find("plainConfirm");
  QObject* box = find("plainCheck");
  ASSERT_TRUE(button && box);
  EXPECT_FALSE(button->property("enabled").toBool());
  box->setProperty("checked", true);
  EXPECT_TRUE(button->property("enabled").toBool());
  saveScreen("startup-setup-plain.png");
  QMetaObject::invokeMethod(button, "clicked");
  ASSERT_TRUE(waitForScreen("main"));
  EXPECT_EQ(isEncryptedDbFile(databaseLocation()), std::optional<bool>(false));
  EXPECT_TRUE(keys.entries.empty());
}

TEST_F(Startup, UnlockOffersThePlainCopyAndItsRestoreLeadsToTheSetUpScreen) {
  plainDatabaseWithContact("Müller Bau GmbH");
  std::string code = recoveryCodeOf(newDbKey());
  setupAppDatabase(code, keys);
  Store::open(keys)->close();  // converts, leaving the plain file beside
  keys.entries.clear();
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "unlock");
  ASSERT_TRUE(startup()->unlock()->hasPlainCopy());
  EXPECT_FALSE(startup()->unlock()->plainCopyWhen().isEmpty());
  saveScreen("startup-unlock-plain-copy.png");

  QMetaObject::invokeMethod(find("restorePlainCopy"), "clicked");
  QObject* question = find("restoreQuestion");
  ASSERT_TRUE(waitFor([&] { return question->property("opened").toBool(); }));
  QMetaObject::invokeMethod(question, "accept");
  ASSERT_TRUE(waitForScreen("setup"));
  EXPECT_TRUE(startup()->setup()->hasData());
  EXPECT_TRUE(startup()->setup()->intro().startsWith(
      "Die vorhandene Datenbank ist noch nicht verschlüsselt. "));
}

TEST_F(Startup, UnreadableDatabaseShowsTheErrorScreenAndABackupBringsItBack) {
  plainDatabaseWithContact("Alpha");
  const fs::path backups = AutoBackup::defaultDir();
  ASSERT_EQ(backups.string().rfind(dir.string(), 0), 0u) << backups;  // never the user's folder
  fs::create_directories(backups);
  fs::copy_file(databaseLocation(), backups / "korvane-2026-01-05.db");
  // A head the engine refuses as a whole (its version no number): no file of
  // another kind, and no damage it can read past.
  std::ofstream(databaseLocation(), std::ios::trunc) << "{\"version\":\"eins\"}\n";

  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "error");
  ui::ErrorScreen* failure = startup()->failure();
  ASSERT_NE(failure, nullptr);
  // What happened and what to do in German; the parser's text and the log behind "Details".
  EXPECT_EQ(failure->message().toStdString(), "Die Datenbank ließ sich nicht öffnen.");
  EXPECT_TRUE(failure->advice().startsWith("Bitte „Erneut versuchen“ wählen"));
  EXPECT_NE(failure->details().toStdString().find("Invalid database format"), std::string::npos);
  EXPECT_TRUE(failure->logPath().endsWith("fehler.log"));
  ASSERT_EQ(failure->backups().size(), 1);
  EXPECT_EQ(failure->backups()[0].toMap()["name"].toString(), "korvane-2026-01-05.db");
  saveScreen("startup-error.png");
  expectFilled("retryButton");
  QObject* details = find("errorDetails");
  ASSERT_NE(details, nullptr);
  EXPECT_FALSE(details->property("visible").toBool());
  QMetaObject::invokeMethod(find("detailsToggle"), "clicked");
  EXPECT_TRUE(details->property("visible").toBool());
  EXPECT_NE(find("logPath")->property("text").toString().toStdString().find("fehler.log"),
            std::string::npos);
  saveScreen("startup-error-details.png");

  // "Erneut versuchen" on the same file shows the screen again, as a new item
  // once the old one is gone.
  QPointer<QObject> firstScreen = find("errorApp");
  QMetaObject::invokeMethod(failure, "retry");
  ASSERT_TRUE(waitFor([&] {
    return startup()->failure() && startup()->failure() != failure && firstScreen.isNull();
  }));

  QMetaObject::invokeMethod(find("errorApp"), "restore", Q_ARG(int, 0));
  QObject* question = find("backupQuestion");
  ASSERT_TRUE(waitFor([&] { return question->property("opened").toBool(); }));
  QMetaObject::invokeMethod(question, "accept");
  ASSERT_TRUE(waitForScreen("main"));
  Store* store = startup()->storeContext()->store();
  ASSERT_EQ(store->contacts.size(), 1u);
  EXPECT_EQ(store->contacts[0].name, "Alpha");
  // The unreadable file is kept beside the database.
  bool kept = false;
  for (const auto& e : fs::directory_iterator(fs::path(databaseLocation()).parent_path()))
    kept |= e.path().filename().string().starts_with("korvane.vor-wiederherstellung-");
  EXPECT_TRUE(kept);
  ErrorLog::_flush();
  EXPECT_NE(readWholeFile(*ErrorLog::path()).find("[Hintergrund]"), std::string::npos);
}

// Another process has the database open: no restore, rewrite or setting
// aside touches its file, and the start offers no backup in its place.
TEST_F(Startup, NothingReplacesADatabaseAnotherProcessHolds) {
  plainDatabaseWithContact("Alpha");
  const std::string db = databaseLocation();
  const fs::path folder = fs::path(db).parent_path();
  const fs::path backups = AutoBackup::defaultDir();
  fs::create_directories(backups);
  fs::copy_file(db, backups / "korvane-2026-01-05.db");
  fs::copy_file(db, folder / "korvane.vor-verschluesselung-2026-01-04.db");
  auto names = [&] {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
  };
  const std::string bytes = readWholeFile(db);
  const std::set<std::string> before = names();
  testing::HeldLock held(db + ".lock");
  ASSERT_TRUE(held.holding());

  const Bytes key = newDbKey();
  const std::vector<std::pair<std::string, std::function<void()>>> replacing = {
      {"Sicherung einsetzen",
       [&] { ui::restoreBackup((backups / "korvane-2026-01-05.db").string(), db); }},
      {"Datei beiseitelegen", [&] { setDatabaseFileAside(db); }},
      {"unverschlüsselte Kopie einsetzen",
       [&] {
         restorePlainCopy(db, (folder / "korvane.vor-verschluesselung-2026-01-04.db").string());
       }},
      {"verschlüsseln", [&] { _rewrite(db, nullptr, dbCodec(key), "vor-verschluesselung"); }},
  };
  for (const auto& [name, replace] : replacing) {
    SCOPED_TRACE(name);
    EXPECT_ANY_THROW(replace());
    EXPECT_EQ(readWholeFile(db), bytes);
    EXPECT_EQ(names(), before);
  }
  try {
    ui::restoreBackup((backups / "korvane-2026-01-05.db").string(), db);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Korvane läuft bereits mit diesen Daten.");
  }

  // The start names it and offers no backup for a whole database.
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "error");
  ui::ErrorScreen* failure = startup()->failure();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->title(), "Korvane läuft bereits");
  EXPECT_EQ(failure->message(), "Korvane läuft bereits mit diesen Daten.");
  EXPECT_TRUE(failure->backups().isEmpty());
  EXPECT_FALSE(failure->offersBackups());
  EXPECT_TRUE(failure->canRetry());
  saveScreen("startup-in-use.png");
  held.release();
  QMetaObject::invokeMethod(failure, "retry");
  ASSERT_TRUE(waitForScreen("main"));
  EXPECT_EQ(startup()->storeContext()->store()->contacts.size(), 1u);
}

TEST_F(Startup, UnreadableRecordOpensTheMainWindowWithANotice) {
  plainDatabaseWithContact("Alpha");
  {
    auto db = mervask::databaseFactoryIo().openDatabase(databaseLocation());
    db->transaction([](mervask::MervaskTransaction& t) {
      textStore("contacts")
          .record("broken")
          .put(t, Json{{"id", "broken"}, {"name", Json::array()}});
    });
    db->close();
  }
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "main");
  EXPECT_EQ(startup()->storeContext()->store()->unreadable.size(), 1u);
  QObject* notice = find("notice");
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(waitFor([&] { return notice->property("opened").toBool(); }));
  // What happened and what to do; which record, the parser's text and the log behind "Details".
  const std::string text = notice->property("text").toString().toStdString();
  EXPECT_EQ(text,
            "1 Datensatz ließ sich nicht lesen und wird nicht angezeigt. Er bleibt unverändert in "
            "der Datenbank. Bitte den Support verständigen und ihm die Details schicken.");
  EXPECT_TRUE(notice->property("error").toBool());
  const std::string details = notice->property("details").toString().toStdString();
  EXPECT_EQ(details.rfind("contacts / broken: ", 0), 0u) << details;
  EXPECT_NE(details.find("Fehlerprotokoll: "), std::string::npos);
  QObject* shown = find("noticeDetails");
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->property("visible").toBool());
  saveScreen("startup-unreadable-notice.png");
  QMetaObject::invokeMethod(find("noticeDetailsToggle"), "clicked");
  EXPECT_TRUE(shown->property("visible").toBool());
  saveScreen("startup-unreadable-notice-details.png");
  EXPECT_TRUE(notice->property("opened").toBool());  // a notice with details stays
}

// A damaged file, an empty file and a foreign one, however short: each is
// named and logged before the firm is used, with the newest backup offered;
// none is taken for a new firm while the backup holds one, and nothing of it
// changes before the choice, so that a start ended before it asks again.
TEST_F(Startup, DamagedDatabaseIsNamedLoggedAndTheNewestBackupOffered) {
  using Damage = std::function<void(std::string & file)>;
  struct Case {
    std::string name;
    Damage damage;
    bool repaired;  // opened with the readable rest
  };
  const std::vector<Case> cases = {
      {"file cut to half", [](std::string& f) { f.resize(f.size() / 2); }, true},
      {"16 bytes flipped",
       [](std::string& f) {
         for (std::size_t i = f.size() / 2; i < f.size() / 2 + 16; ++i) f[i] = ~f[i];
       },
       true},
      {"settings line cut",
       [](std::string& f) {
         const std::size_t at = f.rfind("themeMode");
         const std::size_t end = f.find('\n', at);
         f.erase(at, end - at);
       },
       true},
      {"first ten bytes", [](std::string& f) { f.resize(10); }, true},
      {"other JSON", [](std::string& f) { f = "{\"hallo\": \"welt\"}\n"; }, true},
      {"0-byte file", [](std::string& f) { f.clear(); }, false},
      {"foreign file", [](std::string& f) { f = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n"; }, false},
      {"picture", [](std::string& f) { f = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); },
       false},
  };
  constexpr std::size_t kContacts = 300;
  Json report = Json::array();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    closeApp();
    fs::remove_all(fs::path(databaseLocation()).parent_path());
    fs::remove_all(AutoBackup::defaultDir());
    dbCryptStatus() = DbCryptStatus{};
    ErrorLog::usePath((fs::path(appDataDir()) / "fehler.log").string());
    setupAppDatabase(std::nullopt, keys);
    {
      auto store = Store::open(keys);
      for (std::size_t i = 0; i < kContacts; ++i) {
        ContactRecord contact;
        contact.name = "Kunde " + std::to_string(i);
        store->saveContact(contact);
      }
      store->ui.themeMode = "dark";
      store->saveUi();
      store->close();
    }
    const fs::path backups = AutoBackup::defaultDir();
    fs::create_directories(backups);
    fs::copy_file(databaseLocation(), backups / "korvane-2026-01-05.db");
    std::string file = readWholeFile(databaseLocation());
    c.damage(file);
    std::ofstream(databaseLocation(), std::ios::binary | std::ios::trunc) << file;

    // The first start ends without a choice; the next one asks again.
    ASSERT_NE(startApp(), nullptr);
    ASSERT_EQ(screen(), "error");
    const std::string asked = startup()->failure()->message().toStdString();
    closeApp();
    EXPECT_EQ(readWholeFile(databaseLocation()), file);
    for (const auto& e : fs::directory_iterator(fs::path(databaseLocation()).parent_path()))
      EXPECT_EQ(e.path().filename().string().find("beschaedigt"), std::string::npos) << e.path();
    ASSERT_NE(startApp(), nullptr);
    ASSERT_EQ(screen(), "error");
    EXPECT_EQ(window->property("shell").value<QObject*>(), nullptr);  // the firm not in use
    EXPECT_EQ(startup()->localApi(), nullptr);
    ui::ErrorScreen* failure = startup()->failure();
    ASSERT_NE(failure, nullptr);
    const std::string message = failure->message().toStdString();
    const bool offered = failure->backups().size() == 1 &&
                         failure->backups()[0].toMap()["name"] == "korvane-2026-01-05.db";
    EXPECT_TRUE(offered);
    ErrorLog::_flush();
    const std::string log = readWholeFile(*ErrorLog::path());
    EXPECT_EQ(message, asked);
    if (c.repaired) {
      EXPECT_EQ(message.rfind("Die Datenbank war beschädigt: ", 0), 0u) << message;
      EXPECT_NE(message.find("Aus der Sicherung vom "), std::string::npos) << message;
      EXPECT_NE(log.find("[Datenbank] Die Datenbank war beschädigt: "), std::string::npos) << log;
      EXPECT_FALSE(failure->canRetry());
      EXPECT_EQ(failure->details(), "");  // no parser's words
      // Held while it waits: no second copy replaces or mends it meanwhile.
      EXPECT_THROW(holdDatabaseFile(databaseLocation()), DbInUse);
      // The loss as the file tells it, then against the backup: what could be
      // read and what is missing make up what the backup holds.
      const std::optional<std::int64_t> inBackup =
          recordsInFile((backups / "korvane-2026-01-05.db").string());
      ASSERT_TRUE(inBackup);
      std::int64_t readable = 0;
      std::int64_t missing = 0;
      if (const auto at = message.find("Lesbar sind noch "); at != std::string::npos)
        readable = std::stoll(message.substr(at + 17));
      for (const std::string verb : {" fehlt ", " fehlen "})
        if (const auto at = message.find(verb); at != std::string::npos)
          missing = std::stoll(message.substr(at + verb.size()));
      EXPECT_EQ(readable + missing, *inBackup) << message;
      if (c.name == "file cut to half") {
        EXPECT_NE(message.find("Die Datei bricht mitten in einer Zeile ab: Was danach stand, "
                               "fehlt."),
                  std::string::npos)
            << message;
        // The same words without the backup, which only adds what it holds more.
        closeApp();
        fs::rename(backups, dir / "beiseite");
        ASSERT_NE(startApp(), nullptr);
        ASSERT_NE(startup()->failure(), nullptr);
        const std::string alone = startup()->failure()->message().toStdString();
        EXPECT_EQ(message.rfind(alone, 0), 0u) << alone;
        EXPECT_EQ(alone.find("Sicherung"), std::string::npos) << alone;
        EXPECT_EQ(startup()->failure()->carryOnText(), "Mit den lesbaren Daten weiterarbeiten");
        closeApp();
        fs::rename(dir / "beiseite", backups);
        ASSERT_NE(startApp(), nullptr);
        failure = startup()->failure();
        ASSERT_NE(failure, nullptr);
      }
    } else if (c.name == "0-byte file") {
      EXPECT_NE(message.find("ist leer (0 Byte). Aus der Sicherung vom "), std::string::npos)
          << message;
      EXPECT_EQ(failure->carryOnText(), "");  // no new firm while the backup holds one
    } else {
      EXPECT_EQ(failure->title(), "Die Datei ist keine Korvane-Datenbank");
      EXPECT_EQ(message.rfind("Die Datei " + databaseLocation() +
                                  " ist keine Korvane-Datenbank. Aus der Sicherung vom ",
                              0),
                0u)
          << message;
      EXPECT_FALSE(failure->advice().contains("belegt"));
      EXPECT_EQ(failure->details(), "");
      EXPECT_EQ(failure->carryOnText(), "");
    }
    EXPECT_TRUE(isValidUtf8(log)) << log;
    std::size_t after = 0;
    if (!failure->carryOnText().isEmpty()) {
      // Going on with the readable rest.
      QMetaObject::invokeMethod(find("carryOnButton"), "clicked");
      ASSERT_TRUE(waitForScreen("main"));
      after = startup()->storeContext()->store()->contacts.size();
      // Only the choice changed the file: the copy beside it is the file as it was.
      bool kept = false;
      for (const auto& e : fs::directory_iterator(fs::path(databaseLocation()).parent_path()))
        kept |= e.path().filename().string().starts_with("korvane.db.beschaedigt-") &&
                readWholeFile(e.path().string()) == file;
      EXPECT_TRUE(kept);
      if (c.name == "settings line cut") {
        EXPECT_EQ(after, kContacts);
        EXPECT_EQ(startup()->storeContext()->store()->ui.themeMode, "system");
      } else {
        EXPECT_LT(after, kContacts);
      }
    } else {
      // The newest backup brings the firm back.
      QMetaObject::invokeMethod(find("errorApp"), "restore", Q_ARG(int, 0));
      QObject* question = find("backupQuestion");
      ASSERT_TRUE(waitFor([&] { return question->property("opened").toBool(); }));
      QMetaObject::invokeMethod(question, "accept");
      ASSERT_TRUE(waitForScreen("main"));
      EXPECT_EQ(startup()->storeContext()->store()->contacts.size(), kContacts);
    }
    report.push_back(Json{{"case", c.name},
                          {"recordsBefore", kContacts},
                          {"recordsAfter", after},
                          {"message", message},
                          {"logged", log.find("[Datenbank]") != std::string::npos ||
                                         log.find("[Hintergrund]") != std::string::npos},
                          {"backupOffered", offered}});
    EXPECT_TRUE(report.back()["logged"].get<bool>());
  }
  std::ofstream(testing::testOutDir("db") / "damaged-open.json") << report.dump(1);
}

// A whole line in the middle that is no record is named as such, not as a
// file that ends inside a line; the restore question says how many records
// that are readable now the backup lacks, and where they stay; the restore
// leaves nothing of its own in the backup folder.
TEST_F(Startup, TheRestoreQuestionSaysWhatIsReadableNowAndNotInTheBackup) {
  setupAppDatabase(std::nullopt, keys);
  const fs::path backups = AutoBackup::defaultDir();
  {
    auto store = Store::open(keys);
    auto add = [&](int from, int to) {
      for (int i = from; i < to; ++i) {
        ContactRecord contact;
        contact.name = "Kunde " + std::to_string(i);
        store->saveContact(contact);
      }
    };
    add(0, 50);
    ASSERT_TRUE(runAutoBackup(*store, true));
    add(50, 70);
    store->close();
  }
  const std::string db = databaseLocation();
  std::string file = readWholeFile(db);
  const std::size_t at = file.rfind('\n', file.find("\"Kunde 10\"")) + 1;
  file.replace(at, file.find('\n', at) - at, "{kein JSON");
  std::ofstream(db, std::ios::binary | std::ios::trunc) << file;

  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "error");
  ui::ErrorScreen* failure = startup()->failure();
  ASSERT_NE(failure, nullptr);
  const std::string message = failure->message().toStdString();
  EXPECT_EQ(message.rfind("Die Datenbank war beschädigt: 1 Zeile ließ sich nicht lesen. Lesbar "
                          "sind noch ",
                          0),
            0u)
      << message;
  EXPECT_EQ(message.find("mitten in einer Zeile"), std::string::npos) << message;
  const std::string kept = "korvane.vor-wiederherstellung-" + Date::today().toIso() + ".db";
  const QString lacking = QString::fromStdString(
      " 20 Datensätze, die jetzt lesbar sind, fehlen in der Sicherung; sie bleiben nur in „" +
      kept + "“ erhalten.");
  EXPECT_EQ(failure->restoreNote(0), lacking);

  QMetaObject::invokeMethod(find("errorApp"), "restore", Q_ARG(int, 0));
  QObject* question = find("backupQuestion");
  ASSERT_TRUE(waitFor([&] { return question->property("opened").toBool(); }));
  EXPECT_TRUE(question->property("message").toString().endsWith(lacking))
      << question->property("message").toString().toStdString();
  saveScreen("startup-restore-question.png");
  QMetaObject::invokeMethod(question, "accept");
  ASSERT_TRUE(waitForScreen("main"));
  EXPECT_EQ(startup()->storeContext()->store()->contacts.size(), 50u);
  // The 20 stay in the file the restore set aside, and only there.
  const std::string keptPath = (fs::path(db).parent_path() / kept).string();
  ASSERT_TRUE(fs::exists(keptPath));
  EXPECT_EQ(readWholeFile(keptPath), file);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(backups))
    names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with("korvane-") && names[0].ends_with(".db")) << names[0];
}

TEST_F(Startup, ALockSetElsewhereIsCommittedToTheJournalAtStart) {
  plainDatabaseWithContact("Alpha");
  {
    // A lock saved without its batch, as it arrives from another device.
    auto store = Store::open(keys);
    store->company().lockedUntil = LocalDateTime(Date{2024, 3, 31});
    store->saveCompany();
    ASSERT_TRUE(store->journal.empty());
    store->close();
  }
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "main");
  Store* store = startup()->storeContext()->store();
  ASSERT_EQ(store->journal.size(), 1u);
  EXPECT_EQ(store->journalCheck().batches[0].to, (Date{2024, 3, 31}));
  EXPECT_TRUE(store->journalCheck().problems.empty());
}

TEST_F(Startup, TheLocalApiStartsWhenSwitchedOn) {
  plainDatabaseWithContact("Alpha");
  {
    auto store = Store::open(keys);
    store->ui.apiEnabled = true;
    store->ui.apiPort = 0;
    store->saveUi();
    store->close();
  }
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "main");
  api::LocalApi* localApi = startup()->localApi();
  ASSERT_NE(localApi, nullptr);
  EXPECT_TRUE(localApi->running()) << localApi->startError().value_or("");
  EXPECT_EQ(startup()->storeContext()->store()->ui.apiToken.size(), 32u);
  EXPECT_TRUE(std::filesystem::exists(*localApi->_infoFile()));
}

// Without a keyring the API's key is made anew at every start; that is no
// save of the user's, so no start says "Einstellungen gespeichert".
TEST_F(Startup, WithoutKeyringAStartSpeaksOfNoSave) {
  keys.unavailable = "org.freedesktop.secrets fehlt";
  {
    auto store = Store::open(keys);
    store->ui.apiEnabled = true;
    store->ui.apiPort = 0;
    store->saveUi();
    store->close();
  }
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    ASSERT_NE(startApp(), nullptr);
    ASSERT_EQ(screen(), "main");
    const Store* store = startup()->storeContext()->store();
    ASSERT_NE(startup()->localApi(), nullptr);
    EXPECT_TRUE(startup()->localApi()->running());
    EXPECT_EQ(store->ui.apiToken.size(), 32u);  // a key for this run
    EXPECT_TRUE(store->syncNotes.empty()) << store->syncNotes.front();
  }
}

TEST_F(Startup, ThemeModeAndAccentComeFromTheDevicePreferences) {
  plainDatabaseWithContact("Alpha");
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "main");
  auto* theme = qobject_cast<ui::ThemeModel*>(find("theme"));
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(theme->accent(), QColor::fromRgba(ui::kDefaultAccent));
  Store* store = startup()->storeContext()->store();
  store->ui.themeMode = "dark";
  store->ui.accent = 0xFFF26B3A;
  store->saveUi();
  EXPECT_TRUE(theme->darkMode());
  EXPECT_EQ(theme->theme().palette, ui::Kacheln::theme(true, 0xFFF26B3A).palette);
  saveScreen("startup-dark-orange.png");
  // Every named accent in the dark: texts and icons stand out (checked with each screen).
  for (auto [accent, name] : {std::pair{0xFF0E7C7BU, "petrol"}, std::pair{0xFFD97706U, "amber"},
                              std::pair{0xFFC4513AU, "terracotta"}}) {
    store->ui.accent = accent;
    store->saveUi();
    saveScreen(std::string("startup-dark-") + name + ".png");
  }
  store->ui.themeMode = "irgendwas";
  store->ui.accent.reset();
  store->saveUi();
  EXPECT_EQ(theme->darkMode(), ui::darkForThemeMode("system"));
  EXPECT_EQ(theme->accent(), QColor::fromRgba(ui::kDefaultAccent));
}

TEST_F(Startup, GermanLocaleShippedFontsAndABackupFailureLeftToTheSettings) {
  plainDatabaseWithContact("Alpha");
  {
    // The backup folder is a file: every automatic backup fails.
    auto store = Store::open(keys);
    store->ui.backupEnabled = true;
    store->ui.backupDir = (dir / "kein-ordner").string();
    std::ofstream(dir / "kein-ordner") << "x";
    store->saveUi();
    store->close();
  }
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "main");

  EXPECT_EQ(QLocale().language(), QLocale::German);
  EXPECT_EQ(QLocale().toString(1234.5, 'f', 2).toStdString(), "1.234,50");
  if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm")) {
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Abbrechen");
  }
  EXPECT_EQ(QGuiApplication::font().family().toStdString(), "Inter");
  EXPECT_EQ(window->property("font").value<QFont>().family().toStdString(), "Inter");

  ASSERT_TRUE(waitFor([&] { return startup()->periodicTimer() != nullptr; }));
  Store* store = startup()->storeContext()->store();
  EXPECT_FALSE(store->ui.backupError.empty());
  ErrorLog::_flush();
  if (auto log = ErrorLog::path(); log && fs::exists(*log)) {
    EXPECT_EQ(readWholeFile(*log).find("[Hintergrund]"), std::string::npos) << readWholeFile(*log);
  }
}

}  // namespace
}  // namespace korvane

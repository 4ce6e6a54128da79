// The database encryption section over a started program: its lines for an
// encrypted file, switching the encryption off (the repository closed
// first, the program ended through the restart seam) and a refused key.
#include "ui/settings/db_crypt_ui.h"

#include <gtest/gtest.h>

#include <QMetaObject>

#include "data/src/db_encryption.h"
#include "ui/settings/recovery.h"
#include "ui/settings/service_common.h"
#include "ui/tests/temp_app_folder.h"

namespace korvane::testing {
namespace {

class DbCryptSection : public TempAppFolder {
 protected:
  void SetUp() override {
    TempAppFolder::SetUp();
    saved_ = ui::restartProgram();
    ui::restartProgram() = [this] { ++restarts; };
  }
  void TearDown() override {
    ui::restartProgram() = saved_;
    TempAppFolder::TearDown();
  }
  // The set-up with a new key, its printout confirmed.
  void setUpEncrypted() {
    ASSERT_NE(startApp(), nullptr);
    ASSERT_EQ(screen(), "setup");
    QMetaObject::invokeMethod(find("setupApp"), "newKey");
    QObject* confirm = find("recoveryConfirm");
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(waitFor([&] { return confirm->property("opened").toBool(); }));
    code = confirm->property("code").toString().toStdString();
    find("lastGroup")->setProperty("text", QString::fromStdString(ui::lastGroupOf(code)));
    QMetaObject::invokeMethod(confirm, "confirm");
    ASSERT_TRUE(waitFor([&] { return screen() == "main"; }));
  }

  int restarts = 0;
  std::string code;
  std::function<void()> saved_;
};

TEST_F(DbCryptSection, SwitchedOffTheFileIsPlainAndTheProgramEnds) {
  setUpEncrypted();
  ui::DbCryptModel m;
  m.setStoreContext(startup()->storeContext());
  EXPECT_TRUE(m.encrypted());
  EXPECT_TRUE(m.confirmed());
  EXPECT_TRUE(m.statusText().startsWith("Datenbank auf diesem Gerät verschlüsselt (AES-256-GCM"));
  EXPECT_TRUE(m.statusText().contains(m.keyId()));
  EXPECT_FALSE(ui::remindsRecovery(dbCryptInfo())) << "the printout is confirmed";

  // A code of another database: nothing is rewritten, and still the end.
  m.takeOverKey("ABCD-EFGH");
  EXPECT_TRUE(m.working());
  m.runWork();
  EXPECT_TRUE(m.resultShown());
  EXPECT_EQ(m.resultTitle(), "Nicht ausgeführt");
  EXPECT_TRUE(m.resultText().contains("Die Datenbank ist unverändert."));
  EXPECT_EQ(isEncryptedDbFile(databaseLocation()), std::optional<bool>(true));
  m.quit();
  EXPECT_EQ(restarts, 1);

  // Off: the repository is closed before the file is rewritten.
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "main");
  m.setStoreContext(startup()->storeContext());
  m.disable();
  m.runWork();
  EXPECT_EQ(m.resultTitle(), "Fertig") << m.resultText().toStdString();
  EXPECT_TRUE(m.resultText().startsWith("Die Datenbank ist jetzt unverschlüsselt."));
  EXPECT_EQ(isEncryptedDbFile(databaseLocation()), std::optional<bool>(false));
  m.quit();
  EXPECT_EQ(restarts, 2);
}

TEST(DbCryptTexts, TheReminderAsksOnlyForAnUnconfirmedCode) {
  struct Case {
    bool encrypted, confirmed, code, reminds;
  };
  for (const Case& c : std::vector<Case>{{true, false, true, true},
                                         {true, true, true, false},
                                         {true, false, false, false},
                                         {false, false, true, false}}) {
    DbCryptInfo info;
    info.encrypted = c.encrypted;
    info.confirmed = c.confirmed;
    if (c.code) info.recoveryCode = "AAAA-BBBB";
    EXPECT_EQ(ui::remindsRecovery(info), c.reminds) << c.encrypted << c.confirmed << c.code;
  }
  DbCryptInfo plain;
  plain.reason = "Auf Wunsch ausgeschaltet.";
  EXPECT_EQ(ui::dbCryptStatusText(plain),
            "Datenbank auf diesem Gerät nicht verschlüsselt. Auf Wunsch ausgeschaltet.");
}

}  // namespace
}  // namespace korvane::testing

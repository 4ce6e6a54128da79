#include "data/src/ui_prefs.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "data/src/credential_store.h"

namespace korvane {
namespace {

TEST(UiPrefs, EmptyMapGivesTheDefaultsAndTheRecordLacksTheToken) {
  UiPrefs p = UiPrefs::fromJson(Json::object());
  Json j = p.toJson();
  EXPECT_EQ(j.dump(), UiPrefs{}.toJson().dump());
  EXPECT_EQ(j["themeMode"], "system");
  EXPECT_TRUE(j["accent"].is_null());
  EXPECT_EQ(j["apiPort"], 8137);
  EXPECT_EQ(j["smtpPort"], 587);
  EXPECT_EQ(j["smtpSecurity"], "starttls");
  EXPECT_EQ(j["mailBccSelf"], true);
  EXPECT_EQ(j["backupEnabled"], true);
  EXPECT_TRUE(j["recurringAuto"].is_null());
  EXPECT_FALSE(j.contains("apiToken"));
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys.front(), "themeMode");
  EXPECT_EQ(keys[4], "apiAllowFinalize");
  EXPECT_EQ(keys.back(), "bankConnections");
  EXPECT_EQ(keys.size(), 29u);
}

TEST(UiPrefs, RoundTripKeepsNoneValuesAndListOrder) {
  UiPrefs p;
  p.accent = 0xFF112233;
  p.recurringAuto = false;
  p.mailSignatureCustom = Json{{"name", "Eigene"}, {"lines", Json::array({"a", "b"})}};
  p.dismissedRuleSuggestions = {"z", "a", "m"};
  BankConnection first;
  first.id = "bank1";
  first.name = "Sparkasse";
  first.ibans = {"DE2", "DE1"};
  BankConnection second;
  second.id = "bank0";
  second.kind = "qonto";
  p.bankConnections = {first, second};
  UiPrefs back = UiPrefs::fromJson(p.toJson());
  EXPECT_EQ(back.toJson().dump(), p.toJson().dump());
  EXPECT_EQ(back.bankConnections[0].ibans, (std::vector<std::string>{"DE2", "DE1"}));
  EXPECT_EQ(back.recurringAuto, std::optional<bool>(false));

  UiPrefs nones = UiPrefs::fromJson(UiPrefs{}.toJson());
  EXPECT_FALSE(nones.accent);
  EXPECT_FALSE(nones.recurringAuto);
  EXPECT_FALSE(nones.mailSignatureCustom);
}

TEST(UiPrefs, WrongTypesAreTypeErrors) {
  for (const char* text :
       {R"({"apiEnabled": "ja"})", R"({"dismissedRuleSuggestions": [1]})",
        R"({"mailSignatureCustom": "x"})", R"({"bankConnections": [3]})", R"({"smtpPort": "587"})"})
    EXPECT_THROW(UiPrefs::fromJson(Json::parse(text)), TypeError) << text;
}

TEST(UiPrefs, SmtpConfiguredNeedsHostAndUser) {
  UiPrefs p;
  p.smtpHost = "mail.example.de";
  EXPECT_FALSE(p.smtpConfigured());
  p.smtpUser = "info";
  EXPECT_TRUE(p.smtpConfigured());
  p.smtpHost.clear();
  EXPECT_FALSE(p.smtpConfigured());
}

TEST(UiPrefs, ApiTokenMovesFromAnOlderRecordIntoTheCredentialStore) {
  MemoryCredentialStore store;
  UiPrefs old = UiPrefs::fromJson(Json{{"apiEnabled", true}, {"apiToken", "geheim"}});
  EXPECT_TRUE(old.takeOverApiToken(store));
  EXPECT_EQ(store.entries.at(UiPrefs::kApiTokenEntry), "geheim");
  EXPECT_EQ(old.toJson().dump().find("geheim"), std::string::npos);

  UiPrefs fresh = UiPrefs::fromJson(old.toJson());
  EXPECT_FALSE(fresh.takeOverApiToken(store));
  EXPECT_EQ(fresh.apiToken, "geheim");

  fresh.apiToken.clear();
  fresh.storeApiToken(store);
  EXPECT_FALSE(store.entries.count(UiPrefs::kApiTokenEntry));
}

TEST(BankConnection, LabelsIdsAndCopies) {
  struct Case {
    std::string name, kind, label;
  };
  for (const auto& c : std::vector<Case>{{"  ", "qonto", "Qonto Business-API"},
                                         {"", "fints", "Bank über FinTS (PIN/TAN)"},
                                         {"", "ebics", "ebics"},
                                         {" Hausbank ", "fints", "Hausbank"}}) {
    BankConnection b;
    b.kind = c.kind;
    b.name = c.name;
    EXPECT_EQ(b.label(), c.label) << c.kind;
  }

  BankConnection b;
  ASSERT_TRUE(b.id.starts_with("bank"));
  for (char ch : b.id.substr(b.id.size() - 4))
    EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z')) << b.id;
  EXPECT_NE(BankConnection{}.id, b.id);
  EXPECT_TRUE(b.isFints());
  b.ibans = {"DE1"};
  BankConnection c = b.copy();
  EXPECT_EQ(c.id, b.id);
  c.ibans.push_back("DE2");
  EXPECT_EQ(b.ibans.size(), 1u);

  auto read = BankConnection::fromJson(Json{{"ibans", Json::array({"DE1", 42})}});
  EXPECT_EQ(read.ibans, (std::vector<std::string>{"DE1", "42"}));
  EXPECT_TRUE(read.id.starts_with("bank"));
}

}  // namespace
}  // namespace korvane

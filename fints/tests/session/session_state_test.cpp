/*
 * Checks what survives when a session is saved as JSON and restored into a new protocol object.
 * The cases take one complete saved text, change a part of it, restore it and look at both the
 * returned SessionState and the protocol's login guard. These two are judged separately: damage
 * may cost the session its cached data while a recorded login refusal still stands. Which of them
 * is kept depends on the owner list, on the kind of damage and on whether the PIN was typed just
 * now.
 */
#include "fints/src/session/session_state.h"

#include <gtest/gtest.h>

#include "fints/src/v3/protocol.h"
#include "fints/tests/support/qt_loop.h"

namespace korvane::fints {
namespace {

const std::string kPin = "Kv8mQ3zT";
// 64 lower case hex digits, the form a suspension digest must have; the cases further down show
// that upper case or 63 digits are not accepted.
const std::string kDigest(64, 'a');

FinTsConfig config(const std::string& url = "https://banking.example.de/fints") {
  return FinTsConfig(
      {.url = url, .bankCode = "12030000", .userId = "kunde1", .productId = "KORVANETEST"});
}

// The clock function holds a pointer to this object, so a fixture must outlive its protocol and
// must not be moved. Changing nowMillis later moves the time the protocol sees.
struct Fixture {
  std::int64_t nowMillis = 1'767'225'600'000;  // 2026-01-01
  ProtocolEnvironment environment() {
    testing::qtApp();
    ProtocolEnvironment env;
    env.clock = [this] { return LocalDateTime::fromEpochMicros(nowMillis * 1000, true); };
    return env;
  }
};

// A saved text as a later client gets it, with one part changed.
Json savedObject() {
  // The suspension expires at 1767225660000, 60 seconds after the fixture's starting time, so it
  // is still valid when restored. The account has no countryCode, which exercises the default.
  return Json::parse(R"({"format":1,"version":"v300",
    "owner":["banking.example.de","12030000","kunde1","kunde1"],
    "session":{"allowedMethods":["942","946"],"tanMethod":"942","tanMedium":"Handy",
      "sepaUpdVersion":3,
      "sepaAccounts":[{"iban":"DE02120300000001234567","bic":"BYLADEM1001",
        "accountNumber":"1234567","subAccount":null,"bankCode":"12030000"}],
      "suspension":{"digest":")" +
                     kDigest + R"(","expiresAt":1767225660000}},
    "protocol":{"systemId":"SYS1","bpd":null,"bpdAnonymous":false,"bpdFetchedAt":null,
      "upd":null,"tanMediumNames":{},"tanMediumBlanksNoted":true,"tanDemandedFor":["HKKAZ"]},
    "loginGuard":{"refusal":[{"code":"9340","reference":null,"text":"PIN falsch",
      "parameters":[]}],"unreadLogins":1}})");
}

// Restores the full text, saves it again and compares the two as JSON, so a field lost on either
// way shows up.
TEST(FintsSessionState, RestoresEverythingAndSavesTheSameBack) {
  Fixture f;
  FinTs3Protocol protocol(config(), kPin, f.environment());
  const SessionState state = restoreSession(savedObject().dump(), protocol);
  EXPECT_EQ(state.tanMethod, "942");
  EXPECT_EQ(state.tanMedium, "Handy");
  EXPECT_EQ(state.allowedMethods, (std::vector<std::string>{"942", "946"}));
  ASSERT_TRUE(state.sepaAccounts);
  EXPECT_EQ(state.sepaAccounts->front().countryCode, "280");  // absent: "280"
  EXPECT_EQ(state.sepaUpdVersion, 3);
  ASSERT_TRUE(state.suspension);
  EXPECT_EQ(protocol.systemId(), "SYS1");
  EXPECT_TRUE(protocol.guard().hasRefusal());
  // The restored guard knows the refusal but no longer the PIN it belonged to.
  EXPECT_TRUE(protocol.guard().forgotten());
  EXPECT_EQ(protocol.guard().unreadLogins(), 1);

  Json expected = savedObject();
  // Saving writes out the default that restoring filled in, so the expected text has to name it.
  expected["session"]["sepaAccounts"][0]["countryCode"] = "280";
  Json saved = Json::parse(saveSession(protocol, state));
  // Key order as written: the account's country code comes before the bank code.
  Json account = expected["session"]["sepaAccounts"][0];
  expected["session"]["sepaAccounts"][0] =
      Json{{"iban", account["iban"]}, {"bic", account["bic"]}, {"accountNumber", "1234567"},
           {"subAccount", nullptr},   {"countryCode", "280"},  {"bankCode", "12030000"}};
  EXPECT_EQ(saved, expected);

  // Once the suspension has expired it is written as null.
  f.nowMillis = 1'767'225'660'001;
  // The state still holds the suspension; saveSession compares it with the protocol's clock and
  // leaves it out.
  saved = Json::parse(saveSession(protocol, state));
  EXPECT_TRUE(saved["session"]["suspension"].is_null());
}

// A different user or a longer owner list makes the text someone else's, and not even the refusal
// is taken over. With another host or version, or a damaged session or protocol part, the refusal
// stays and the cached data goes. A malformed suspension costs only itself.
TEST(FintsSessionState, ForeignAndDamagedTextsRestoreNothingOrOnlyTheGuard) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    bool guardRestored;
    bool sessionRestored;
  };
  const std::vector<Case> cases{
      {"another host", [](Json& o) { o["owner"][0] = "other.example.de"; }, true, false},
      {"another version", [](Json& o) { o["version"] = "v220"; }, true, false},
      {"owner too long", [](Json& o) { o["owner"].push_back("x"); }, false, false},
      {"another user", [](Json& o) { o["owner"][2] = "kunde2"; }, false, false},
      {"session not an object", [](Json& o) { o["session"] = "x"; }, true, false},
      {"protocol damaged", [](Json& o) { o["protocol"]["systemId"] = 5; }, true, false},
      {"suspension upper case",
       [](Json& o) { o["session"]["suspension"]["digest"] = std::string(64, 'A'); }, true, true},
      {"suspension 63 digits",
       [](Json& o) { o["session"]["suspension"]["digest"] = std::string(63, 'a'); }, true, true},
  };
  for (const auto& c : cases) {
    Fixture f;
    FinTs3Protocol protocol(config(), kPin, f.environment());
    Json o = savedObject();
    c.change(o);
    const SessionState state = restoreSession(o.dump(), protocol);
    EXPECT_EQ(protocol.guard().hasRefusal(), c.guardRestored) << c.name;
    // The TAN method comes from the session part and the system id from the protocol part. Both
    // follow one flag, because damage in either part discards both.
    EXPECT_EQ(state.tanMethod.has_value(), c.sessionRestored) << c.name;
    EXPECT_EQ(protocol.systemId().has_value(), c.sessionRestored) << c.name;
    // Holds in the last two cases as well, where the rest of the session is restored.
    EXPECT_FALSE(state.suspension) << c.name;
  }
  Fixture f;
  FinTs3Protocol protocol(config(), kPin, f.environment());
  // No saved text at all means nothing is known against this login, so no refusal arises. An empty
  // text, in the next test, counts as damaged and leaves one.
  EXPECT_FALSE(restoreSession(std::nullopt, protocol).tanMethod);
  EXPECT_FALSE(protocol.guard().hasRefusal());
}

// The text kept for this connection, damaged so that it no longer tells
// whether a refusal stood: one stands (its reason lost), unless the user
// just typed the PIN.
TEST(FintsSessionState, DamagedTextsLeaveAStandingRefusal) {
  const std::string saved = savedObject().dump();
  // Gives the full saved text with one change applied, each time from a fresh copy.
  const auto without = [](std::function<void(Json&)> change) {
    Json o = savedObject();
    change(o);
    return o.dump();
  };
  const std::vector<std::pair<const char*, std::string>> cases{
      {"empty text", ""},
      {"not json", "not json"},
      {"cut short", saved.substr(0, saved.size() / 2)},
      {"not an object", "[1]"},
      {"format missing", without([](Json& o) { o.erase("format"); })},
      {"format as text", without([](Json& o) { o["format"] = "1"; })},
      {"format 2", without([](Json& o) { o["format"] = 2; })},
      {"owner missing", without([](Json& o) { o.erase("owner"); })},
      {"owner not a list", without([](Json& o) { o["owner"] = "kunde1"; })},
      {"owner entry a number", without([](Json& o) { o["owner"][2] = 1; })},
      {"guard state missing", without([](Json& o) { o.erase("loginGuard"); })},
      {"guard state null", without([](Json& o) { o["loginGuard"] = nullptr; })},
      {"refusal entry missing", without([](Json& o) { o["loginGuard"].erase("refusal"); })},
      {"unread logins missing", without([](Json& o) { o["loginGuard"].erase("unreadLogins"); })},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    Fixture f;
    FinTs3Protocol protocol(config(), kPin, f.environment());
    restoreSession(text, protocol);
    // Must hold before check() is tried, as the exception expected there comes from this refusal.
    ASSERT_TRUE(protocol.guard().hasRefusal());
    EXPECT_TRUE(protocol.guard().forgotten());
    try {
      protocol.guard().check();
      // Reached only if check() lets the login through.
      ADD_FAILURE();
    } catch (const FinTsLoginRefusedException& e) {
      EXPECT_EQ(e.message(), kRefusalReasonLost);
    }

    // The same text with the third argument true, for a PIN typed just now: the unknown refusal is
    // dropped and the guard keeps the PIN.
    FinTs3Protocol typed(config(), kPin, f.environment());
    restoreSession(text, typed, true);
    EXPECT_FALSE(typed.guard().hasRefusal());
    EXPECT_EQ(typed.guard().pin(), kPin);
  }
  // A damaged version still restores the guard's own refusal.
  Fixture f;
  FinTs3Protocol protocol(config(), kPin, f.environment());
  // Owner and guard parts are intact here, so the refusal comes back with its code 9340 and raises
  // the PIN exception, not the one for a lost reason.
  restoreSession(without([](Json& o) { o["version"] = 300; }), protocol);
  EXPECT_THROW(protocol.guard().check(), FinTsPinException);
}

TEST(FintsSessionState, DamagedGuardStateNeverFreesALogin) {
  // Three ways to spoil the guard part: a count that is not a whole number, a refusal that is text
  // instead of a list, and a refusal entry without its code. The first even says that no refusal
  // stood, yet one is assumed because the part as a whole cannot be relied on.
  for (const Json& guard : {Json{{"refusal", nullptr}, {"unreadLogins", 1.5}},
                            Json{{"refusal", "9340"}, {"unreadLogins", 0}},
                            Json{{"refusal", Json::array({Json{{"text", "no code"}}})}}}) {
    Fixture f;
    FinTs3Protocol protocol(config(), kPin, f.environment());
    Json o = savedObject();
    o["loginGuard"] = guard;
    restoreSession(o.dump(), protocol);
    ASSERT_TRUE(protocol.guard().hasRefusal()) << guard.dump();
    try {
      protocol.guard().check();
    } catch (const FinTsLoginRefusedException& e) {
      EXPECT_EQ(e.message(), kRefusalReasonLost);
    }
  }
}

// A PIN typed just now answers a refusal over the PIN, so both the refusal and the count of unread
// logins are cleared. It does not answer code 3072, where the bank changed the login data, so that
// refusal stays.
TEST(FintsSessionState, PinEnteredNowDropsAStaleRefusalButNotChangedLoginData) {
  Fixture f;
  FinTs3Protocol fresh(config(), kPin, f.environment());
  Json o = savedObject();
  o["loginGuard"]["unreadLogins"] = 2;
  restoreSession(o.dump(), fresh, true);
  EXPECT_FALSE(fresh.guard().hasRefusal());
  EXPECT_EQ(fresh.guard().unreadLogins(), 0);
  EXPECT_EQ(fresh.guard().pin(), kPin);

  FinTs3Protocol changed(config(), kPin, f.environment());
  // Only the code differs from the first half of the test; the text and the count stay as they
  // were.
  o["loginGuard"]["refusal"][0]["code"] = "3072";
  restoreSession(o.dump(), changed, true);
  EXPECT_THROW(changed.guard().check(), FinTsLoginDataChangedException);
}

TEST(FintsSessionState, EmptySepaListIsNoCacheAndNothingSecretIsSaved) {
  Fixture f;
  FinTs3Protocol protocol(config(), kPin, f.environment());
  Json o = savedObject();
  o["session"]["sepaAccounts"] = Json::array();
  o["loginGuard"] = Json{{"refusal", nullptr}, {"unreadLogins", 0}};
  const SessionState state = restoreSession(o.dump(), protocol);
  // An empty list comes back as no value, so it is not mistaken for a cached answer of the bank.
  EXPECT_FALSE(state.sepaAccounts);
  const std::string text = saveSession(protocol, state);
  EXPECT_EQ(text.find(kPin), std::string::npos);
  // The host is taken from the URL without scheme and path. The configuration sets only a user id,
  // and it fills both of the last two places.
  EXPECT_EQ(Json::parse(text)["owner"],
            Json::array({"banking.example.de", "12030000", "kunde1", "kunde1"}));
}

}  // namespace
}  // namespace korvane::fints

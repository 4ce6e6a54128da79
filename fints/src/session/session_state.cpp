/*
 * Turns what a client has learned into one JSON text and back. saveSession collects the owner, the
 * SessionState, the protocol's own state and the login guard's state. restoreSession takes them
 * apart in a fixed order: owner and format, then the guard, then host and version, and last the
 * session and protocol parts. The guard comes before the parts that can still be rejected, so a
 * refusal to log in outlives their loss.
 */
#include "fints/src/session/session_state.h"

#include <algorithm>
#include <cstdint>

#include "core/src/base/errors.h"
#include "fints/src/v3/protocol.h"
#include "fints/src/v3/upd.h"

namespace korvane::fints {
namespace {

Json textOrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

// Rounds down, also before the epoch, where plain division would round towards zero: -1500
// microseconds give -1 - 1 = -2 milliseconds, not -1. A saved expiry is therefore never later than
// the real one.
std::int64_t millisOf(const LocalDateTime& t) {
  const std::int64_t micros = t.toEpochMicros();
  return micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
}

std::optional<std::string> savedText(const Json& object, std::string_view key) {
  const auto v = readSaved(object, key, SavedKind::text);
  if (!v) return std::nullopt;
  return v->get<std::string>();
}

Json feedbackToJson(const FinTsFeedback& f) {
  Json o = Json::object();
  o["code"] = f.code;
  o["reference"] = textOrNull(f.reference);
  o["text"] = f.text;
  o["parameters"] = f.parameters;
  return o;
}

FinTsFeedback feedbackFromJson(const Json& object) {
  if (!object.is_object()) throw FormatError("Saved state: a feedback entry is not an object");
  FinTsFeedback f;
  f.code = readSaved(object, "code", SavedKind::text, false)->get<std::string>();
  f.reference = savedText(object, "reference");
  f.text = savedText(object, "text").value_or("");
  for (const auto& p :
       readSavedList(object, "parameters", SavedKind::text).value_or(std::vector<Json>{}))
    f.parameters.push_back(p.get<std::string>());
  return f;
}

struct GuardState {
  // Unset means no refusal; a set but empty list is a refusal whose reason is unknown. Test
  // whether it is set, not whether it has entries.
  std::optional<FeedbackList> refusal;
  std::int64_t unreadLogins = 0;
};

// A damaged guard state never frees a login: it reads as a refusal whose
// reason is lost. Every key is always written, so a missing one is damage.
GuardState savedGuardState(const Json& object) {
  try {
    const auto guard = readSaved(object, "loginGuard", SavedKind::object, false);
    // Presence is tested apart from the values because null is a valid refusal entry: saveSession
    // writes it when there is none.
    if (!guard->contains("refusal") || !guard->contains("unreadLogins"))
      return GuardState{FeedbackList{}, 0};
    GuardState state;
    if (const auto list = readSavedList(*guard, "refusal", SavedKind::object)) {
      FeedbackList feedback;
      for (const auto& f : *list) feedback.push_back(feedbackFromJson(f));
      state.refusal = std::move(feedback);
    }
    state.unreadLogins = readSavedInt(*guard, "unreadLogins").value_or(0);
    return state;
  } catch (const FormatError&) {
    return GuardState{FeedbackList{}, 0};
  }
}

// Damage here costs only the suspension: a wrong type, a missing time or a malformed digest gives
// none, and the rest of the session can still be restored.
std::optional<HeldSuspension> heldSuspensionOf(const Json& object) {
  try {
    const auto held = readSaved(object, "suspension", SavedKind::object);
    if (!held) return std::nullopt;
    const std::string digest =
        readSaved(*held, "digest", SavedKind::text, false)->get<std::string>();
    const auto expiresAt = readSavedTime(*held, "expiresAt");
    const bool hex = digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
                       return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                     });
    if (!expiresAt || !hex) return std::nullopt;
    return HeldSuspension{digest, *expiresAt};
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

std::string hostOf(const FinTsConfig& config) {
  return WebAddress::parse(config.url()).host.value_or("");
}

}  // namespace

Json accountToJson(const Account& a) {
  Json o = Json::object();
  o["iban"] = textOrNull(a.iban);
  o["bic"] = textOrNull(a.bic);
  o["accountNumber"] = textOrNull(a.accountNumber);
  o["subAccount"] = textOrNull(a.subAccount);
  o["countryCode"] = a.countryCode;
  o["bankCode"] = a.bankCode;
  return o;
}

Account accountFromJson(const Json& object) {
  if (!object.is_object()) throw FormatError("Saved state: an account is not an object");
  Account a;
  a.iban = savedText(object, "iban");
  a.bic = savedText(object, "bic");
  a.accountNumber = savedText(object, "accountNumber");
  a.subAccount = savedText(object, "subAccount");
  a.countryCode = savedText(object, "countryCode").value_or("280");
  a.bankCode = readSaved(object, "bankCode", SavedKind::text, false)->get<std::string>();
  return a;
}

Json SessionState::toJson(const LocalDateTime& now) const {
  Json o = Json::object();
  o["allowedMethods"] = allowedMethods ? Json(*allowedMethods) : Json();
  o["tanMethod"] = textOrNull(tanMethod);
  o["tanMedium"] = textOrNull(tanMedium);
  o["sepaUpdVersion"] = sepaUpdVersion ? Json(*sepaUpdVersion) : Json();
  if (sepaAccounts) {
    Json list = Json::array();
    for (const auto& a : *sepaAccounts) list.push_back(accountToJson(a));
    o["sepaAccounts"] = list;
  } else {
    o["sepaAccounts"] = nullptr;
  }
  // A suspension that expires exactly at `now` is still written; one microsecond later it becomes
  // null.
  if (suspension && !(now.toEpochMicros() > suspension->expiresAt.toEpochMicros())) {
    o["suspension"] =
        Json{{"digest", suspension->digest}, {"expiresAt", millisOf(suspension->expiresAt)}};
  } else {
    o["suspension"] = nullptr;
  }
  return o;
}

SessionState SessionState::fromJson(const Json& object) {
  const auto allowed = readSavedList(object, "allowedMethods", SavedKind::text);
  const auto sepa = readSavedList(object, "sepaAccounts", SavedKind::object);
  const auto version = readSavedInt(object, "sepaUpdVersion");
  const auto method = savedText(object, "tanMethod");
  const auto medium = savedText(object, "tanMedium");
  SessionState state;
  state.tanMethod = method;
  state.tanMedium = medium;
  if (allowed) {
    std::vector<std::string> codes;
    for (const auto& c : *allowed) codes.push_back(c.get<std::string>());
    state.allowedMethods = std::move(codes);
  }
  // An empty account list counts as nothing cached, so sepaAccounts stays unset. The version is
  // taken over only together with accounts; without them it is ignored, even when out of range.
  if (sepa && !sepa->empty()) {
    std::vector<Account> accounts;
    for (const auto& a : *sepa) accounts.push_back(accountFromJson(a));
    // Checked before the cast, which could not keep the number: 2147483648 is one above INT32_MAX
    // and throws.
    if (version && (*version < INT32_MIN || *version > INT32_MAX))
      throw FormatError("Saved state: \"sepaUpdVersion\" is not an integer");
    state.cacheSepaAccounts(
        std::move(accounts),
        version ? std::optional<int>(static_cast<int>(*version)) : std::nullopt);
  }
  state.suspension = heldSuspensionOf(object);
  return state;
}

// The order matters to restoreSession, which compares entry 0, the host, apart from the others.
// The customer id falls back here, so leaving it out and repeating the user id give the same
// owner.
std::vector<std::string> ownerOf(const FinTsConfig& config) {
  return {hostOf(config), config.bankCode(), config.userId(),
          config.customerId().value_or(config.userId())};
}

std::string saveSession(FinTs3Protocol& protocol, const SessionState& state) {
  Json o = Json::object();
  o["format"] = 1;
  o["version"] = "v300";
  o["owner"] = ownerOf(protocol.config());
  o["session"] = state.toJson(protocol.now());
  o["protocol"] = protocol.saveState();
  // Both guard keys are written even when there is nothing to tell, since savedGuardState reads a
  // missing one as damage.
  Json guard = Json::object();
  if (const auto refusal = protocol.guard().storedRefusalFeedback()) {
    Json list = Json::array();
    for (const auto& f : *refusal) list.push_back(feedbackToJson(f));
    guard["refusal"] = list;
  } else {
    guard["refusal"] = nullptr;
  }
  guard["unreadLogins"] = protocol.guard().unreadLogins();
  o["loginGuard"] = guard;
  return o.dump();
}

// Until the guard is restored, a plain return of {} leaves it as it is, while damaged() puts up a
// refusal unless the PIN was just typed. Which one applies depends on whose text it is, so the
// order of the checks matters.
SessionState restoreSession(const std::optional<std::string>& text, FinTs3Protocol& protocol,
                            bool pinEnteredNow) {
  if (!text) return {};
  // The connector hands in the text kept for this connection: where it can no
  // longer be read it may have held a refusal, so one stands, lest a wrong
  // stored PIN go out again. Only a PIN the user just typed starts clean.
  const auto damaged = [&] {
    if (!pinEnteredNow) protocol.guard().restoreState(FeedbackList{}, 0);
    return SessionState{};
  };
  const Json object = Json::parse(*text, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return damaged();
  // A readable owner other than this user and bank code is another user's
  // text: nothing of it is restored.
  const auto owner = object.find("owner");
  const auto expected = ownerOf(protocol.config());
  if (owner == object.end() || !owner->is_array()) return damaged();
  // A different number of entries is read as another user's text, and the check keeps the indexing
  // below in range.
  if (owner->size() != expected.size()) return {};
  // Starts at 1: a changed host alone must not discard the guard state, so entry 0 is compared
  // only after the guard is restored.
  for (std::size_t i = 1; i < expected.size(); ++i) {
    if (!(*owner)[i].is_string()) return damaged();
    if ((*owner)[i].get<std::string>() != expected[i]) return {};
  }
  const auto format = object.find("format");
  // Follows the owner check, so another user's text in a different format leaves the guard alone,
  // while this user's own counts as damaged.
  if (format == object.end() || !format->is_number() || *format != 1) return damaged();
  try {
    // The guard's knowledge belongs to the user, whatever the server.
    GuardState guard = savedGuardState(object);
    if (pinEnteredNow) {
      // The empty list of a damaged guard state holds no 3072 either, so a newly typed PIN clears
      // that refusal too.
      if (guard.refusal && !has(*guard.refusal, "3072")) guard.refusal.reset();
      guard.unreadLogins = 0;
    }
    protocol.guard().restoreState(guard.refusal, guard.unreadLogins);
    const Json& host = (*owner)[0];
    const auto version = savedText(object, "version");
    if (!host.is_string() || host.get<std::string>() != expected[0] || version != "v300") return {};
    // Read before the protocol is touched, so a FormatError in the session part leaves the
    // protocol without restored data.
    SessionState state =
        SessionState::fromJson(*readSaved(object, "session", SavedKind::object, false));
    protocol.restoreState(*readSaved(object, "protocol", SavedKind::object, false),
                          state.tanMedium);
    return state;
  } catch (const FormatError&) {
    return {};
  }
}

}  // namespace korvane::fints

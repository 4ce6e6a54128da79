/*
 * Turns HIUPA and HIUPD segments into the user's accounts and allowed transactions, and reads
 * typed values back from saved JSON. Upd3::fromSegments takes the general data from the first
 * HIUPA, then sends every HIUPD through accountOf and extensionOf, which both choose group
 * positions by segment version. AccountExtension::tryParse checks an extension far more widely
 * than it stores it. The readSaved functions share one lookup, in which null counts as missing.
 */
#include "fints/src/v3/upd.h"

#include <cmath>
#include <map>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "fints/src/core/amount.h"
#include "fints/src/core/errors.h"
#include "fints/src/util/bank_dates.h"
#include "fints/src/v3/bpd.h"
#include "fints/src/v3/segments.h"

namespace korvane::fints {

namespace {

// Past the end counts as absent, so a short account group needs no length check by the caller.
std::optional<std::string> updAt(const Texts& texts, std::size_t i) {
  return i < texts.size() ? texts[i] : std::nullopt;
}

// The version sits in the header group, element 2. A missing one reads as 0, which layoutOf treats
// like the versions below 5.
int versionOf(const Segment& s) { return static_cast<int>(s.integer(0, 2).value_or(0)); }

// Group positions of an HIUPD by its version.
struct UpdLayout {
  // typeCode means something only when hasTypeCode is true; otherwise it holds a placeholder 0,
  // which would point at the header group.
  std::size_t customerId, typeCode, currency, holder1, holder2, product, firstTransaction;
  bool hasTypeCode;
};

// From version 6 the IBAN takes group 2 and pushes the rest back by one. Version 5 has the type
// code but no IBAN, and older versions have neither, so the transactions start at group 10, 9 or
// 8.
UpdLayout layoutOf(int version) {
  if (version >= 6) return {3, 4, 5, 6, 7, 8, 10, true};
  if (version == 5) return {2, 3, 4, 5, 6, 7, 9, true};
  return {2, 0, 3, 4, 5, 6, 8, false};
}

// Scans to the end of the segment and keeps order and duplicates. Groups that hold no transaction
// code are skipped, as from version 6 the JSON extension is looked for in the same range.
std::vector<std::string> transactionsOf(const Segment& s) {
  std::vector<std::string> out;
  for (std::size_t i = layoutOf(versionOf(s)).firstTransaction; i < s.groupCount(); ++i) {
    const auto code = s.text(i);
    if (code && isTransactionCode(*code)) out.push_back(*code);
  }
  return out;
}

// Gives none when the segment names neither an account number nor an IBAN. `complete` comes from
// HIUPA and is the same for every account of one call.
std::optional<Account> accountOf(const Segment& s, const std::string& bankCode,
                                 const std::string& countryCode, bool complete) {
  const int version = versionOf(s);
  // Must run before the positional reads below: it brings a group without sub-account into the
  // four-field order number, sub-account, country, bank.
  const Texts national = nationalAccountFields(s.texts(1));
  Account a;
  a.accountNumber = updAt(national, 0);
  a.subAccount = updAt(national, 1);
  a.countryCode = updAt(national, 2).value_or(countryCode);
  a.bankCode = updAt(national, 3).value_or(bankCode);
  if (version >= 6) a.iban = s.text(2);
  if (!a.accountNumber && !a.iban) return std::nullopt;
  const UpdLayout l = layoutOf(version);
  a.customerId = s.text(l.customerId);
  if (l.hasTypeCode) {
    // A number outside the 32-bit range leaves the type code unset, since the cast would otherwise
    // change its value.
    if (const auto n = s.integer(l.typeCode); n && *n >= INT32_MIN && *n <= INT32_MAX)
      a.typeCode = static_cast<int>(*n);
  }
  a.currency = s.text(l.currency);
  std::string owner;
  // Two holder names become one, with a single blank between them; when only one is present, no
  // blank is added.
  for (const auto& name : {s.text(l.holder1), s.text(l.holder2)}) {
    if (!name) continue;
    if (!owner.empty()) owner += ' ';
    owner += *name;
  }
  owner = trimBlanks(owner);
  if (!owner.empty()) a.ownerName = owner;
  a.productName = s.text(l.product);
  a.allowedTransactions = transactionsOf(s);
  a.allowedTransactionsComplete = complete;
  return a;
}

// The first group from 10 on that starts with '{' decides: if it can't be parsed, the result is
// none and later groups aren't tried.
std::optional<AccountExtension> extensionOf(const Segment& s) {
  if (versionOf(s) < 6) return std::nullopt;
  for (std::size_t i = 10; i < s.groupCount(); ++i) {
    std::string joined;
    const Group& g = s.group(i);
    // The colons inside the JSON act as element separators, so the text arrives in pieces. Joining
    // puts them back: `{"BIC"` and `"X"}` become `{"BIC":"X"}`.
    for (std::size_t j = 0; j < g.size(); ++j) {
      if (j > 0) joined += ':';
      joined += g[j].text();
    }
    joined = trimBlanks(joined);
    if (joined.starts_with('{')) return AccountExtension::tryParse(joined);
  }
  return std::nullopt;
}

// A JSON object whose keys match in any letter case.
class CaselessJson {
 public:
  explicit CaselessJson(const Json& object) {
    // Keys that differ only in letter case fall together, and the one iterated last wins.
    for (auto it = object.begin(); it != object.end(); ++it)
      values_[lowerText(it.key())] = it.value();
  }

  // A JSON null counts as a missing key. The pointer leads into values_, so it must not outlive
  // this object.
  const Json* get(std::string_view key) const {
    const auto it = values_.find(lowerText(key));
    return it == values_.end() || it->second.is_null() ? nullptr : &it->second;
  }

  // Blank text counts as missing, and a number is accepted as its JSON text, so 12.5 gives "12.5".
  // A boolean, array or object throws.
  std::optional<std::string> string(std::string_view key) const {
    const Json* v = get(key);
    if (v == nullptr) return std::nullopt;
    if (v->is_string()) {
      std::string t = trimBlanks(v->get<std::string>());
      return t.empty() ? std::nullopt : std::optional<std::string>(t);
    }
    if (v->is_number()) return numberText(*v);
    throw FormatError("Extension element \"" + std::string(key) + "\" is not text");
  }

  bool flag(std::string_view key) const {
    const Json* v = get(key);
    if (v == nullptr) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_string()) {
      const std::string t = v->get<std::string>();
      // "J" counts only as a capital, "true" in any case. Every other string is false rather than
      // an error, while a number throws.
      return t == "J" || lowerText(t) == "true";
    }
    throw FormatError("Extension element \"" + std::string(key) + "\" is not a flag");
  }

  std::optional<CaselessJson> object(std::string_view key) const {
    const Json* v = get(key);
    if (v == nullptr) return std::nullopt;
    if (!v->is_object())
      throw FormatError("Extension element \"" + std::string(key) + "\" is not an object");
    return CaselessJson(*v);
  }

  void requireStrings() const {
    for (const auto& [key, value] : values_) {
      if (!value.is_null() && !value.is_string() && !value.is_number())
        throw FormatError("Extension element \"" + key + "\" is not text");
    }
  }

 private:
  static std::string numberText(const Json& v) { return v.dump(); }

  std::map<std::string, Json> values_;
};

// Without a time and a default it returns before looking at the date. The callers that pass no
// default therefore check the date themselves first; "AcctStatNext" passes midnight, so its date
// is looked at even when no time is given.
void requireMoment(const CaselessJson& o, std::optional<std::string> defaultTime) {
  auto time = o.string("Time");
  if (!time) time = defaultTime;
  if (!time) return;
  const auto date = o.string("Date");
  if (!parseUtcPlusOneDateTime(date ? std::optional<std::string_view>(*date) : std::nullopt,
                               std::string_view(*time)))
    throw BankDataFormatException("Extension date or time is malformed");
}

// Only checks; nothing is returned or stored. A missing balance passes here, so readBalance tests
// for the mandatory one itself.
void readSaldo(const CaselessJson& balance, std::string_view key, const std::string& currency) {
  const auto saldo = balance.object(key);
  if (!saldo) return;
  const auto value = saldo->string("Val");
  if (!value) throw BankDataFormatException("Extension balance without value");
  const Amount amount = parseUnsignedAmount(*value, currency);
  // Called for its check of the debit or credit mark; the signed result is dropped.
  amount.withMark(saldo->string("DebCrd").value_or(""));
  const auto date = saldo->string("Date");
  // The length test comes on top of the parser, so only the eight-character form of a date gets
  // through.
  if (!date || date->size() != 8 || !parseFintsDate(std::string_view(*date)))
    throw BankDataFormatException("Extension balance without date");
  requireMoment(*saldo, std::nullopt);
}

void readBalance(const CaselessJson& balance) {
  const auto currency = balance.string("Cur");
  if (!currency) throw BankDataFormatException("Extension balance without currency");
  if (!balance.object("CurValBal"))
    throw BankDataFormatException("Extension balance without booked balance");
  readSaldo(balance, "CurValBal", *currency);
  readSaldo(balance, "InclPendTransBal", *currency);
  // These limits are optional, and their parsed amounts are discarded: a malformed one makes the
  // extension fail.
  for (const char* key : {"OverdraftLim", "AvailFunds", "AlrdyDrwnOnBal", "OverDraft"}) {
    if (const auto v = balance.string(key)) Amount::parseDecimal(*v, *currency);
  }
  if (const auto bookTime = balance.object("BookTime")) {
    const auto date = bookTime->string("Date");
    if (!parseFintsDate(date ? std::optional<std::string_view>(*date) : std::nullopt))
      throw BankDataFormatException("Extension date or time is malformed");
    requireMoment(*bookTime, std::nullopt);
  }
}

}  // namespace

std::optional<AccountExtension> AccountExtension::tryParse(std::string_view text) {
  try {
    const Json json = Json::parse(text);
    if (!json.is_object()) return std::nullopt;
    const CaselessJson o(json);
    if (const auto balance = o.object("AcctBal")) readBalance(*balance);
    if (const auto next = o.object("AcctStatNext")) requireMoment(*next, "000000");
    // Only the BIC is taken over; dataStatus keeps its default. The reads around this line exist
    // to throw on a value of the wrong type, which gives up the whole extension, BIC included.
    AccountExtension extension{o.string("BIC"), {}};
    if (const auto inventory = o.object("Inventory")) inventory->requireStrings();
    o.string("umsltzt");
    // The second spelling is looked at only when the first is missing or false.
    if (!o.flag("BalStatAcct")) o.flag("BalStatAct");
    o.flag("BalComplete");
    return extension;
  } catch (const FormatError&) {
    return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::optional<Upd3> Upd3::fromSegments(const std::vector<Segment>& all, const std::string& bankCode,
                                       const std::string& countryCode) {
  Upd3 upd;
  for (const auto& s : all) {
    const std::string type = s.type();
    if (type == "HIUPA" || type == "HIUPD") upd.segments_.push_back(s);
  }
  // HIUPA is searched for before any HIUPD is read, because its completeness flag goes into each
  // account, whatever the order of the segments. The pointer leads into segments_, which must not
  // grow from here on.
  const Segment* hiupa = nullptr;
  for (const auto& s : upd.segments_) {
    if (s.type() == "HIUPA") {
      hiupa = &s;
      break;
    }
  }
  if (hiupa == nullptr) return std::nullopt;
  if (auto user = hiupa->text(1)) {
    std::string t = trimBlanks(*user);
    if (!t.empty()) upd.userId_ = t;
  }
  upd.updVersion_ = static_cast<int>(hiupa->integer(2).value_or(0));
  // Only the exact text "0" means that the transaction lists are complete; another value or a
  // missing group means they aren't.
  upd.transactionsComplete_ = hiupa->text(3) == "0";
  for (const auto& s : upd.segments_) {
    if (s.type() != "HIUPD") continue;
    // Runs before the account check, so the codes of a HIUPD without account number and IBAN still
    // count for the user as a whole.
    for (auto& code : transactionsOf(s)) upd.allowedTransactions_.insert(code);
    auto account = accountOf(s, bankCode, countryCode, upd.transactionsComplete_);
    if (!account) continue;
    auto extension = extensionOf(s);
    if (extension) {
      Account::Changes changes;
      changes.bic = extension->bic;
      changes.dataStatus = extension->dataStatus;
      // Copies the account with the extension's values; a missing BIC changes nothing.
      account = account->copyWith(changes);
    }
    upd.entries_.push_back(UpdEntry{std::move(*account), std::move(extension)});
  }
  return upd;
}

std::vector<Account> Upd3::accounts() const {
  std::vector<Account> out;
  for (const auto& e : entries_) out.push_back(e.account);
  return out;
}

namespace {

const char* kindName(SavedKind kind) {
  switch (kind) {
    case SavedKind::text:
      return "text";
    case SavedKind::flag:
      return "flag";
    case SavedKind::object:
      return "JSON object";
    case SavedKind::list:
      return "list";
  }
  return "";
}

bool hasKind(const Json& v, SavedKind kind) {
  switch (kind) {
    case SavedKind::text:
      return v.is_string();
    case SavedKind::flag:
      return v.is_boolean();
    case SavedKind::object:
      return v.is_object();
    case SavedKind::list:
      return v.is_array();
  }
  return false;
}

// A value that isn't an object acts like an empty one, so optional reads from it give none instead
// of failing.
const Json* valueAt(const Json& map, std::string_view key) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(std::string(key));
  return it == map.end() || it->is_null() ? nullptr : &*it;
}

std::string quoted(std::string_view key) { return "Saved state: \"" + std::string(key) + "\""; }

}  // namespace

std::optional<Json> readSaved(const Json& map, std::string_view key, SavedKind kind,
                              bool optional) {
  const Json* v = valueAt(map, key);
  if (v == nullptr && optional) return std::nullopt;
  // A mandatory key that is missing gets the same message as one of the wrong kind.
  if (v == nullptr || !hasKind(*v, kind))
    throw FormatError(quoted(key) + " is not a " + kindName(kind));
  return *v;
}

// A missing list gives none but an empty one an empty vector, so callers can tell them apart. One
// element of the wrong kind, null included, fails the whole list.
std::optional<std::vector<Json>> readSavedList(const Json& map, std::string_view key,
                                               SavedKind elementKind) {
  const auto list = readSaved(map, key, SavedKind::list);
  if (!list) return std::nullopt;
  std::vector<Json> out;
  for (const auto& e : *list) {
    if (!hasKind(e, elementKind))
      throw FormatError(quoted(key) + " is not a list of " + kindName(elementKind));
    out.push_back(e);
  }
  return out;
}

std::optional<std::int64_t> readSavedInt(const Json& map, std::string_view key) {
  const Json* v = valueAt(map, key);
  if (v == nullptr) return std::nullopt;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // 3.0 reads as 3, while 3.5 and infinity fall through to the error below.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.3e18)
      return static_cast<std::int64_t>(d) + 0;  // a negative zero reads as 0
  }
  throw FormatError(quoted(key) + " is not an integer");
}

std::optional<LocalDateTime> readSavedTime(const Json& map, std::string_view key) {
  const auto millis = readSavedInt(map, key);
  if (!millis) return std::nullopt;
  // Must come before the multiplication: the limit times 1000 is 8.64e18, which still fits into 64
  // bits (about 9.22e18), whereas an unchecked value could overflow.
  if (*millis > 8'640'000'000'000'000LL || *millis < -8'640'000'000'000'000LL)
    throw FormatError(quoted(key) + " is not a time");
  return LocalDateTime::fromEpochMicros(*millis * 1000, true);
}

}  // namespace korvane::fints

/*
 * Holds what is known about one bank and one user and turns segment lists into posted FinTS 3.0
 * messages. post adds credentials, applies the message limits, sends and returns the decoded
 * answer, while keepParameterData takes BPD, UPD and system id out of a parsed answer. That state
 * steers later work: the versions initSegments reports, the segment versions a query uses and the
 * way TAN medium names are written. The query methods only pair a segment builder with a page
 * parser and send nothing themselves. requiresTan and transactions need a BPD first, otherwise
 * bpd() throws. saveState and restoreState carry the state over to another instance.
 */
#include "fints/src/v3/protocol.h"

#include <cmath>

#include "core/src/base/errors.h"
#include "fints/src/core/errors.h"
#include "fints/src/core/syntax.h"
#include "fints/src/formats/statement_readers.h"
#include "fints/src/session/parameter_rules.h"
#include "fints/src/util/bank_dates.h"
#include "fints/src/util/secret.h"
#include "fints/src/util/text_encoding.h"
#include "fints/src/v3/card_statements.h"
#include "fints/src/v3/segments.h"

namespace korvane::fints {

namespace {

// Stands in for the customer id in initSegments when the dialog is anonymous, so no user data goes
// into the identification segment.
constexpr const char* kAnonymousCustomer = "9999999999";

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. "Müller" is
// seven bytes, but the second byte of the ü is skipped, which gives 6.
std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// A limit of 0 means no length check, which checkedPin uses. The limit is inclusive and counts
// characters, not bytes: a product version "1.10.2" has six characters and fails against 5, while
// "1.102" passes.
void requireSendable(std::string_view value, const char* name, std::size_t limit) {
  if (!isLatin1(value))
    throw FinTsArgumentError(name, "Contains characters FinTS 3.0 cannot send (ISO 8859-1 only)");
  if (limit > 0 && characters(value) > limit)
    throw FinTsArgumentError(name, "At most " + std::to_string(limit) + " characters in FinTS 3.0");
}

// Returns its argument so that the check can run inside the initializer of guard_, before the
// guard gets to see the PIN.
const std::string& checkedPin(const std::string& pin) {
  requirePin(pin);
  requireSendable(pin, "pin", 0);
  return pin;
}

const FinTsConfig& checkedConfig(const FinTsConfig& c) {
  requireSendable(c.bankCode(), "bankCode", 30);
  requireSendable(c.userId(), "userId", 30);
  // Without a customer id the user id is checked in its place, because initSegments makes the same
  // substitution when it sends.
  requireSendable(c.customerId().value_or(c.userId()), "customerId", 30);
  requireSendable(c.productId(), "productId", 25);
  requireSendable(c.productVersion(), "productVersion", 5);
  return c;
}

}  // namespace

// The initializers depend on the declaration order in the class: connection_ reads config_ and
// environment_, which must be built before it. Reading the members and not the parameters matters,
// since environment has already been moved from by then.
FinTs3Protocol::FinTs3Protocol(FinTsConfig config, std::string pin, ProtocolEnvironment environment)
    : config_(checkedConfig(config)),
      environment_(std::move(environment)),
      connection_(config_.url(), environment_.log, environment_.transport, environment_.grace),
      guard_(checkedPin(pin)) {
  // Wipes the constructor's own copy of the PIN. It has to come after the initializers, as guard_
  // is built from this same string.
  cleanse(pin);
}

FinTs3Protocol::~FinTs3Protocol() = default;

// The reference points into the object bpd_ holds now. keepBpd and restoreState swap that pointer,
// so code that needs the BPD across a co_await should copy the shared pointer from bpdRef()
// instead.
const Bpd3& FinTs3Protocol::bpd() const {
  if (!bpd_) throw FinTsProtocolException("No bank parameter data available");
  return *bpd_;
}

const std::string& FinTs3Protocol::sendableTan(const std::string& tan) const {
  if (!isLatin1(tan))
    throw FinTsTanException({},
                            "The TAN contains characters FinTS 3.0 cannot send (ISO 8859-1 only)");
  return tan;
}

// Builds, checks, logs and sends one message and returns the answer after transport decoding,
// still unparsed. Without signing no credentials are attached. The plain message holds PIN and
// TAN, so it is cleared on each way out before the request and as soon as the transport body
// exists.
QCoro::Task<std::string> FinTs3Protocol::post(std::string dialogId, int messageNumber,
                                              std::vector<SegmentSpec> segments,
                                              std::optional<Signing> signing,
                                              std::optional<std::string> tan) {
  if (tan) sendableTan(*tan);
  std::optional<PinTanCredentials> credentials;
  if (signing) {
    credentials =
        PinTanCredentials{config_.countryCode(), config_.bankCode(), config_.userId(),
                          signing->systemId,     guard_.pin(),       signing->securityFunction};
  }
  // Only the first message of a signed dialog counts as a login try. Later messages carry the PIN
  // too, but do not touch the guard's count.
  const bool checksPin = messageNumber == 1 && credentials.has_value();
  OutgoingMessage message =
      buildMessage(dialogId, messageNumber, credentials ? &*credentials : nullptr, segments, tan,
                   environment_.message);
  // The built message now has its own copy of the PIN and TAN, so these two are wiped before
  // anything below can throw or suspend.
  if (credentials) cleanse(credentials->pin);
  if (tan) cleanse(*tan);
  try {
    // The PIN comes from guard_ here because the copy in credentials has just been wiped. For
    // anything but a login the limits get a null pointer in its place.
    limits_.check(bpd_, message.bytes.size(), checksPin ? &guard_.pin() : nullptr);
  } catch (...) {
    message.clear();
    throw;
  }
  // Checked after building and before loginSent, so a message stopped by beginClose or close is
  // not counted as a login.
  if (connection_.requestsAborted()) {
    message.clear();
    throw FinTsTransportException("Request aborted");
  }
  // The log text comes from the masked form and needs the message intact, so this has to stay
  // ahead of the clear below.
  connection_.log(MessageDirection::outgoing, [&message] { return message.masked(); });
  // Counted before the await, because a failure while waiting does not tell whether the bank saw
  // the PIN. Only an exception that reports notSent takes the count back; a timeout after sending
  // leaves it standing.
  if (checksPin) guard_.loginSent();
  std::string body = encodeTransport(message.bytes);
  message.clear();
  std::string posted;
  try {
    posted = co_await connection_.post(std::move(body));
  } catch (const FinTsTransportException& e) {
    // A login that never left cannot count as a failed attempt.
    if (checksPin && e.notSent()) guard_.loginNotSent();
    throw;
  }
  const std::string answer = decodeTransport(posted);
  connection_.log(MessageDirection::incoming, [&answer] { return decodeBankText(answer); });
  co_return answer;
}

std::vector<SegmentSpec> FinTs3Protocol::initSegments(const std::string& systemId,
                                                      bool anonymous) const {
  const std::string customer =
      anonymous ? kAnonymousCustomer : config_.customerId().value_or(config_.userId());
  // An anonymous dialog reports UPD version 0 and marks the system id as not required, but still
  // reports the BPD version. The dialog language comes from the held BPD, or is 0 without one.
  return {Segments::identification(config_.bankCode(), config_.countryCode(), customer, systemId,
                                   !anonymous),
          Segments::processingPreparation(reportedBpdVersion(), bpd_ ? bpd_->dialogLanguage() : 0,
                                          config_.productId(), config_.productVersion(),
                                          anonymous ? 0 : reportedUpdVersion())};
}

std::unique_ptr<FinTs3Dialog> FinTs3Protocol::newDialog(const TanMethod& method,
                                                        std::optional<std::string> tanMedium) {
  return std::make_unique<FinTs3Dialog>(*this, method, std::move(tanMedium), false);
}

// A name found in tanMediumNames_ goes out as the bank's exact spelling, blanks included,
// unescaped by any trimming on our side. Other names are sent as an ordinary text value.
SpecValue FinTs3Protocol::tanMediumToSend(const std::string& name) const {
  if (const auto it = tanMediumNames_.find(name); it != tanMediumNames_.end())
    return Verbatim{it->second};
  return name;
}

std::string FinTs3Protocol::rawOf(const IncomingMessage3& message) {
  std::string out;
  for (const auto& raw : message.rawMessages()) out += *raw;
  return out;
}

// Reports the held version only if the BPD came from a signed dialog, is still current and its
// limits were not refreshed separately. In each other case it gives 0, so that a bank answering
// "nothing newer" cannot keep doubtful parameters in use.
int FinTs3Protocol::reportedBpdVersion() const {
  if (!bpd_ || bpdAnonymous_ || limits_.refreshed(bpd_) ||
      !bankParametersCurrent(bpdFetchedAt_, now()))
    return 0;
  return bpd_->bankInfo().bpdVersion;
}

int FinTs3Protocol::reportedUpdVersion() const {
  // UPD naming another user than the configured one does not count as held, so 0 is reported.
  if (!upd_ || upd_->userId() != config_.userId()) return 0;
  return upd_->updVersion();
}

// The optional must hold a value, as it is dereferenced unchecked. A new object is made instead of
// changing the old one, so holders of the earlier shared pointer keep a consistent BPD.
void FinTs3Protocol::keepBpd(std::optional<Bpd3> bpd, bool anonymous) {
  bpd_ = std::make_shared<const Bpd3>(std::move(*bpd));
  bpdAnonymous_ = anonymous;
  bpdFetchedAt_ = now();
}

// Takes over only what the message contains; a part that is absent leaves the stored one as it
// was. brought_ is set each time: none without BPD, renewed for the first or a differing BPD,
// unchanged for an equal one. Even an equal BPD is stored again, which renews its fetch time and
// clears the anonymous mark.
void FinTs3Protocol::keepParameterData(const IncomingMessage3& message) {
  const auto previous = bpd_;
  auto fresh = Bpd3::fromSegments(message.segments());
  if (!fresh) {
    brought_ = BankParametersBrought::none;
  } else {
    brought_ = !previous || !previous->sameAs(*fresh) ? BankParametersBrought::renewed
                                                      : BankParametersBrought::unchanged;
    keepBpd(std::move(fresh), false);
  }
  if (auto upd = Upd3::fromSegments(message.segments(), config_.bankCode(), config_.countryCode()))
    upd_ = std::move(upd);
  if (const Segment* hisyn = message.find("HISYN")) {
    if (auto id = hisyn->verbatim(1)) systemId_ = std::move(id);
  }
}

QCoro::Task<IncomingMessage3> FinTs3Protocol::anonymousAttempt(bool withTan) {
  FinTs3Dialog dialog(*this, TanMethod::oneStep(), std::nullopt, true);
  std::optional<IncomingMessage3> response;
  // C++ forbids co_await inside a catch handler, yet the dialog must be ended after a failure too.
  // The exception is therefore parked here, the dialog ended, and the exception thrown again
  // afterwards.
  std::exception_ptr failure;
  try {
    response = co_await dialog.requestBankParameters(withTan);
  } catch (...) {
    failure = std::current_exception();
  }
  co_await dialog.end();
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*response);
}

// Tries once with the TAN variant and, if the bank does not take it, once more without. The second
// attempt stands outside the try block because a handler cannot co_await; its failure goes to the
// caller.
QCoro::Task<IncomingMessage3> FinTs3Protocol::anonymousExchange() {
  bool retry = false;
  try {
    IncomingMessage3 first = co_await anonymousAttempt(true);
    // Errors alone do not cause a second attempt. An answer with errors that still carries HIBPA
    // is accepted, since it brought the bank parameters.
    if (!(hasErrors(first.feedback()) && first.find("HIBPA") == nullptr)) co_return first;
    retry = true;
  } catch (const FinTsTransportException& e) {
    // Without a status code there was no HTTP answer to react to, so the failure is passed on.
    // With one, for example 400 or 500, the bank's server did answer and may accept the simpler
    // request.
    if (!e.statusCode()) throw;
    retry = true;
  } catch (const FinTsException&) {
    retry = true;
  }
  (void)retry;
  co_return co_await anonymousAttempt(false);
}

QCoro::Task<IncomingMessage3> FinTs3Protocol::fetchBankParametersAnonymously() {
  IncomingMessage3 response = co_await anonymousExchange();
  // Checked after the exchange, so the state at that moment decides. A current BPD from a signed
  // dialog is kept and not replaced by the anonymous one; the caller still gets the response.
  if (bpd_ && !bpdAnonymous_ && bankParametersCurrent(bpdFetchedAt_, now())) co_return response;
  if (auto fresh = Bpd3::fromSegments(response.segments())) keepBpd(std::move(fresh), true);
  brought_ = BankParametersBrought::none;
  co_return response;
}

// Hands the anonymous BPD to limits_ only and leaves bpd_ alone. Once limits_ counts as refreshed
// for this BPD, reportedBpdVersion returns 0. An answer without BPD passes null.
QCoro::Task<IncomingMessage3> FinTs3Protocol::refreshLimitsAnonymously() {
  IncomingMessage3 response = co_await anonymousExchange();
  if (bpd_) {
    auto fresh = Bpd3::fromSegments(response.segments());
    limits_.refresh(bpd_, fresh ? std::make_shared<const Bpd3>(std::move(*fresh)) : nullptr);
  }
  co_return response;
}

// Clears only the fetch time; the BPD stays available for queries. The result tells whether a
// version was being reported until now, so it must be read before the reset.
bool FinTs3Protocol::expireBankParameters() {
  const bool reported = reportedBpdVersion() != 0;
  bpdFetchedAt_.reset();
  return reported;
}

// The UPD goes together with the system id, which makes reportedUpdVersion return 0 for the next
// dialog. The result tells whether there was an id to drop.
bool FinTs3Protocol::forgetSystemId() {
  const bool held = systemId_.has_value();
  systemId_.reset();
  upd_.reset();
  return held;
}

// Combines the bank's published rule with demands remembered from earlier orders, so either one is
// enough. Throws without a BPD.
bool FinTs3Protocol::requiresTan(const std::string& segmentType) const {
  return bpd().pinTanParameters().requiresTan(segmentType) || tanDemands_.covers(segmentType);
}

namespace {

// The segments of that type of all pages, page by page.
std::vector<const Segment*> allOf(const std::vector<IncomingMessage3>& pages,
                                  std::string_view type) {
  std::vector<const Segment*> out;
  for (const auto& page : pages) {
    for (const auto* s : page.findAll(type)) out.push_back(s);
  }
  return out;
}

// An element taken when it is binary or not empty.
void takeStatement(const Segment& s, std::size_t group, std::size_t element,
                   std::vector<std::string>& out) {
  // The element may be missing altogether. An empty text element is skipped, but an empty binary
  // one is kept as an empty statement.
  const DataElement* e = s.element(group, element);
  if (e != nullptr && (e->isBinary() || !e->isEmpty())) out.emplace_back(e->bytes());
}

}  // namespace

std::optional<int> FinTs3Protocol::version(const std::string& type, const std::set<int>& versions,
                                           const Account* account, bool requiresEntry) const {
  return offeredVersion(bpd_.get(), upd(), type, versions, account, requiresEntry);
}

// The parser writes to this protocol, so the query must not outlive it.
std::optional<Query<std::vector<TanMedium>>> FinTs3Protocol::tanMedia() {
  const auto v = version("HKTAB", {4, 5});
  if (!v) return std::nullopt;
  return Query<std::vector<TanMedium>>{
      [v = *v](const std::optional<std::string>&) { return Segments::tanMedia(v); },
      [this](const std::vector<IncomingMessage3>& pages) {
        std::map<std::string, std::string> names;
        std::vector<TanMedium> media;
        for (const auto* s : allOf(pages, "HITAB")) {
          for (auto& m : parseTanMedia(*s, names)) media.push_back(std::move(m));
        }
        // Replaced only once all pages are parsed, so an exception in between keeps the former
        // names. Names the bank no longer lists drop out.
        tanMediumNames_ = std::move(names);
        return media;
      }};
}

std::optional<Query<std::vector<Account>>> FinTs3Protocol::sepaAccounts() {
  const auto v = version("HKSPA", {1, 2, 3}, nullptr, true);
  if (!v) return std::nullopt;
  return Query<std::vector<Account>>{
      [v = *v](const std::optional<std::string>& continuation) {
        return Segments::sepaAccounts(v, continuation);
      },
      [this](const std::vector<IncomingMessage3>& pages) {
        std::vector<Account> accounts;
        for (const auto* s : allOf(pages, "HISPA")) {
          for (auto& a : parseSepaAccounts(*s, config_.countryCode(), config_.bankCode()))
            accounts.push_back(std::move(a));
        }
        return accounts;
      }};
}

// Empty if neither card segment is both listed for the account and offered in the needed version;
// HKKKU is preferred over DKKKU. Once one fits, a period the bank cannot serve throws instead of
// trying the next.
std::optional<Query<std::vector<Transaction>>> FinTs3Protocol::cardBookings(
    const Account& account, const Date& from, const LocalDateTime& now) {
  for (const auto& [type, v] : {std::pair<std::string, int>{"HKKKU", 1}, {"DKKKU", 2}}) {
    if (!AccountPermissions::lists(account, type) || !version(type, {v}, &account)) continue;
    const Bpd3& parameters = bpd();
    if (!parameters.takesPeriod(type, v))
      throw FinTsUnsupportedException("The bank takes no period for card bookings");
    // Compares the day derived from now with the end of the storage span. With 90 days and a start
    // on 1 January of a common year the span ends on 1 April, so 1 April passes and 2 April is
    // refused.
    if (const auto days = parameters.storageDays(type, v);
        days && daysBeforeToday(now) > from.addDays(*days))
      throw FinTsUnsupportedException("The bank answers card bookings for at most " +
                                      std::to_string(*days) +
                                      " days per query; ask for a shorter period");
    const std::string answer = type == "HKKKU" ? "HIKKU" : "DIKKU";
    return transactionsQuery(
        [type = type, v = v, account, from](const std::optional<std::string>& continuation) {
          return Segments::cardBookings(type, v, account, continuation, from);
        },
        [answer, account](const std::vector<IncomingMessage3>& pages) {
          return parseBankData([&] { return parseCardBookings(allOf(pages, answer), account); });
        });
  }
  return std::nullopt;
}

Query<std::vector<Transaction>> FinTs3Protocol::transactions(const Account& account,
                                                             const Date& from,
                                                             const LocalDateTime& now) {
  if (!AccountPermissions::lists(account, "HKCAZ") &&
      !AccountPermissions::lists(account, "HKKAZ")) {
    // If no card segment fits either, control falls through and chooseTransactions decides what
    // happens.
    if (auto card = cardBookings(account, from, now)) return std::move(*card);
  }
  const Bpd3& parameters = bpd();
  const TransactionsChoice choice = chooseTransactions(
      account, {"HKCAZ", version("HKCAZ", {1}, &account)}, parameters.camt052Format(),
      {"HKKAZ", version("HKKAZ", {5, 6, 7}, &account)});
  const bool withNational = parameters.nationalAccountAllowed();
  // No CAMT format in the choice means MT940 through HKKAZ. The lambdas below copy all they need,
  // so a later change of BPD does not affect a running query.
  if (!choice.camtFormat) {
    return transactionsQuery(
        [v = choice.version, account, from, withNational](const std::optional<std::string>& c) {
          return Segments::transactionsMt940(v, account, c, from, withNational);
        },
        [currency = choice.currency](const std::vector<IncomingMessage3>& pages) {
          std::vector<std::string> booked, pending;
          for (const auto* s : allOf(pages, "HIKAZ")) {
            takeStatement(*s, 1, 0, booked);
            takeStatement(*s, 2, 0, pending);
          }
          return parseBankData([&] { return mt940Transactions(booked, currency, pending); });
        });
  }
  return transactionsQuery(
      [v = choice.version, account, format = *choice.camtFormat, from,
       withNational](const std::optional<std::string>& c) {
        return Segments::transactionsCamt(v, account, format, c, from, withNational);
      },
      [account](const std::vector<IncomingMessage3>& pages) {
        const auto segments = allOf(pages, "HICAZ");
        std::vector<Account> named;
        for (const auto* s : segments) named.push_back(camtAccount(*s));
        // Checked over all pages before any statement is parsed, so bookings of another account
        // are not returned under this one.
        requireTransactionsOf(account, named);
        std::vector<std::string> booked, pending;
        for (const auto* s : segments) {
          // One HICAZ can carry several booked statements as elements of group 3, while the
          // pending one is taken from the first element of group 4.
          for (std::size_t j = 0; j < s->group(3).size(); ++j) takeStatement(*s, 3, j, booked);
          takeStatement(*s, 4, 0, pending);
        }
        return parseBankData([&] { return camtTransactions(booked, pending); });
      });
}

// Neither the PIN nor the state of limits_ is written. BPD and UPD are stored as encoded segments,
// which restoreState reads back through the same fromSegments calls.
Json FinTs3Protocol::saveState() const {
  Json state = Json::object();
  state["systemId"] = systemId_ ? Json(*systemId_) : Json(nullptr);
  state["bpd"] = bpd_ ? Json(encodeSegments(bpd_->segments())) : Json(nullptr);
  state["bpdAnonymous"] = bpdAnonymous_;
  if (bpdFetchedAt_) {
    const std::int64_t micros = bpdFetchedAt_->toEpochMicros();
    // Rounds down also before 1970, where integer division would round toward zero: -1500
    // microseconds give -1 - 1 = -2 milliseconds, while 1500 give 1.
    state["bpdFetchedAt"] = micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
  } else {
    state["bpdFetchedAt"] = nullptr;
  }
  state["upd"] = upd_ ? Json(encodeSegments(upd_->segments())) : Json(nullptr);
  Json names = Json::object();
  for (const auto& [k, v] : tanMediumNames_) names[k] = v;
  state["tanMediumNames"] = names;
  state["tanMediumBlanksNoted"] = true;
  Json demanded = Json::array();
  for (const auto& code : tanDemands_.demanded()) demanded.push_back(code);
  state["tanDemandedFor"] = demanded;
  return state;
}

// Reads and decodes everything into locals first and assigns the members at the end. New fields
// should follow that order, or a broken state would be taken over in part.
void FinTs3Protocol::restoreState(const Json& map, const std::optional<std::string>& tanMedium) {
  const auto bpdText = readSaved(map, "bpd", SavedKind::text);
  const auto updText = readSaved(map, "upd", SavedKind::text);
  const auto systemId = readSaved(map, "systemId", SavedKind::text);
  const auto namesJson = readSaved(map, "tanMediumNames", SavedKind::object);
  std::map<std::string, std::string> names;
  if (namesJson) {
    for (auto it = namesJson->begin(); it != namesJson->end(); ++it) {
      if (!it.value().is_string()) throw FormatError("Saved state: a TAN medium name is not text");
      names[it.key()] = it.value().get<std::string>();
    }
    const auto noted = readSaved(map, "tanMediumBlanksNoted", SavedKind::flag);
    // A saved state without the flag may lack the exact spelling of names with blanks. If trimming
    // would change the given medium name, it is entered as its own spelling, so tanMediumToSend
    // sends it verbatim. emplace leaves a saved entry for that name alone.
    if (!(noted && noted->get<bool>()) && tanMedium && trimBlanks(*tanMedium) != *tanMedium)
      names.emplace(*tanMedium, *tanMedium);
  }
  const auto anonymous = readSaved(map, "bpdAnonymous", SavedKind::flag);
  const auto fetchedAt = readSavedTime(map, "bpdFetchedAt");
  const auto demanded = readSavedList(map, "tanDemandedFor", SavedKind::text);
  std::shared_ptr<const Bpd3> bpd;
  if (bpdText) {
    if (auto b = Bpd3::fromSegments(decodeSegments(bpdText->get<std::string>())))
      bpd = std::make_shared<const Bpd3>(std::move(*b));
  }
  std::optional<Upd3> upd;
  if (updText)
    upd = Upd3::fromSegments(decodeSegments(updText->get<std::string>()), config_.bankCode(),
                             config_.countryCode());
  std::vector<std::string> codes;
  for (const auto& c : demanded.value_or(std::vector<Json>{}))
    codes.push_back(c.get<std::string>());

  systemId_ = systemId ? std::optional<std::string>(systemId->get<std::string>()) : std::nullopt;
  bpd_ = std::move(bpd);
  // A state without this flag counts as anonymous, so version 0 is reported and the bank sends its
  // parameters anew.
  bpdAnonymous_ = anonymous ? anonymous->get<bool>() : true;
  bpdFetchedAt_ = fetchedAt;
  upd_ = std::move(upd);
  tanMediumNames_ = std::move(names);
  brought_ = BankParametersBrought::none;
  tanDemands_.restore(codes);
}

void FinTs3Protocol::beginClose() {
  closing_ = true;
  connection_.abortRequestsAfter();
}

// Closes the connection before the guard forgets the PIN, as post reads the PIN from the guard.
void FinTs3Protocol::close() {
  connection_.close();
  guard_.forget();
}

}  // namespace korvane::fints

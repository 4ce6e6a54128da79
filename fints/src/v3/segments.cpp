/*
 * Builds the request segments of the FinTS 3.0 client and reads accounts and TAN media out of the
 * answers. Builders list their values by position, so an empty {} holds the place of an unused
 * element and must not be dropped. The parsers work on the texts of one group, where at() makes a
 * short group look the same as one with empty elements. The functions keep no state; parseTanMedia
 * hands the exact medium names back through a map its caller owns.
 */
#include "fints/src/v3/segments.h"

#include <algorithm>

#include "core/src/base/text.h"
#include "fints/src/util/bank_dates.h"

namespace korvane::fints {

namespace {

SpecValue optionalVerbatim(const std::optional<std::string>& text) { return Verbatim::of(text); }

std::string fintsDate(const Date& day) { return formatFintsDate(LocalDateTime(day)); }

// Exactly three ASCII digits, such as "280"; a missing text is not a country code.
bool isCountryCode(const std::optional<std::string>& text) {
  return text && text->size() == 3 &&
         std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> at(const Texts& texts, std::size_t i) {
  return i < texts.size() ? texts[i] : std::nullopt;
}

}  // namespace

namespace Segments {

SpecValue nationalAccount(const Account& a) {
  return SpecValue::List{a.accountNumber, a.subAccount, a.countryCode, a.bankCode};
}

// The IBAN goes out only with a BIC, or when there is no account number to fall back on. An
// account with IBAN and number but no BIC gets an empty IBAN, and then the national fields follow
// even if withNational is false, as nothing else would name the account. With IBAN, BIC and
// withNational false the group is just those two.
SpecValue internationalAccount(const Account& a, bool withNational) {
  const bool sendIban = a.bic.has_value() || !a.accountNumber.has_value();
  SpecValue::List group{sendIban ? SpecValue(a.iban) : SpecValue(), a.bic};
  if (withNational || !sendIban) {
    group.insert(group.end(), {a.accountNumber, a.subAccount, a.countryCode, a.bankCode});
  }
  return group;
}

SpecValue bankIdentification(const std::string& countryCode, const std::string& bankCode) {
  return SpecValue::List{countryCode, bankCode};
}

SegmentSpec identification(const std::string& bankCode, const std::string& countryCode,
                           const std::string& customerId, const std::string& systemId,
                           bool systemIdRequired) {
  return {"HKIDN",
          2,
          {bankIdentification(countryCode, bankCode), customerId, Verbatim{systemId},
           systemIdRequired ? 1 : 0}};
}

SegmentSpec processingPreparation(int bpdVersion, int language, const std::string& productId,
                                  const std::string& productVersion, int updVersion) {
  return {"HKVVB", 3, {bpdVersion, updVersion, language, productId, productVersion}};
}

SegmentSpec tanProcess4(const std::string& segmentCode, int version,
                        const std::optional<SpecValue>& mediumName) {
  std::vector<SpecValue> groups{"4", segmentCode};
  if (mediumName) {
    // Pads the two values to ten with empty ones, so that the medium name becomes the eleventh.
    // Without a name the segment ends after the segment code.
    groups.resize(10);
    groups.push_back(*mediumName);
  }
  return {"HKTAN", version, std::move(groups)};
}

SegmentSpec tanProcess2(const std::string& orderReference, int version) {
  // The order reference must be the fifth value, hence the three empty ones. It is sent verbatim
  // because the bank has to recognise its own reference.
  return {"HKTAN", version, {"2", {}, {}, {}, Verbatim{orderReference}, "N"}};
}

SegmentSpec tanProcessStatus(const std::string& orderReference, int version) {
  return {"HKTAN", version, {"S", {}, {}, {}, Verbatim{orderReference}, "N"}};
}

SegmentSpec tanMedia(int version) { return {"HKTAB", version, {0, "A"}}; }

SegmentSpec sepaAccounts(int version, const std::optional<std::string>& continuation) {
  // Version 1 is sent without any values, so a continuation passed with it is ignored.
  if (version < 2) return {"HKSPA", version, {}};
  return {"HKSPA", version, {{}, {}, optionalVerbatim(continuation)}};
}

SegmentSpec transactionsMt940(int version, const Account& account,
                              const std::optional<std::string>& continuation, const Date& from,
                              bool withNational) {
  return {"HKKAZ",
          version,
          {version < 7 ? nationalAccount(account) : internationalAccount(account, withNational),
           "N",
           fintsDate(from),
           {},
           {},
           optionalVerbatim(continuation)}};
}

SegmentSpec transactionsCamt(int version, const Account& account, const std::string& format,
                             const std::optional<std::string>& continuation, const Date& from,
                             bool withNational) {
  return {"HKCAZ",
          version,
          {internationalAccount(account, withNational),
           format,
           "N",
           fintsDate(from),
           {},
           {},
           optionalVerbatim(continuation)}};
}

SegmentSpec cardBookings(const std::string& code, int version, const Account& account,
                         const std::optional<std::string>& continuation, const Date& from) {
  // HKKKU gets the international account with national fields regardless of what the BPD allows;
  // the other code gets the national form. The account number is repeated as a value of its own in
  // both.
  return {code,
          version,
          {code == "HKKKU" ? internationalAccount(account, true) : nationalAccount(account),
           account.accountNumber,
           account.subAccount,
           fintsDate(from),
           {},
           {},
           optionalVerbatim(continuation)}};
}

SegmentSpec dialogEnd(const std::string& dialogId) { return {"HKEND", 1, {Verbatim{dialogId}}}; }

}  // namespace Segments

// Puts the empty sub-account back in when a bank left it out: {"1234567", "280", "10020030"}
// becomes number, no sub-account, "280", "10020030". If the third text also looks like a country
// code the reading is ambiguous, and the texts stay as they are.
Texts nationalAccountFields(Texts texts) {
  if (texts.size() == 3 && isCountryCode(texts[1]) && !isCountryCode(texts[2]))
    return {texts[0], std::nullopt, texts[1], texts[2]};
  return texts;
}

std::vector<Account> parseSepaAccounts(const Segment& segment, const std::string& countryCode,
                                       const std::string& bankCode) {
  std::vector<Account> out;
  for (std::size_t i = 1; i < segment.groupCount(); ++i) {
    const Texts t = segment.texts(i);
    // Entries marked "N" are left out, and so are those with neither IBAN nor account number,
    // since no order could name such an account.
    if (at(t, 0) == "N") continue;
    if (!at(t, 1) && !at(t, 3)) continue;
    Account a;
    a.accountNumber = at(t, 3);
    a.subAccount = at(t, 4);
    a.iban = at(t, 1);
    a.bic = at(t, 2);
    // Country and bank code missing from the entry are filled with the configured ones.
    a.countryCode = at(t, 5).value_or(countryCode);
    a.bankCode = at(t, 6).value_or(bankCode);
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<TanMedium> parseTanMedia(const Segment& segment,
                                     std::map<std::string, std::string>& rawNames) {
  const bool withMethod = segment.integer(0, 2).value_or(0) >= 5;
  // From version 5 a security function stands at index 2 and moves the later elements by one. The
  // name is thus at 2 + 10 = 12 in version 4 and at 13 in version 5.
  const std::size_t b = withMethod ? 3 : 2;
  std::vector<TanMedium> out;
  for (std::size_t i = 2; i < segment.groupCount(); ++i) {
    const Texts t = segment.texts(i);
    const auto mediumClass = at(t, 0);
    if (!mediumClass) continue;
    TanMedium m;
    m.mediumClass = *mediumClass;
    const auto status = at(t, 1);
    // A missing status matches none of the comparisons and ends up as unknown, like an unlisted
    // one.
    m.status = status == "1"   ? TanMediumStatus::active
               : status == "2" ? TanMediumStatus::available
               : status == "3" ? TanMediumStatus::activeFollowUpCard
               : status == "4" ? TanMediumStatus::availableFollowUpCard
                               : TanMediumStatus::unknown;
    if (withMethod) m.securityFunction = at(t, 2);
    m.cardNumber = at(t, b);
    m.name = at(t, b + 10);
    m.maskedPhone = at(t, b + 11);
    if (m.name) {
      const auto raw = segment.verbatim(i, b + 10);
      const std::string trimmed = trimBlanks(*m.name);
      // Only names whose exact spelling has blanks to trim are noted, for instance "Phone " with
      // its trailing blank. tanMediumToSend needs that spelling later. If two media share a name,
      // the last one wins.
      if (raw && *raw != trimmed) rawNames[*m.name] = *raw;
    }
    out.push_back(std::move(m));
  }
  return out;
}

// Reads the account a HICAZ segment names for itself. Unlike parseSepaAccounts it leaves missing
// codes empty instead of filling in defaults, so the comparison in transactions sees only what the
// bank stated.
Account camtAccount(const Segment& segment) {
  const Texts t = segment.texts(1);
  Account a;
  a.iban = at(t, 0);
  a.bic = at(t, 1);
  a.accountNumber = at(t, 2);
  a.subAccount = at(t, 3);
  a.countryCode = at(t, 4).value_or("");
  a.bankCode = at(t, 5).value_or("");
  return a;
}

}  // namespace korvane::fints

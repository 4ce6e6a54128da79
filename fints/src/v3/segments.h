#pragma once

// The request segments the client sends, and the readers of the response
// segments that list accounts and TAN media.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/src/base/dates.h"
#include "fints/src/core/accounts.h"
#include "fints/src/core/syntax.h"
#include "fints/src/tan/tan_types.h"

namespace korvane::fints {

namespace Segments {

SpecValue nationalAccount(const Account& account);
// The IBAN only with a BIC or without account number; the national values
// when asked for or when no IBAN is sent.
SpecValue internationalAccount(const Account& account, bool withNational);
SpecValue bankIdentification(const std::string& countryCode, const std::string& bankCode);

SegmentSpec identification(const std::string& bankCode, const std::string& countryCode,
                           const std::string& customerId, const std::string& systemId,
                           bool systemIdRequired);
SegmentSpec processingPreparation(int bpdVersion, int language, const std::string& productId,
                                  const std::string& productVersion, int updVersion);
SegmentSpec tanProcess4(const std::string& segmentCode, int version,
                        const std::optional<SpecValue>& mediumName = std::nullopt);
SegmentSpec tanProcess2(const std::string& orderReference, int version);
SegmentSpec tanProcessStatus(const std::string& orderReference, int version);
SegmentSpec tanMedia(int version);
SegmentSpec sepaAccounts(int version, const std::optional<std::string>& continuation);
SegmentSpec transactionsMt940(int version, const Account& account,
                              const std::optional<std::string>& continuation, const Date& from,
                              bool withNational);
SegmentSpec transactionsCamt(int version, const Account& account, const std::string& format,
                             const std::optional<std::string>& continuation, const Date& from,
                             bool withNational);
SegmentSpec cardBookings(const std::string& code, int version, const Account& account,
                         const std::optional<std::string>& continuation, const Date& from);
SegmentSpec dialogEnd(const std::string& dialogId);

}  // namespace Segments

using Texts = std::vector<std::optional<std::string>>;

// A national account group in which the bank left out the sub-account
// (number, country, bank) as number, none, country, bank; else unchanged.
Texts nationalAccountFields(Texts texts);
std::vector<Account> parseSepaAccounts(const Segment& segment, const std::string& countryCode,
                                       const std::string& bankCode);
// `rawNames` gets the raw form of every medium name whose bytes differ from
// its decoded text, so that it goes back to the bank byte for byte.
std::vector<TanMedium> parseTanMedia(const Segment& segment,
                                     std::map<std::string, std::string>& rawNames);
Account camtAccount(const Segment& segment);

}  // namespace korvane::fints

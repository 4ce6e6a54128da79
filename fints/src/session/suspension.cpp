/*
 * Decides whether a running call, its dialog and its challenge stay within fixed limits.
 * carriesCall checks the account data, carries the dialog id and the challenge, and orderStep the
 * order and the raw size of the messages. The functions only measure; they store nothing.
 */
#include "fints/src/session/suspension.h"

#include <algorithm>

#include "core/src/base/text.h"
#include "fints/src/v3/message.h"

namespace korvane::fints {
namespace {

constexpr std::size_t kMaxValue = 256;
constexpr std::size_t kMaxSepaAccounts = 1000;
constexpr std::size_t kMaxDecoupledText = 65536;
constexpr std::size_t kMaxRawBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxPages = 1000;
constexpr std::size_t kMaxOrderBytes = 65536;

// 1 to 256 printable characters of the Latin-1 range.
bool isIssuedValue(const std::optional<std::string>& value) {
  if (!value || value->empty()) return false;
  std::size_t count = 0;
  for (std::size_t i = 0; i < value->size();) {
    const char32_t c = nextCodePoint(*value, i);
    // Counts code points, not bytes, so a character of two bytes uses one of the 256 places; the
    // 257th ends the check.
    if (++count > kMaxValue) return false;
    if (!((c >= 32 && c <= 126) || (c >= 160 && c <= 255))) return false;
  }
  return true;
}

bool fitsLength(const std::optional<std::string>& value, std::size_t limit = kMaxValue) {
  return !value || codePointCount(*value) <= limit;
}

bool fitsAccount(const Account& a) {
  return fitsLength(a.iban) && fitsLength(a.bic) && fitsLength(a.accountNumber) &&
         fitsLength(a.subAccount) && fitsLength(a.countryCode) && fitsLength(a.bankCode) &&
         fitsLength(a.currency);
}

}  // namespace

bool carriesCall(const CallRecord& call, const std::optional<std::vector<Account>>& sepaLookup) {
  if (const auto* transactions = std::get_if<TransactionsCall>(&call);
      transactions && !fitsAccount(transactions->account))
    return false;
  if (!sepaLookup) return true;
  return sepaLookup->size() <= kMaxSepaAccounts &&
         std::all_of(sepaLookup->begin(), sepaLookup->end(), fitsAccount);
}

bool carries(std::string_view dialogId, const TanChallenge& challenge) {
  if (!isIssuedValue(std::string(dialogId)) || !isIssuedValue(challenge.taskReference))
    return false;
  if (!fitsLength(challenge.mediumName)) return false;
  // The message length matters only for a decoupled challenge; for others it is not checked.
  return !challenge.decoupled || fitsLength(challenge.message, kMaxDecoupledText);
}

std::optional<SuspendedStep> orderStep(
    std::string_view orderBytes, const std::vector<IncomingMessage3>& pages,
    const IncomingMessage3& answer,
    const std::function<std::string(const IncomingMessage3&)>& rawOf) {
  // The answer takes up a page as well: 999 earlier pages pass, 1000 do not.
  if (pages.size() >= kMaxPages || orderBytes.size() > kMaxOrderBytes) return std::nullopt;
  std::size_t total = rawOf(answer).size();
  for (const auto& page : pages) {
    total += rawOf(page).size();
    if (total > kMaxRawBytes) return std::nullopt;
  }
  // Needed for an empty `pages`, where the loop never compares the answer's own size.
  if (total > kMaxRawBytes) return std::nullopt;
  return OrderStep{};
}

}  // namespace korvane::fints

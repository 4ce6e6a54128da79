/*
 * Compares, copies and prints bank accounts, and prints transactions for logs. Copying and
 * matching both go through the same electronic form of IBAN and BIC, so spacing and letter case
 * make no difference. Nothing here modifies an existing record; changes come back as new values.
 */
#include "fints/src/core/accounts.h"

#include "core/src/base/text.h"
#include "fints/src/util/bank_dates.h"
#include "fints/src/util/text_encoding.h"

namespace korvane::fints {
namespace {

std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool sameOrUnstated(const std::string& a, const std::string& b) {
  return a.empty() || b.empty() || a == b;
}

}  // namespace

// Copies the text code point by code point, since a blank may take several bytes; "de12 34"
// becomes "DE1234", and text made only of blanks becomes none.
std::optional<std::string> electronicFormat(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text->size();) {
    std::size_t start = i;
    if (!isBlank(nextCodePoint(*text, i))) out.append(*text, start, i - start);
  }
  out = upperAscii(std::move(out));
  if (out.empty()) return std::nullopt;
  return out;
}

Account Account::normalized() const {
  Account a = *this;
  a.iban = electronicFormat(iban);
  a.bic = electronicFormat(bic);
  return a;
}

// An unset change keeps the old value, so none can't clear a field. An empty IBAN or BIC does
// clear it, through the final normalization.
Account Account::copyWith(const Changes& c) const {
  Account a = *this;
  if (c.bic) a.bic = c.bic;
  if (c.accountNumber) a.accountNumber = c.accountNumber;
  if (c.subAccount) a.subAccount = c.subAccount;
  if (c.iban) a.iban = c.iban;
  if (c.currency) a.currency = c.currency;
  if (c.dataStatus) a.dataStatus = c.dataStatus;
  return a.normalized();
}

bool Account::matches(const Account& other) const {
  const auto mine = electronicFormat(iban), theirs = electronicFormat(other.iban);
  if (mine && theirs) return *mine == *theirs;
  if (!accountNumber || !other.accountNumber) return false;
  if (withoutLeadingZeros(*accountNumber) != withoutLeadingZeros(*other.accountNumber))
    return false;
  // Missing and empty sub-accounts count as equal, but a stated one never matches a missing one,
  // unlike the bank and country codes below.
  if (subAccount.value_or("") != other.subAccount.value_or("")) return false;
  return sameOrUnstated(bankCode, other.bankCode) && sameOrUnstated(countryCode, other.countryCode);
}

std::string Account::debugText() const {
  std::string out;
  if (auto id = iban ? iban : accountNumber) out = maskedId(*id);
  if (productName) out += (out.empty() ? "" : ", ") + *productName;
  return "Account(" + out + ")";
}

std::string Transaction::debugText() const {
  // Without a booking date, the value date is shown.
  std::string out = "Transaction(" + formatIsoDate(bookingDate.value_or(valueDate)) + ", " +
                    (status == TransactionStatus::booked ? "booked" : "pending");
  if (isReversal) out += ", reversal";
  return out + ")";
}

}  // namespace korvane::fints

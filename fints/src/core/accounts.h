#pragma once

// The value records the banking layer passes around: an account as the bank
// describes it, a booked or pending transaction whatever statement format it
// came from, and the bank's general data. Log forms never show amounts,
// names or full identifiers.

#include <optional>
#include <string>
#include <vector>

#include "core/src/base/dates.h"
#include "fints/src/core/amount.h"

namespace korvane::fints {

// Marks an account whose extension in the user parameter data was read.
struct AccountDataStatus {
  friend bool operator==(const AccountDataStatus&, const AccountDataStatus&) = default;
};

struct Account {
  std::optional<std::string> accountNumber{};  // a credit card account: the card number
  std::optional<std::string> subAccount{};
  std::string bankCode{};             // may be empty
  std::string countryCode{};          // "280" for Germany; may be empty
  std::optional<std::string> iban{};  // electronic form
  std::optional<std::string> bic{};   // electronic form
  std::optional<std::string> customerId{};
  std::optional<std::string> currency{};
  std::optional<std::string> ownerName{};
  std::optional<std::string> productName{};
  std::optional<int> typeCode{};
  std::vector<std::string> allowedTransactions{};
  bool allowedTransactionsComplete = false;  // what the list leaves out is barred
  std::optional<AccountDataStatus> dataStatus{};

  // IBAN and BIC in electronic form (no white space, upper case, empty as none).
  Account normalized() const;
  // A copy in which every given value replaces its field.
  struct Changes {
    std::optional<std::string> bic{}, accountNumber{}, subAccount{}, iban{}, currency{};
    std::optional<AccountDataStatus> dataStatus{};
  };
  Account copyWith(const Changes& changes) const;
  // Whether both describe the same account: by IBAN when both have one, else
  // by account number (leading zeros ignored), sub-account, and bank and
  // country code where both state them.
  bool matches(const Account& other) const;
  // "Account(…1234, Girokonto)": masked IBAN or account number, product name.
  std::string debugText() const;

  friend bool operator==(const Account&, const Account&) = default;
};

// The electronic form of an IBAN or BIC, or none when nothing is left.
std::optional<std::string> electronicFormat(const std::optional<std::string>& text);

enum class TransactionStatus { booked, pending };

struct Transaction {
  TransactionStatus status = TransactionStatus::booked;
  std::optional<Date> bookingDate{};
  Date valueDate{};
  Amount amount{0, 0, ""};  // negative for debits
  bool isReversal = false;
  std::optional<std::string> bookingText{};
  std::optional<std::string> purpose{};  // the SEPA remittance text
  std::optional<std::string> counterpartyName{};
  std::optional<std::string> counterpartyIban{};
  std::optional<std::string> endToEndId{};
  std::optional<std::string> reference{};  // the bank's own reference

  // "Transaction(2024-03-01, pending, reversal)": day, status, reversal flag.
  std::string debugText() const;

  friend bool operator==(const Transaction&, const Transaction&) = default;
};

struct BankInfo {
  int bpdVersion = 0;
  std::vector<std::string> languages{};  // "1" German, "2" English, "3" French
  std::optional<int> maxMessageSize{};   // KB
  std::optional<int> maxTimeout{};       // seconds
};

}  // namespace korvane::fints

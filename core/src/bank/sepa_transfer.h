#pragma once

// SEPA credit transfers to the firm's suppliers: one proposal per open
// expense with the supplier's credit notes netted in, the checks of each
// transfer and of the file, and the file itself as ISO 20022 pain.001 (in
// version 09 or 03) or as a plain CSV list. Pure: nothing here is stored.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"

namespace korvane {

struct ContactRecord;
struct Expense;

enum class SepaVersion { v09, v03 };

// "pain.001.001.09" or "pain.001.001.03", the end of the document's namespace.
std::string_view schemaName(SepaVersion v);
// The element of an agent's BIC: "BICFI" (09) or "BIC" (03).
std::string_view bicElement(SepaVersion v);

// One credit transfer as the screen edits it.
struct TransferOrder {
  std::string name{};       // beneficiary
  std::string iban{};       // as entered, blanks allowed
  std::string bic{};        // empty when not given
  std::string reference{};  // unstructured remittance text
  Decimal amount{};         // euros
  std::optional<LocalDateTime> dueDate{};
  // The expenses it pays: the main expense first, its credit notes after it.
  std::vector<std::string> expenseIds{};
  // The share of each expense in `amount`; credit notes carry negative shares.
  std::map<std::string, Decimal> parts{};

  std::string ibanCompact() const;
  // German texts, empty when the transfer can be sent.
  std::vector<std::string> problems() const;
  // Sets the amount; the main expense's share takes the difference.
  void setAmount(const Decimal& next);

  friend bool operator==(const TransferOrder&, const TransferOrder&) = default;
};

// "KORVANE-" and the milliseconds since 1970 of `at`.
std::string sepaMessageId(const LocalDateTime& at);

// One file to be written.
struct SepaTransferFile {
  std::string debtorName{};  // the firm: initiating party and debtor
  std::string debtorIban{};
  std::string debtorBic{};  // may be empty
  std::vector<TransferOrder> orders{};
  Date executionDate{};
  SepaVersion version = SepaVersion::v09;
  bool batchBooking = true;
  LocalDateTime createdAt = LocalDateTime::now();
  std::string messageId = sepaMessageId(createdAt);

  // The orders' amounts as given, unrounded.
  Decimal total() const;
  // The sum of the amounts as the file writes them (each rounded to cents),
  // so that a bank recomputing the control sum gets the same figure.
  Decimal controlSum() const;
  std::vector<std::string> problems() const;
  // The pain.001 document; FormatError with every problem, one a line, when
  // there are any.
  std::string toXml() const;
  // The CSV list; callers check `problems` first.
  std::string toCsv() const;

  // Rounded half away from zero, two decimals, a point, no grouping: 1234.50.
  static std::string _amt(const Decimal& amount);
  // & < > ' as entities; double quotes cannot survive sepaText.
  static std::string _esc(std::string_view text);
};

// The SEPA basic character set form of a text, at most `maxLength` characters.
std::string sepaText(std::string_view text, std::size_t maxLength);
// Without any white space, upper-cased.
std::string compactIban(std::string_view text);
// compactIban in groups of four joined by a blank.
std::string formatIban(std::string_view text);

// One transfer per expense with an open amount, earliest due first, each
// party's credit notes netted into its earliest transfer.
std::vector<TransferOrder> transferProposals(std::span<const Expense> expenses,
                                             std::span<const ContactRecord> contacts,
                                             bool includePrepared);

}  // namespace korvane

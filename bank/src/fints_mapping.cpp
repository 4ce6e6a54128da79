/*
 * Turns booked FinTS transactions into bank transactions whose identifier is a hash over their
 * content. An MT940 text is read into statements, and each goes through the same mapping function
 * that takes a plain list of transactions, so both ways build the key alike. Repeats are counted
 * within one call and in list order, so the number an equal booking gets depends on what that call
 * holds.
 */
#include "bank/src/fints_mapping.h"

#include <fmt/format.h>

#include <cstdint>
#include <unordered_map>

#include "core/src/bank/bank.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "fints/src/formats/mt940.h"

namespace korvane {
namespace {

// ^[A-Z]{2}\d{2}[A-Z0-9]{10,30}$
bool isIban(std::string_view s) {
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // 14 to 34 characters are the four leading ones plus 10 to 30 more. The length is tested first,
  // so s[0] to s[3] exist.
  if (s.size() < 14 || s.size() > 34 || !upper(s[0]) || !upper(s[1]) || !digit(s[2]) ||
      !digit(s[3]))
    return false;
  for (std::size_t i = 4; i < s.size(); ++i)
    if (!upper(s[i]) && !digit(s[i])) return false;
  return true;
}

Decimal amountOf(const fints::Amount& a) { return Decimal::parse(a.toDecimalString()); }

std::string purposeOf(const fints::Transaction& t) {
  // A purpose of nothing but blanks counts as missing, and the booking text takes its place.
  if (t.purpose && !trimBlanks(*t.purpose).empty()) return trimBlanks(*t.purpose);
  return trimBlanks(t.bookingText.value_or(""));
}

}  // namespace

bool looksLikeMt940(std::string_view text) {
  return text.find(":61:") != std::string_view::npos &&
         (text.find(":25:") != std::string_view::npos ||
          text.find(":20:") != std::string_view::npos);
}

std::vector<BankTransaction> parseMt940(std::string_view text) {
  std::vector<fints::Mt940Statement> statements;
  try {
    statements = fints::Mt940::parse(text);
  } catch (const FormatError& e) {
    throw FormatError("MT940-Datei nicht lesbar: " + std::string(e.what()));
  }
  std::vector<BankTransaction> out;
  for (const auto& s : statements) {
    std::string account = s.account ? normIban(*s.account) : "";
    // An account field that is no IBAN is dropped: the bookings still come out, with an empty
    // account.
    if (!isIban(account)) account.clear();
    for (auto& t : mapFintsTransactions(s.transactions, account)) out.push_back(std::move(t));
  }
  return out;
}

std::vector<BankTransaction> mapFintsTransactions(
    const std::vector<fints::Transaction>& transactions, const std::string& accountIban) {
  std::vector<BankTransaction> out;
  std::unordered_map<std::string, int> seen;
  for (const auto& t : transactions) {
    if (t.status != fints::TransactionStatus::booked) continue;
    BankTransaction b = mapFintsTransaction(t, accountIban);
    // Counted under the plain identifier, before the suffix: three equal bookings count 1, 2, 3
    // and end up with the plain key, "|#2" and "|#3".
    const int n = ++seen[b.id];
    if (n > 1) b = mapFintsTransaction(t, accountIban, n);
    out.push_back(std::move(b));
  }
  return out;
}

BankTransaction mapFintsTransaction(const fints::Transaction& t, const std::string& accountIban,
                                    int repeat) {
  const Decimal amount = amountOf(t.amount);
  const std::string purpose = purposeOf(t);
  const Date day = t.bookingDate.value_or(t.valueDate);
  // The parts, their order and the separator make up the identity of a booking; changing any of
  // them gives stored bookings new identifiers.
  std::string key = accountIban + "|" + day.toIso() + "|" + amount.toString() + "|" +
                    t.counterpartyIban.value_or("") + "|" + purpose + "|" +
                    t.endToEndId.value_or("") + "|" + t.reference.value_or("");
  if (repeat > 1) key += "|#" + std::to_string(repeat);
  return BankTransaction{.id = "fints-" + _hash(key),
                         .date = LocalDateTime(day),
                         .amount = amount,
                         .counterparty = trimBlanks(t.counterpartyName.value_or("")),
                         .counterpartyIban = normIban(t.counterpartyIban.value_or("")),
                         .purpose = purpose,
                         .accountIban = accountIban};
}

std::string normIban(std::string_view text) { return compactIban(text); }

std::string _hash(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : text) {
    // Without the cast a byte from 0x80 up would be sign-extended where char is signed, and the
    // hash would differ between platforms. The product wraps at 64 bits.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return fmt::format("{:016x}", h);
}

}  // namespace korvane

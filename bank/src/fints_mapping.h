#pragma once

// FinTS transactions into the firm's bank transactions, each with an
// identifier computed from its content: fetching a period twice, or
// importing the bank's MT940 file of a fetched period, yields the same
// identifiers, so the repository stores each booking once.

#include <string>
#include <string_view>
#include <vector>

#include "core/src/model/bank_transaction.h"
#include "fints/src/core/accounts.h"

namespace korvane {

// True when the text holds ":61:" and ":25:" or ":20:".
bool looksLikeMt940(std::string_view text);
// Every booking of an MT940 file; the account IBAN is the :25: field when it
// is an IBAN. Malformed statements fail with a FormatError
// "MT940-Datei nicht lesbar: <the reader's message>".
std::vector<BankTransaction> parseMt940(std::string_view text);

// The booked transactions in order (pending ones left out); a booking that
// occurs again within the call gets "#2", "#3", … in its key.
std::vector<BankTransaction> mapFintsTransactions(
    const std::vector<fints::Transaction>& transactions, const std::string& accountIban);
BankTransaction mapFintsTransaction(const fints::Transaction& transaction,
                                    const std::string& accountIban, int repeat = 1);

// Blanks removed, upper case.
std::string normIban(std::string_view text);
// 64-bit FNV-1a of the UTF-8 bytes as 16 lower-case hexadecimal digits.
std::string _hash(std::string_view text);

}  // namespace korvane

#pragma once

// The statement data of all pages of one transaction query into one list:
// MT940/MT942 pieces, which a page boundary may cut anywhere, and whole camt
// documents. One budget of 200,000 statements and transactions per call.

#include <optional>
#include <string>
#include <vector>

#include "fints/src/core/accounts.h"

namespace korvane::fints {

// Booked pieces (status booked) followed by pending pieces (status pending);
// `currency` serves statements that name none.
std::vector<Transaction> mt940Transactions(const std::vector<std::string>& bookedPieces,
                                           const std::optional<std::string>& currency,
                                           const std::vector<std::string>& pendingPieces);
// Booked documents (each entry decides its status) followed by pending ones.
std::vector<Transaction> camtTransactions(const std::vector<std::string>& bookedDocuments,
                                          const std::vector<std::string>& pendingDocuments);

}  // namespace korvane::fints

#pragma once

// Small records and enumerations the FinTS client's layers share. Kept apart
// from the serial executor so that the value layer stays free of Qt.

#include <string>

#include "fints/src/core/accounts.h"  // TransactionStatus

namespace korvane::fints {

// A message of the bank to its customer (one HIKIM segment).
struct BankMessage {
  std::string subject{};
  std::string text{};
  // Shows neither field.
  std::string debugText() const { return "BankMessage(…)"; }
  friend bool operator==(const BankMessage&, const BankMessage&) = default;
};

// The user typed a TAN (never empty).
struct EnteredTan {
  std::string tan;
};

enum class TransactionFormat { automatic };
enum class RequestKind { login, loginWithOrder, order, approval };
enum class RefusalReason {
  emptyTanMediumRejected,
  bankParametersOutdated,
  tanMethodNotAllowed,
  systemIdRejected
};
enum class Synchronization { none, required };

}  // namespace korvane::fints

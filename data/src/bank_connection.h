#pragma once

// One configured bank access, kept only in this device's preferences (not the
// FinTS client's connection object of the same name).

#include <string>
#include <vector>

#include "core/src/base/json.h"

namespace korvane {

struct BankConnection {
  std::string id = newBankConnectionId();
  std::string kind = "fints";
  std::string name;
  std::string bankCode;
  std::string url;
  std::string userId;
  std::string customerId;
  std::string productId;
  std::vector<std::string> ibans;
  bool savePin = false;
  std::string lastFetch;
  std::string lastResult;
  std::string lastError;

  // "bank" + milliseconds since the epoch in base 36 + four secure random base-36 digits.
  static std::string newBankConnectionId();

  std::string label() const;
  bool isFints() const { return kind == "fints"; }
  BankConnection copy() const { return fromJson(toJson()); }

  static BankConnection fromJson(const Json& j);
  Json toJson() const;
};

}  // namespace korvane

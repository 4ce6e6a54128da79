#include "data/src/bank_connection.h"

#include <openssl/rand.h>

#include <chrono>
#include <stdexcept>

#include "core/src/base/errors.h"
#include "core/src/base/model.h"

namespace korvane {

namespace {

constexpr char kDigits36[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string base36(std::uint64_t v) {
  if (v == 0) return "0";
  std::string s;
  for (; v > 0; v /= 36) s.insert(s.begin(), kDigits36[v % 36]);
  return s;
}

std::string trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

std::string BankConnection::newBankConnectionId() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  std::string id = "bank" + base36(static_cast<std::uint64_t>(ms));
  for (int i = 0; i < 4; ++i) {
    // Rejection sampling keeps the 36 digits equally likely.
    unsigned char b = 0;
    do {
      if (RAND_bytes(&b, 1) != 1) throw std::runtime_error("Zufallsquelle nicht verfügbar");
    } while (b >= 252);
    id += kDigits36[b % 36];
  }
  return id;
}

std::string BankConnection::label() const {
  std::string n = trimmed(name);
  if (!n.empty()) return n;
  if (kind == "fints") return "Bank über FinTS (PIN/TAN)";
  if (kind == "qonto") return "Qonto Business-API";
  return kind;
}

BankConnection BankConnection::fromJson(const Json& j) {
  BankConnection c;
  if (auto id = readOptText(j, "id")) c.id = *id;
  c.kind = readText(j, "kind", "fints");
  c.name = readText(j, "name");
  c.bankCode = readText(j, "bankCode");
  c.url = readText(j, "url");
  c.userId = readText(j, "userId");
  c.customerId = readText(j, "customerId");
  c.productId = readText(j, "productId");
  const Json& ibans = field(j, "ibans");
  if (!ibans.is_null()) {
    if (!ibans.is_array()) throw TypeError("Feld \"ibans\" ist keine Liste");
    for (const Json& e : ibans) c.ibans.push_back(e.is_string() ? e.get<std::string>() : e.dump());
  }
  c.savePin = readBool(j, "savePin");
  c.lastFetch = readText(j, "lastFetch");
  c.lastResult = readText(j, "lastResult");
  c.lastError = readText(j, "lastError");
  return c;
}

Json BankConnection::toJson() const {
  return Json{{"id", id},
              {"kind", kind},
              {"name", name},
              {"bankCode", bankCode},
              {"url", url},
              {"userId", userId},
              {"customerId", customerId},
              {"productId", productId},
              {"ibans", ibans},
              {"savePin", savePin},
              {"lastFetch", lastFetch},
              {"lastResult", lastResult},
              {"lastError", lastError}};
}

}  // namespace korvane

#pragma once

// An entry of the firm's catalogue of goods and services.

#include <optional>
#include <string>

#include "core/src/base/model.h"
#include "core/src/model/tax_key.h"

namespace korvane {

struct Article {
  std::string id = newId();
  std::string number{};
  std::string name{};
  std::string description{};
  std::string unitCode = "C62";  // UN/ECE code; C62 is the piece
  Decimal price{};               // selling price per unit
  std::optional<Decimal> purchasePrice{};
  TaxKey taxKey = TaxKey::standard19;
  bool isService = false;

  // A missing or unknown "taxKey" reads as standard19.
  static Article fromJson(const Json& map);
  Json toJson() const;

  friend bool operator==(const Article&, const Article&) = default;
};

}  // namespace korvane

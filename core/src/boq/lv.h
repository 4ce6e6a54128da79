#pragma once

// The billing model of a project with a bill of quantities: its positions,
// discounts and tax, the measurements that count and the partial invoices
// already issued. Built anew by Books::lvOf whenever a project is billed or
// its figures are shown; nothing of it is stored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/model/party.h"
#include "core/src/model/tax_key.h"
#include "core/src/sales/invoice.h"

namespace korvane {

// ---- Positions, measurements and earlier invoices ----

// One position of the bill of quantities as billing sees it.
struct LvPosition {
  std::string oz{};  // dotted, e.g. 01.02.0030
  std::string shortText{};
  std::string unitCode = "C62";
  Decimal quantity{};   // contract quantity
  Decimal unitPrice{};  // net
  bool isAddendum = false;
  bool isProvisional = false;  // not part of the contract sum

  // Quantity times unit price, rounded half-up to cents.
  Decimal contractAmount() const;

  bool operator==(const LvPosition&) const = default;
};

// The quantity measured for a position up to a date.
struct PositionStatus {
  LvPosition position{};
  Decimal quantity{};

  Decimal measuredAmount() const;
  // Percent above (or below) the contract quantity; none for a contract quantity of 0.
  std::optional<Decimal> deviationPercent() const;

  bool operator==(const PositionStatus&) const = default;
};

struct Measurement {
  std::string oz{};
  Decimal quantity{};
  LocalDateTime date{};

  bool operator==(const Measurement&) const = default;
};

// A finalised partial invoice of the project.
struct PreviousInvoice {
  std::string number{};
  Decimal amount{};  // gross amount due of that invoice

  bool operator==(const PreviousInvoice&) const = default;
};

// ---- Discounts and the billing model ----

// A discount agreed on the whole bill or on one title; percent and fixed
// amount add up when both are set.
struct LvDiscount {
  std::optional<Decimal> amount{};  // net euros
  Decimal percent{};
  std::string scopeOz{};  // empty for the whole bill
  std::optional<std::string> title{};

  bool hasAmount() const { return amount && amount->sign() > 0; }
  // Scope 02 covers 02.0010 and 02.01.0010, not 020.0010 and not 02 itself.
  bool applies(std::string_view oz) const;
  // "Nachlass 3 % auf das LV", "Nachlass 2,50 % und 500,00 € auf Titel 02 Rohbau".
  std::string label() const;
  // The discount on `base`. With a contract basis above the base, the fixed
  // amount counts in proportion to the share of the contract that is billed.
  Decimal amountOn(const Decimal& base, std::optional<Decimal> contractBasis = std::nullopt) const;

  bool operator==(const LvDiscount&) const = default;
};

struct BillingResult {
  Invoice invoice{};
};

struct LvProject {
  std::vector<LvDiscount> discounts{};
  std::string name{};
  std::vector<LvPosition> positions{};
  TaxCategory taxCategory = TaxCategory::standard;
  Decimal taxRate{};
  Decimal retentionPercent{};  // the project's; bill() does not use it
  std::vector<Measurement> measurements{};
  std::vector<PreviousInvoice> previousInvoices{};

  // One status per position, in position order: the measurements of its
  // ordinal number dated at or before `date`.
  std::vector<PositionStatus> statusAt(const LocalDateTime& date) const;
  // Contract amounts of the positions in the discount's scope, provisional ones left out.
  Decimal contractBasisOf(const LvDiscount& discount) const;
  // "Auftragssumme netto": contract amounts less every discount in full.
  Decimal contractTotal() const;
  // The draft of a cumulative partial invoice, or of the final invoice, of
  // everything measured up to `date`.
  BillingResult bill(const std::string& buyerReference, const LocalDateTime& date, bool isFinal,
                     const Party& seller) const;
};

}  // namespace korvane

#include "core/src/model/bank_rules_record.h"

#include "core/src/base/json_lenient.h"

namespace korvane {
namespace {

// A text or number read as a decimal; anything unreadable is none.
std::optional<Decimal> lenientDecimal(const Json& map, std::string_view key) {
  const Json& v = field(map, key);
  Decimal d;
  if (v.is_null() || !Decimal::tryParse(jsonText(v), d)) return std::nullopt;
  return d;
}

}  // namespace

BankRule BankRule::fromJson(const Json& map) {
  BankRule r;
  r.id = readText(map, "id", r.id);
  r.name = readText(map, "name");
  r.counterpartyContains = readText(map, "counterpartyContains");
  r.purposeContains = readText(map, "purposeContains");
  r.iban = readText(map, "iban");
  r.direction = readText(map, "direction", "any");
  r.minAmount = lenientDecimal(map, "minAmount");
  r.maxAmount = lenientDecimal(map, "maxAmount");
  r.kind = readEnumOr(kAllocationKinds, map, "kind", AllocationKind::fee);
  r.account = readText(map, "account");
  r.note = readText(map, "note");
  r.enabled = readBool(map, "enabled", true);
  if (const Json& c = field(map, "expenseCategory"); c.is_string())
    r.expenseCategory = findEnum(kExpenseCategories, c.get_ref<const std::string&>());
  r.expenseTaxRate = lenientDecimal(map, "expenseTaxRate");
  r.supplierName = readText(map, "supplierName");
  r.contactId = readOptText(map, "contactId");
  return r;
}

Json BankRule::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["counterpartyContains"] = counterpartyContains;
  j["purposeContains"] = purposeContains;
  j["iban"] = iban;
  j["direction"] = direction;
  if (minAmount) j["minAmount"] = decJson(*minAmount);
  if (maxAmount) j["maxAmount"] = decJson(*maxAmount);
  j["kind"] = korvane::name(kind);
  j["account"] = account;
  j["note"] = note;
  j["enabled"] = enabled;
  if (expenseCategory) j["expenseCategory"] = korvane::name(*expenseCategory);
  if (expenseTaxRate) j["expenseTaxRate"] = decJson(*expenseTaxRate);
  if (!supplierName.empty()) j["supplierName"] = supplierName;
  if (contactId) j["contactId"] = *contactId;
  return j;
}

}  // namespace korvane

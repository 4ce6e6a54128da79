#include "core/src/model/ledger_accounts_record.h"

#include "core/src/base/json_lenient.h"

namespace korvane {

bool isBalanceSheet(AccountKind k) {
  switch (k) {
    case AccountKind::asset:
    case AccountKind::equity:
    case AccountKind::liability:
    case AccountKind::debtor:
    case AccountKind::creditor:
      return true;
    default:
      return false;
  }
}

LedgerAccount LedgerAccount::fromJson(const Json& map) {
  LedgerAccount a;
  a.number = jsonText(field(map, "number"));
  a.name = readText(map, "name");
  a.kind = readEnumOr(kAccountKinds, map, "kind", AccountKind::expense);
  a.function = readEnumOr(kAccountFunctions, map, "function", AccountFunction::none);
  if (const Json& rate = field(map, "vatRate"); !rate.is_null()) {
    Decimal d;
    if (Decimal::tryParse(jsonText(rate), d)) a.vatRate = d;
  }
  a.source = readEnumOr(kAccountSources, map, "source", AccountSource::own);
  a.active = readBool(map, "active", true);
  return a;
}

Json LedgerAccount::toJson() const {
  Json j = Json::object();
  j["number"] = number;
  j["name"] = name;
  j["kind"] = korvane::name(kind);
  if (function != AccountFunction::none) j["function"] = korvane::name(function);
  if (vatRate) j["vatRate"] = decJson(*vatRate);
  j["source"] = korvane::name(source);
  if (!active) j["active"] = false;
  return j;
}

CostCenter CostCenter::fromJson(const Json& map) {
  return {.number = jsonText(field(map, "number")), .name = jsonText(field(map, "name"))};
}

Json CostCenter::toJson() const { return Json{{"number", number}, {"name", name}}; }

}  // namespace korvane

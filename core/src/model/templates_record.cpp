/*
 * Converts text templates and payment terms to and from JSON and puts a payment term into German
 * words. Both readers begin with the struct's defaults and overwrite them field by field; an
 * unrecognised kind or type name is passed over, while a kind that is no text throws. The writers
 * use the same keys as the readers.
 */
#include "core/src/model/templates_record.h"

#include <algorithm>

#include "core/src/base/de_format.h"

namespace korvane {

std::string textForm(TextKind k) { return "TextKind." + std::string(name(k)); }

TextTemplate TextTemplate::fromJson(const Json& j) {
  TextTemplate t{.id = readText(j, "id")};
  // Only a missing or null id gets a fresh one, so a stored id survives loading.
  if (field(j, "id").is_null()) t.id = newId();
  const Json& kind = field(j, "kind");
  if (!kind.is_null() && !kind.is_string()) throw TypeError("Feld \"kind\" ist kein Text");
  for (const auto& e : kTextKinds)
    if (kind.is_string() && e.name == kind.get_ref<const std::string&>()) t.kind = e.value;
  for (const std::string& n : readTexts(j, "types"))
    for (const auto& e : kDocTypes)
      if (e.name == n && std::find(t.types.begin(), t.types.end(), e.value) == t.types.end())
        t.types.push_back(e.value);
  t.name = readText(j, "name");
  t.text = readText(j, "text");
  t.isDefault = readBool(j, "isDefault");
  return t;
}

Json TextTemplate::toJson() const {
  Json ts = Json::array();
  for (DocType t : types) ts.push_back(korvane::name(t));
  return Json{{"id", id},    {"name", name}, {"kind", korvane::name(kind)},
              {"types", ts}, {"text", text}, {"isDefault", isDefault}};
}

bool TextTemplate::appliesTo(DocType t) const {
  return types.empty() || std::find(types.begin(), types.end(), t) != types.end();
}

PaymentTerm PaymentTerm::fromJson(const Json& j) {
  PaymentTerm p{.id = readText(j, "id")};
  if (field(j, "id").is_null()) p.id = newId();
  p.name = readText(j, "name");
  p.days = readInt(j, "days", 14);
  const Json& pct = field(j, "skontoPercent");
  Decimal d;
  // A JSON number is parsed from its dumped text, so 2.5 becomes the decimal 2.5; any other
  // non-text value leaves the percent unset.
  if (pct.is_string() ? Decimal::tryParse(pct.get_ref<const std::string&>(), d)
                      : pct.is_number() && Decimal::tryParse(pct.dump(), d))
    p.skontoPercent = d;
  p.skontoDays = readOptInt(j, "skontoDays");
  p.isDefault = readBool(j, "isDefault");
  return p;
}

Json PaymentTerm::toJson() const {
  Json j{{"id", id}, {"name", name}, {"days", days}};
  // Unset discount fields are left out, and the percent is written as text to keep its exact
  // decimals.
  if (skontoPercent) j["skontoPercent"] = skontoPercent->toString();
  if (skontoDays) j["skontoDays"] = *skontoDays;
  j["isDefault"] = isDefault;
  return j;
}

std::string PaymentTerm::summary() const {
  std::string s = days == 0 ? "sofort ohne Abzug" : counted(days, "Tag", "Tage") + " netto";
  if (hasSkonto()) {
    std::string pct = skontoPercent->toString();
    // The decimal text has a point where German wants a comma: 2.5 is shown as "2,5 % Skonto".
    std::replace(pct.begin(), pct.end(), '.', ',');
    s += ", " + pct + " % Skonto bei Zahlung in " + counted(*skontoDays, "Tag", "Tagen");
  }
  return s;
}

}  // namespace korvane

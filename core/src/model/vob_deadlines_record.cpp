/*
 * Reads and writes a project's VOB/B contract terms as JSON. The four plain settings are handled
 * one by one, while the dates go through a single table that pairs each JSON key with its struct
 * member, so reading and writing cannot disagree on a date's key.
 */
#include "core/src/model/vob_deadlines_record.h"

#include <array>

namespace korvane {
namespace {

using DateField = std::optional<Date> VobTerms::*;

struct DateKey {
  const char* key;
  DateField field;
};

// A new date in VobTerms needs a row here and a larger array size, or it is neither loaded nor
// saved.
constexpr std::array<DateKey, 8> kDateKeys{{
    {"acceptanceRequested", &VobTerms::acceptanceRequested},
    {"completionNotice", &VobTerms::completionNotice},
    {"acceptance", &VobTerms::acceptance},
    {"finalInvoiceReceived", &VobTerms::finalInvoiceReceived},
    {"finalPaymentNotice", &VobTerms::finalPaymentNotice},
    {"reservationDeclared", &VobTerms::reservationDeclared},
    {"reservationSubstantiated", &VobTerms::reservationSubstantiated},
    {"securityReturned", &VobTerms::securityReturned},
}};

}  // namespace

// Drops any time of day, so only the calendar day is kept.
std::optional<Date> VobTerms::_d(const Json& value) {
  auto t = _date(value);
  if (!t) return std::nullopt;
  return t->date();
}

VobTerms VobTerms::fromJson(const Json& map) {
  VobTerms t;
  // The fallbacks equal the struct's initialisers, so an empty object reads as a default VobTerms.
  t.enabled = readBool(map, "enabled", true);
  t.finalPaymentDays = readInt(map, "finalPaymentDays", 30);
  t.warrantyYears = readInt(map, "warrantyYears", 4);
  t.securityReturnYears = readInt(map, "securityReturnYears", 2);
  for (const DateKey& k : kDateKeys) t.*k.field = _d(field(map, k.key));
  return t;
}

Json VobTerms::toJson() const {
  Json j = Json::object();
  j["enabled"] = enabled;
  j["finalPaymentDays"] = finalPaymentDays;
  j["warrantyYears"] = warrantyYears;
  j["securityReturnYears"] = securityReturnYears;
  for (const DateKey& k : kDateKeys) {
    const auto& d = this->*k.field;
    // An unset date is written as null, not left out.
    j[k.key] = d ? Json(d->toIso()) : Json(nullptr);
  }
  return j;
}

}  // namespace korvane

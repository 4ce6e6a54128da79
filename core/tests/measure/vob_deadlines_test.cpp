#include "core/src/measure/vob_deadlines.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/tests/support/json_keys.h"

namespace korvane {
namespace {

using testing::keysOf;

TEST(VobTerms, DefaultsFromAnEmptyObject) {
  VobTerms t = VobTerms::fromJson(Json::object());
  EXPECT_EQ(t, VobTerms{});
  EXPECT_EQ(t.toJson().dump(),
            R"({"enabled":true,"finalPaymentDays":30,"warrantyYears":4,"securityReturnYears":2,)"
            R"("acceptanceRequested":null,"completionNotice":null,"acceptance":null,)"
            R"("finalInvoiceReceived":null,"finalPaymentNotice":null,"reservationDeclared":null,)"
            R"("reservationSubstantiated":null,"securityReturned":null})");
  EXPECT_EQ(VobTerms::fromJson(t.toJson()), t);
}

TEST(VobTerms, FullRoundTripWritesCalendarDates) {
  VobTerms t;
  t.enabled = false;
  t.finalPaymentDays = 60;
  t.warrantyYears = 5;
  t.securityReturnYears = 3;
  t.acceptanceRequested = Date{2024, 6, 3};
  t.completionNotice = Date{2024, 6, 4};
  t.acceptance = Date{2024, 2, 29};
  t.finalInvoiceReceived = Date{2024, 1, 10};
  t.finalPaymentNotice = Date{2024, 3, 1};
  t.reservationDeclared = Date{2024, 3, 20};
  t.reservationSubstantiated = Date{2024, 4, 15};
  t.securityReturned = Date{2026, 3, 1};
  Json j = t.toJson();
  EXPECT_EQ(keysOf(j), keysOf(VobTerms{}.toJson()));
  EXPECT_EQ(j["acceptance"], "2024-02-29");
  EXPECT_EQ(VobTerms::fromJson(j), t);
}

TEST(VobTerms, DateTimeTextsAndBadValues) {
  VobTerms t = VobTerms::fromJson(Json::parse(R"({"acceptance": "2024-03-01T14:30:00.000"})"));
  EXPECT_EQ(t.acceptance, (Date{2024, 3, 1}));
  EXPECT_EQ(t.toJson()["acceptance"], "2024-03-01");

  EXPECT_THROW(VobTerms::fromJson(Json::parse(R"({"enabled": "ja"})")), TypeError);
  EXPECT_THROW(VobTerms::fromJson(Json::parse(R"({"warrantyYears": 4.5})")), TypeError);
  EXPECT_THROW(VobTerms::fromJson(Json::parse(R"({"acceptance": 20240301})")), TypeError);
  EXPECT_THROW(VobTerms::fromJson(Json::parse(R"({"acceptance": "1.3.2024"})")), FormatError);
}

}  // namespace
}  // namespace korvane

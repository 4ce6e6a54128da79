#include "core/src/sales/templates.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

std::vector<std::string> keys(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(TextTemplate, RoundTripDefaultsAndUnknownNames) {
  TextTemplate full{.id = "t1",
                    .name = "Standard",
                    .kind = TextKind::mail,
                    .types = {DocType::invoice, DocType::offer},
                    .text = "Guten Tag {Kunde}",
                    .isDefault = true};
  Json j = full.toJson();
  EXPECT_EQ(keys(j),
            (std::vector<std::string>{"id", "name", "kind", "types", "text", "isDefault"}));
  EXPECT_EQ(j["types"], Json::array({"invoice", "offer"}));
  EXPECT_EQ(TextTemplate::fromJson(j), full);

  TextTemplate def;
  EXPECT_EQ(TextTemplate::fromJson(def.toJson()), def);
  TextTemplate empty = TextTemplate::fromJson(Json::object());
  EXPECT_EQ(empty.id.size(), 19u);
  EXPECT_EQ(empty.kind, TextKind::head);
  EXPECT_FALSE(empty.isDefault);

  TextTemplate odd = TextTemplate::fromJson(
      Json{{"kind", "footer"}, {"types", Json::array({"invoice", "bill", "invoice"})}});
  EXPECT_EQ(odd.kind, TextKind::head);
  EXPECT_EQ(odd.types, std::vector<DocType>{DocType::invoice});
  EXPECT_TRUE(odd.appliesTo(DocType::invoice));
  EXPECT_FALSE(odd.appliesTo(DocType::offer));
  EXPECT_TRUE(empty.appliesTo(DocType::offer));
  EXPECT_THROW(TextTemplate::fromJson(Json{{"text", 1}}), TypeError);
  EXPECT_EQ(textForm(TextKind::foot), "TextKind.foot");
  EXPECT_EQ(label(TextKind::mail), "E-Mail-Text");
}

TEST(PaymentTerm, RoundTripAndSummary) {
  PaymentTerm full{.id = "p1",
                   .name = "30 Tage",
                   .days = 30,
                   .skontoPercent = 2,
                   .skontoDays = 10,
                   .isDefault = true};
  Json j = full.toJson();
  EXPECT_EQ(keys(j), (std::vector<std::string>{"id", "name", "days", "skontoPercent", "skontoDays",
                                               "isDefault"}));
  EXPECT_EQ(j["skontoPercent"], "2");
  EXPECT_EQ(PaymentTerm::fromJson(j), full);
  EXPECT_EQ(full.summary(), "30 Tage netto, 2 % Skonto bei Zahlung in 10 Tagen");
  full.skontoPercent = "2.5"_d;
  EXPECT_EQ(full.summary(), "30 Tage netto, 2,5 % Skonto bei Zahlung in 10 Tagen");
  full.skontoPercent = 0;
  EXPECT_FALSE(full.hasSkonto());
  EXPECT_EQ(full.summary(), "30 Tage netto");
  EXPECT_EQ((PaymentTerm{.days = 1, .skontoPercent = 2, .skontoDays = 1}).summary(),
            "1 Tag netto, 2 % Skonto bei Zahlung in 1 Tag");

  PaymentTerm def;
  Json dj = def.toJson();
  EXPECT_EQ(keys(dj), (std::vector<std::string>{"id", "name", "days", "isDefault"}));
  EXPECT_EQ(PaymentTerm::fromJson(dj), def);
  PaymentTerm read = PaymentTerm::fromJson(Json::object());
  EXPECT_EQ(read.days, 14);
  EXPECT_EQ(read.id.size(), 19u);
  EXPECT_EQ((PaymentTerm{.days = 0}).summary(), "sofort ohne Abzug");

  EXPECT_EQ(PaymentTerm::fromJson(Json{{"skontoPercent", 3}}).skontoPercent, 3);
  EXPECT_EQ(PaymentTerm::fromJson(Json{{"skontoPercent", "drei"}}).skontoPercent, std::nullopt);
  EXPECT_EQ(PaymentTerm::fromJson(Json{{"skontoPercent", true}}).skontoPercent, std::nullopt);
}

}  // namespace
}  // namespace korvane

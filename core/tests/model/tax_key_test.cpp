/*
 * Checks the table of tax keys and the lookups built on it: the facts stored per key, then the
 * ways in which a name or a JSON field becomes a key. An unknown name throws in the strict lookup
 * and turns into standard19 in the lenient ones.
 */
#include "core/src/model/tax_key.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(TaxKey, TableIsInEnumOrderWithItsFacts) {
  // Entry i must describe the key whose enum value is i; an entry in the wrong place is reported
  // by its name.
  for (std::size_t i = 0; i < kTaxKeys.size(); ++i)
    EXPECT_EQ(static_cast<std::size_t>(kTaxKeys[i].key), i) << kTaxKeys[i].name;
  EXPECT_EQ(rate(TaxKey::standard19), 19);
  EXPECT_EQ(rate(TaxKey::reduced7), 7);
  EXPECT_EQ(rate(TaxKey::reverseCharge13b), 0);
  EXPECT_EQ(code(category(TaxKey::reverseCharge13b)), "AE");
  EXPECT_EQ(code(category(TaxKey::export_)), "G");
  // The enumerator has an underscore because export is a C++ keyword; the stored name goes without
  // it.
  EXPECT_EQ(name(TaxKey::export_), "export");
  EXPECT_EQ(vatReturnBox(TaxKey::smallBusiness19), std::nullopt);
  EXPECT_EQ(vatReturnBox(TaxKey::euService), 21);
  EXPECT_EQ(exemptionNote(TaxKey::standard19), std::nullopt);
  EXPECT_EQ(*exemptionNote(TaxKey::smallBusiness19),
            "Gemäß § 19 UStG wird keine Umsatzsteuer berechnet.");
  EXPECT_TRUE(hint(TaxKey::pvZero).has_value());
  EXPECT_FALSE(hint(TaxKey::reduced7).has_value());
  EXPECT_EQ(exemptionReason(TaxCategory::standard), std::nullopt);
  EXPECT_EQ(*exemptionReason(TaxCategory::notSubject), "Nicht steuerbarer Umsatz");
}

TEST(TaxKey, ByNameFallsBackToStandard19) {
  EXPECT_EQ(taxKeyByName("reduced7"), TaxKey::reduced7);
  EXPECT_EQ(taxKeyByName("export"), TaxKey::export_);
  EXPECT_EQ(taxKeyByName(""), TaxKey::standard19);
  EXPECT_EQ(taxKeyByName("Reduced7"), TaxKey::standard19);
  EXPECT_THROW(taxKeyFromName("Reduced7"), ArgumentError);
  EXPECT_EQ(readTaxKey(Json{{"k", "pvZero"}}, "k"), TaxKey::pvZero);
  EXPECT_EQ(readTaxKey(Json::object(), "k"), TaxKey::standard19);
  EXPECT_EQ(readTaxKey(Json{{"k", "nope"}}, "k"), TaxKey::standard19);
  // A missing field or unknown name gives the default, but a value that isn't a string throws.
  EXPECT_THROW(readTaxKey(Json{{"k", 19}}, "k"), TypeError);
  EXPECT_EQ(taxCategoryFromName("export"), TaxCategory::export_);
}

}  // namespace
}  // namespace korvane

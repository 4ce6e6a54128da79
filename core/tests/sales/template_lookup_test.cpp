#include <gtest/gtest.h>

#include "core/src/model/company_settings.h"
#include "core/src/sales/templates.h"

namespace korvane {
namespace {

TextTemplate tmpl(const char* name, TextKind kind, std::vector<DocType> types, bool isDefault) {
  return TextTemplate{
      .name = name, .kind = kind, .types = std::move(types), .text = name, .isDefault = isDefault};
}

TEST(TemplateLookupTest, DefaultsForParticularTypesWin) {
  CompanySettings c;
  c.textTemplates = {
      tmpl("allgemein", TextKind::head, {}, true),
      tmpl("rechnung", TextKind::head, {DocType::invoice}, true),
      tmpl("frei", TextKind::head, {}, false),
      tmpl("betreff 1", TextKind::subject, {}, true),
      tmpl("betreff 2", TextKind::subject, {}, true),
      tmpl("angebot", TextKind::foot, {DocType::offer}, false),
  };
  EXPECT_EQ(TemplateLookup::defaultTemplate(c, DocType::invoice, TextKind::head)->name, "rechnung");
  EXPECT_EQ(TemplateLookup::defaultTemplate(c, DocType::offer, TextKind::head)->name, "allgemein");
  EXPECT_EQ(TemplateLookup::defaultTemplate(c, DocType::offer, TextKind::subject)->name,
            "betreff 1");
  EXPECT_FALSE(TemplateLookup::defaultTemplate(c, DocType::offer, TextKind::foot));
  EXPECT_FALSE(TemplateLookup::defaultTemplate(c, DocType::offer, TextKind::mail));

  auto heads = TemplateLookup::templatesFor(c, DocType::offer, TextKind::head);
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].name, "allgemein");
  EXPECT_EQ(heads[1].name, "frei");
  c.textTemplates[0].isDefault = false;
  heads = TemplateLookup::templatesFor(c, DocType::invoice, TextKind::head);
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_EQ(heads[0].name, "rechnung");  // defaults first, then stored order
  EXPECT_EQ(heads[1].name, "allgemein");
}

TEST(TemplateLookupTest, DefaultPaymentTerm) {
  CompanySettings c;
  EXPECT_FALSE(TemplateLookup::defaultPaymentTerm(c));
  c.paymentTerms = {PaymentTerm{.name = "a", .days = 30},
                    PaymentTerm{.name = "b", .isDefault = true},
                    PaymentTerm{.name = "c", .isDefault = true}};
  EXPECT_EQ(TemplateLookup::defaultPaymentTerm(c)->name, "b");
}

TEST(TemplateLookupTest, ApplyPaymentTerm) {
  SalesDoc inv;
  inv.type = DocType::invoice;
  inv.date = LocalDateTime(Date{2025, 12, 20}, 9);
  inv.skontoPercent = "3"_d;
  inv.skontoDays = 7;
  PaymentTerm noDiscount{.days = 14, .skontoPercent = "0"_d, .skontoDays = 10};
  PaymentTermApply::applyPaymentTerm(inv, noDiscount);
  EXPECT_EQ(inv.dueDate, LocalDateTime(Date{2026, 1, 3}, 9));
  EXPECT_FALSE(inv.skontoPercent);
  EXPECT_FALSE(inv.skontoDays);
  PaymentTermApply::applyPaymentTerm(inv, {.days = 30, .skontoPercent = "2"_d, .skontoDays = 10});
  EXPECT_EQ(inv.skontoPercent, "2"_d);
  EXPECT_EQ(inv.skontoDays, 10);

  SalesDoc offer;
  offer.type = DocType::offer;
  SalesDoc before = offer;
  PaymentTermApply::applyPaymentTerm(offer, noDiscount);
  EXPECT_EQ(offer, before);
}

}  // namespace
}  // namespace korvane

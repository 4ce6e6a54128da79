#include "core/src/model/company_settings.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

std::vector<std::string> settingsKeys(const Json& j) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  return keys;
}

CompanySettings fullSettings() {
  CompanySettings s;
  s.name = "Elektro Meier GmbH";
  s.street = "Hauptstr. 1";
  s.postcode = "50667";
  s.city = "Köln";
  s.countryCode = "DE";
  s.state = "Bayern";
  s.phone = "0221 1";
  s.email = "info@meier.de";
  s.website = "meier.de";
  s.vatId = "DE123456789";
  s.taxNumber = "214/5678/1234";
  s.legalInfo = "HRB 1, AG Köln";
  s.contactName = "Anna Meier";
  s.bankAccounts = {{.iban = "DE02120300000000202051",
                     .bic = "BYLADEM1001",
                     .bankName = "DKB",
                     .accountName = "Geschäftskonto"},
                    {.iban = "DE89370400440532013000"}};
  s.smallBusiness = true;
  s.cashAccounting = true;
  s.chartOfAccounts = "SKR04";
  s.defaultPaymentDays = 10;
  s.defaultTaxKey = TaxKey::reduced7;
  s.ownExemptionUntil = LocalDateTime::parse("2026-06-30");
  s.textTemplates = {TextTemplate{.id = "t1", .name = "Gruß", .text = "Mit freundlichen Grüßen"}};
  s.paymentTerms = {PaymentTerm{.id = "p1", .name = "30 Tage", .days = 30}};
  s.accounts = {LedgerAccount{.number = "1210", .name = "Bank 2", .kind = AccountKind::asset}};
  s.costCenters = {CostCenter{.number = "100", .name = "Baustelle"}};
  s.numberFormats = {{"invoice", "R-%YYYY-%NUMBER"}, {"offer", "A-%NUMBER"}};
  s.nextNumbers = {{"invoice", 1042}, {"offer", 7}};
  s.offerValidityDays = 21;
  s.xrechnungSyntax = "ubl";
  s.reminderFee1 = "1";
  s.reminderFee2 = "7.5";
  s.reminderFee3 = "15";
  s.reminderDays = 10;
  s.roundingLimit = "0.50";
  s.datevConsultant = "12345";
  s.datevClient = "678";
  s.consultantKey = "key";
  s.payrollEmail = "lohn@kanzlei.de";
  s.datevUploadIncoming = "in@datev";
  s.datevUploadOutgoing = "out@datev";
  s.datevUploadFrom = LocalDateTime::parse("2025-01-01");
  s.reminderTexts = {{"1", "Bitte zahlen Sie bis {Frist}."}};
  s.lockedUntil = LocalDateTime::parse("2024-12-31");
  s.autoLockDay = 10;
  s.bankRules = {BankRule{.id = "r1", .name = "Gebühren", .purposeContains = "Entgelt"}};
  s.fiscalYearStartMonth = 7;
  s.logoBase64 = "iVBORw==";
  s.layout.marginLeftMm = 30;
  return s;
}

const std::vector<std::string> kKeys{"name",
                                     "street",
                                     "postcode",
                                     "city",
                                     "countryCode",
                                     "state",
                                     "phone",
                                     "email",
                                     "website",
                                     "vatId",
                                     "taxNumber",
                                     "legalInfo",
                                     "contactName",
                                     "bankAccounts",
                                     "smallBusiness",
                                     "cashAccounting",
                                     "chartOfAccounts",
                                     "defaultPaymentDays",
                                     "defaultTaxKey",
                                     "ownExemptionUntil",
                                     "textTemplates",
                                     "paymentTerms",
                                     "accounts",
                                     "costCenters",
                                     "numberFormats",
                                     "nextNumbers",
                                     "offerValidityDays",
                                     "xrechnungSyntax",
                                     "reminderFee1",
                                     "reminderFee2",
                                     "reminderFee3",
                                     "reminderDays",
                                     "roundingLimit",
                                     "datevConsultant",
                                     "datevClient",
                                     "consultantKey",
                                     "payrollEmail",
                                     "datevUploadIncoming",
                                     "datevUploadOutgoing",
                                     "datevUploadFrom",
                                     "reminderTexts",
                                     "lockedUntil",
                                     "autoLockDay",
                                     "bankRules",
                                     "fiscalYearStartMonth",
                                     "logoBase64",
                                     "layout"};

TEST(CompanySettings, FullRecordRoundTripsInKeyOrder) {
  CompanySettings s = fullSettings();
  Json j = s.toJson();
  ASSERT_EQ(kKeys.size(), 47u);
  EXPECT_EQ(settingsKeys(j), kKeys);
  EXPECT_EQ(j["bankAccounts"][1].dump(),
            R"({"iban":"DE89370400440532013000","bic":null,"bankName":null,"accountName":null})");
  EXPECT_EQ(j["numberFormats"].dump(), R"({"invoice":"R-%YYYY-%NUMBER","offer":"A-%NUMBER"})");
  EXPECT_EQ(j["nextNumbers"].dump(), R"({"invoice":1042,"offer":7})");
  EXPECT_EQ(j["layout"]["marginLeftMm"], 30.0);
  EXPECT_EQ(CompanySettings::fromJson(j), s);
  EXPECT_EQ(CompanySettings::fromJson(Json::parse(j.dump())).toJson(), j);
}

TEST(CompanySettings, EmptyMapEqualsANewRecord) {
  CompanySettings s = CompanySettings::fromJson(Json::object());
  EXPECT_EQ(s, CompanySettings());
  EXPECT_EQ(s.countryCode, "DE");
  EXPECT_EQ(s.state, "Nordrhein-Westfalen");
  EXPECT_EQ(s.chartOfAccounts, "SKR03");
  EXPECT_EQ(s.defaultPaymentDays, 14);
  EXPECT_EQ(s.offerValidityDays, 30);
  EXPECT_EQ(s.reminderDays, 14);
  EXPECT_EQ(s.reminderFee1 + "/" + s.reminderFee2 + "/" + s.reminderFee3, "0/5/10");
  EXPECT_EQ(s.roundingLimit, "1.00");
  EXPECT_EQ(s.xrechnungSyntax, "cii");
  EXPECT_EQ(s.fiscalYearStartMonth, 1);
  EXPECT_TRUE(s.nextNumbers.empty());
  EXPECT_EQ(s.layout, PdfLayout());
  Json j = s.toJson();
  EXPECT_EQ(settingsKeys(j), kKeys);
  EXPECT_EQ(j["numberFormats"].dump(),
            R"({"offer":"AN-%YY-%NUMBER","orderConfirmation":"AB-%YY-%NUMBER",)"
            R"("deliveryNote":"LS-%YY-%NUMBER","invoice":"RE-%YY-%NUMBER",)"
            R"("creditNote":"GU-%YY-%NUMBER","cancellation":"ST-%YY-%NUMBER",)"
            R"("reminder":"MA-%YY-%NUMBER"})");
  for (const char* null : {"website", "vatId", "taxNumber", "legalInfo", "ownExemptionUntil",
                           "datevUploadFrom", "lockedUntil", "autoLockDay", "logoBase64"})
    EXPECT_TRUE(j[null].is_null()) << null;
  EXPECT_EQ(CompanySettings::fromJson(j), s);
}

TEST(CompanySettings, ReadingMapsAndLenientParts) {
  Json j{{"numberFormats", Json::object()},
         {"costCenters", Json::array({Json{{"number", 100}}})},
         {"reminderTexts", Json{{"1", "Hallo"}, {"2", 5}}},
         {"defaultTaxKey", "unbekannt"},
         {"name", nullptr}};
  CompanySettings s = CompanySettings::fromJson(j);
  EXPECT_TRUE(s.numberFormats.empty());
  EXPECT_EQ(s.costCenters, (std::vector<CostCenter>{{.number = "100", .name = ""}}));
  EXPECT_EQ(s.reminderTexts.at("2"), "5");
  EXPECT_EQ(s.defaultTaxKey, TaxKey::standard19);
  EXPECT_EQ(s.name, "");
  EXPECT_EQ(CompanySettings::fromJson(Json{{"numberFormats", nullptr}}).numberFormats,
            defaultNumberFormats());
}

TEST(CompanySettings, WrongTypesFailTheRead) {
  for (const Json& bad :
       {Json{{"name", 1}}, Json{{"numberFormats", Json{{"invoice", 5}}}},
        Json{{"numberFormats", "RE"}}, Json{{"nextNumbers", Json{{"invoice", "5"}}}},
        Json{{"defaultPaymentDays", "14"}}, Json{{"bankAccounts", Json::array({"x"})}},
        Json{{"layout", Json{{"marginTopMm", "x"}}}}, Json{{"smallBusiness", 0}}})
    EXPECT_THROW(CompanySettings::fromJson(bad), TypeError) << bad.dump();
  EXPECT_THROW(CompanySettings::fromJson(Json{{"lockedUntil", "gestern"}}), FormatError);
}

TEST(CompanySettings, IsComplete) {
  CompanySettings s;
  s.name = "Meier";
  s.street = "Weg 1";
  s.city = "Bonn";
  EXPECT_FALSE(s.isComplete());
  s.vatId = "";
  EXPECT_FALSE(s.isComplete());
  s.taxNumber = " ";
  EXPECT_TRUE(s.isComplete());
  s.taxNumber.reset();
  s.vatId = "DE1";
  EXPECT_TRUE(s.isComplete());
  s.city = "";
  EXPECT_FALSE(s.isComplete());
}

TEST(CompanySettings, RoundingLimitValue) {
  CompanySettings s;
  for (auto [text, value] : {std::pair{"2,50", "2.5"}, std::pair{"1.00", "1"}, std::pair{"", "0"},
                             std::pair{"abc", "0"}, std::pair{"0", "0"}}) {
    s.roundingLimit = text;
    EXPECT_EQ(s.roundingLimitValue(), Decimal::parse(value)) << text;
  }
}

// What a settings record must hold for documents to be finalised from it:
// it reads, and every range's format gives a running number. Only the seven
// ranges count; a sealed record is judged by what it keeps readable.
TEST(CompanySettings, RecordProblemNamesTheRangeOrTheReadFault) {
  const struct {
    Json record;
    std::optional<std::string> problem;
  } cases[] = {
      {Json::object(), std::nullopt},
      {CompanySettings{}.toJson(), std::nullopt},
      {Json{{"numberFormats", Json::object()}}, std::nullopt},  // the defaults apply
      {Json{{"numberFormats", {{"andere", "ohne Nummer"}}}}, std::nullopt},
      {Json{{"numberFormats", {{"invoice", "RE-fix"}}}},
       "Nummernkreis „Rechnung, Abschlags- und Schlussrechnung“: Format braucht %NUMBER"},
      {Json{{"numberFormats", {{"reminder", ""}}}}, "Nummernkreis „Mahnung“: Format braucht %NUMBER"},
      {Json{{"numberFormats", {{"offer", "AN-%NUMBER101"}}}},
       "Nummernkreis „Angebot“: Nummernformat: mehr als 100 Stellen"},
      {Json{{"numberFormats", "RE-%NUMBER"}},
       "Firmeneinstellungen unlesbar: Feld \"numberFormats\" ist keine Map"},
      {Json{{"defaultPaymentDays", "14"}},
       "Firmeneinstellungen unlesbar: Feld \"defaultPaymentDays\" ist keine ganze Zahl"},
      {companyReadable(Json{{"_e2e", 1},
                            {"c", "versiegelt"},
                            {"name", 5},
                            {"nextNumbers", {{"invoice", 7}}}}),
       std::nullopt},
      {companyReadable(Json{{"_e2e", 1}, {"numberFormats", {{"invoice", "fest"}}}}),
       "Nummernkreis „Rechnung, Abschlags- und Schlussrechnung“: Format braucht %NUMBER"},
  };
  for (const auto& c : cases) EXPECT_EQ(companyRecordProblem(c.record), c.problem) << c.record;
}

}  // namespace
}  // namespace korvane

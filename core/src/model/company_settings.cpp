#include "core/src/model/company_settings.h"

#include <algorithm>
#include <limits>

#include "core/src/base/json_lenient.h"
#include "core/src/model/numbering.h"

namespace korvane {
namespace {

constexpr std::int64_t kLastCounter = std::numeric_limits<std::int64_t>::max();

const Json& objectField(const Json& map, std::string_view key) {
  const Json& v = field(map, key);
  if (!v.is_null() && !v.is_object())
    throw TypeError("Feld \"" + std::string(key) + "\" ist keine Map");
  return v;
}

Json settingsText(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

Json optInt(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

template <typename M>
Json mapJson(const M& m) {
  Json j = Json::object();
  for (const auto& [key, value] : m) j[key] = value;
  return j;
}

}  // namespace

BankAccount BankAccount::fromJson(const Json& map) {
  return {.iban = readText(map, "iban"),
          .bic = readOptText(map, "bic"),
          .bankName = readOptText(map, "bankName"),
          .accountName = readOptText(map, "accountName")};
}

Json BankAccount::toJson() const {
  Json j = Json::object();
  j["iban"] = iban;
  j["bic"] = settingsText(bic);
  j["bankName"] = settingsText(bankName);
  j["accountName"] = settingsText(accountName);
  return j;
}

TextMap defaultNumberFormats() {
  TextMap out;
  for (const auto& e : kDocTypes) {
    std::string key(sequenceKey(e.value));
    if (out.find(key) == out.end()) out.emplace(key, std::string(defaultFormat(e.value)));
  }
  return out;
}

CompanySettings CompanySettings::fromJson(const Json& map) {
  CompanySettings s;
  s.name = readText(map, "name");
  s.street = readText(map, "street");
  s.postcode = readText(map, "postcode");
  s.city = readText(map, "city");
  s.countryCode = readText(map, "countryCode", s.countryCode);
  s.state = readText(map, "state", s.state);
  s.phone = readText(map, "phone");
  s.email = readText(map, "email");
  s.website = readOptText(map, "website");
  s.vatId = readOptText(map, "vatId");
  s.taxNumber = readOptText(map, "taxNumber");
  s.legalInfo = readOptText(map, "legalInfo");
  s.contactName = readText(map, "contactName");
  s.bankAccounts = readList<BankAccount>(map, "bankAccounts");

  s.smallBusiness = readBool(map, "smallBusiness");
  s.cashAccounting = readBool(map, "cashAccounting");
  s.chartOfAccounts = readText(map, "chartOfAccounts", s.chartOfAccounts);
  s.defaultPaymentDays = readInt(map, "defaultPaymentDays", s.defaultPaymentDays);
  s.defaultTaxKey = readTaxKey(map, "defaultTaxKey");
  s.ownExemptionUntil = _date(field(map, "ownExemptionUntil"));

  s.textTemplates = readList<TextTemplate>(map, "textTemplates");
  s.paymentTerms = readList<PaymentTerm>(map, "paymentTerms");
  s.accounts = readList<LedgerAccount>(map, "accounts");
  s.costCenters = readList<CostCenter>(map, "costCenters");
  if (const Json& formats = objectField(map, "numberFormats"); !formats.is_null()) {
    s.numberFormats.clear();
    for (const auto& [key, value] : formats.items()) {
      if (!value.is_string()) throw TypeError("Nummernformat \"" + key + "\" ist kein Text");
      s.numberFormats.emplace(key, value.get<std::string>());
    }
  }
  for (const auto& [key, value] : objectField(map, "nextNumbers").items()) {
    if (!value.is_number_integer())
      throw TypeError("Nächste Nummer \"" + key + "\" ist keine ganze Zahl");
    // Beyond 64 bits it would read as a negative counter.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(kLastCounter))
      throw TypeError("Nächste Nummer \"" + key + "\" ist zu groß");
    s.nextNumbers.emplace(key, value.get<std::int64_t>());
  }
  s.offerValidityDays = readInt(map, "offerValidityDays", s.offerValidityDays);
  s.xrechnungSyntax = readText(map, "xrechnungSyntax", s.xrechnungSyntax);
  s.reminderFee1 = readText(map, "reminderFee1", s.reminderFee1);
  s.reminderFee2 = readText(map, "reminderFee2", s.reminderFee2);
  s.reminderFee3 = readText(map, "reminderFee3", s.reminderFee3);
  s.reminderDays = readInt(map, "reminderDays", s.reminderDays);
  s.roundingLimit = readText(map, "roundingLimit", s.roundingLimit);

  s.datevConsultant = readText(map, "datevConsultant");
  s.datevClient = readText(map, "datevClient");
  s.consultantKey = readText(map, "consultantKey");
  s.payrollEmail = readText(map, "payrollEmail");
  s.datevUploadIncoming = readText(map, "datevUploadIncoming");
  s.datevUploadOutgoing = readText(map, "datevUploadOutgoing");
  s.datevUploadFrom = _date(field(map, "datevUploadFrom"));

  for (const auto& [key, value] : objectField(map, "reminderTexts").items())
    s.reminderTexts.emplace(key, jsonText(value));
  s.lockedUntil = _date(field(map, "lockedUntil"));
  s.autoLockDay = readOptInt(map, "autoLockDay");
  s.bankRules = readList<BankRule>(map, "bankRules");
  s.fiscalYearStartMonth = readInt(map, "fiscalYearStartMonth", s.fiscalYearStartMonth);
  s.logoBase64 = readOptText(map, "logoBase64");
  s.layout = PdfLayout::fromJson(field(map, "layout"));
  return s;
}

Json CompanySettings::toJson() const {
  Json j = Json::object();
  j["name"] = name;
  j["street"] = street;
  j["postcode"] = postcode;
  j["city"] = city;
  j["countryCode"] = countryCode;
  j["state"] = state;
  j["phone"] = phone;
  j["email"] = email;
  j["website"] = settingsText(website);
  j["vatId"] = settingsText(vatId);
  j["taxNumber"] = settingsText(taxNumber);
  j["legalInfo"] = settingsText(legalInfo);
  j["contactName"] = contactName;
  j["bankAccounts"] = listJson(bankAccounts);

  j["smallBusiness"] = smallBusiness;
  j["cashAccounting"] = cashAccounting;
  j["chartOfAccounts"] = chartOfAccounts;
  j["defaultPaymentDays"] = defaultPaymentDays;
  j["defaultTaxKey"] = korvane::name(defaultTaxKey);
  j["ownExemptionUntil"] = _iso(ownExemptionUntil);

  j["textTemplates"] = listJson(textTemplates);
  j["paymentTerms"] = listJson(paymentTerms);
  j["accounts"] = listJson(accounts);
  j["costCenters"] = listJson(costCenters);
  j["numberFormats"] = mapJson(numberFormats);
  j["nextNumbers"] = mapJson(nextNumbers);
  j["offerValidityDays"] = offerValidityDays;
  j["xrechnungSyntax"] = xrechnungSyntax;
  j["reminderFee1"] = reminderFee1;
  j["reminderFee2"] = reminderFee2;
  j["reminderFee3"] = reminderFee3;
  j["reminderDays"] = reminderDays;
  j["roundingLimit"] = roundingLimit;

  j["datevConsultant"] = datevConsultant;
  j["datevClient"] = datevClient;
  j["consultantKey"] = consultantKey;
  j["payrollEmail"] = payrollEmail;
  j["datevUploadIncoming"] = datevUploadIncoming;
  j["datevUploadOutgoing"] = datevUploadOutgoing;
  j["datevUploadFrom"] = _iso(datevUploadFrom);

  j["reminderTexts"] = mapJson(reminderTexts);
  j["lockedUntil"] = _iso(lockedUntil);
  j["autoLockDay"] = optInt(autoLockDay);
  j["bankRules"] = listJson(bankRules);
  j["fiscalYearStartMonth"] = fiscalYearStartMonth;
  j["logoBase64"] = settingsText(logoBase64);
  j["layout"] = layout.toJson();
  return j;
}

bool CompanySettings::isComplete() const {
  auto filled = [](const std::optional<std::string>& v) { return v && !v->empty(); };
  return !name.empty() && !street.empty() && !city.empty() && (filled(vatId) || filled(taxNumber));
}

Decimal CompanySettings::roundingLimitValue() const {
  std::string text = roundingLimit;
  std::replace(text.begin(), text.end(), ',', '.');
  Decimal d;
  return Decimal::tryParse(text, d) ? d : Decimal();
}

std::string numberFormatOf(const CompanySettings& s, DocType type) {
  auto it = s.numberFormats.find(std::string(sequenceKey(type)));
  return it != s.numberFormats.end() ? it->second : std::string(defaultFormat(type));
}

Json companyReadable(const Json& record) {
  Json readable = Json::object();
  for (const char* k : kCompanyReadable)
    if (auto it = record.find(k); it != record.end()) readable[k] = *it;
  return readable;
}

std::optional<std::string> companyRecordProblem(const Json& record) {
  CompanySettings s;
  try {
    s = CompanySettings::fromJson(record);
  } catch (const std::exception& e) {
    return std::string("Firmeneinstellungen unlesbar: ") + e.what();
  }
  for (const NumberRange& range : kNumberRanges) {
    const std::string label = "Nummernkreis „" + std::string(range.label) + "“: ";
    if (auto problem = numberFormatProblem(numberFormatOf(s, range.type))) return label + *problem;
    // The last counter gives no number: every finalisation would be refused.
    if (auto next = s.nextNumbers.find(std::string(range.key));
        next != s.nextNumbers.end() && next->second == kLastCounter)
      return label + "nächste Nummer zu groß";
  }
  return std::nullopt;
}

}  // namespace korvane

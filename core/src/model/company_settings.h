#pragma once

// The one record of firm-wide settings: identity as printed on documents,
// bank accounts, tax status and chart, payment and reminder defaults, number
// formats and counters, templates, own accounts, bank rules, the period lock,
// the tax consultant's data, the logo and the PDF layout.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/model.h"
#include "core/src/model/bank_rules_record.h"
#include "core/src/model/ledger_accounts_record.h"
#include "core/src/model/pdf_layout.h"
#include "core/src/model/sales_doc.h"
#include "core/src/model/tax_key.h"
#include "core/src/model/templates_record.h"

namespace korvane {

// Maps of the settings keep the order in which they were stored.
using TextMap = mervask::JsonMap<std::string, std::string>;
using NumberMap = mervask::JsonMap<std::string, std::int64_t>;

// A bank account of the firm; its position in the list identifies it.
struct BankAccount {
  std::string iban{};
  std::optional<std::string> bic{};
  std::optional<std::string> bankName{};
  std::optional<std::string> accountName{};

  static BankAccount fromJson(const Json& map);
  Json toJson() const;

  friend bool operator==(const BankAccount&, const BankAccount&) = default;
};

// One format per numbering key, in the order of the document types.
TextMap defaultNumberFormats();

struct CompanySettings {
  // Firm identity
  std::string name{};
  std::string street{};
  std::string postcode{};
  std::string city{};
  std::string countryCode = "DE";
  std::string state = "Nordrhein-Westfalen";  // federal state: holidays, tax office
  std::string phone{};
  std::string email{};
  std::optional<std::string> website{};
  std::optional<std::string> vatId{};
  std::optional<std::string> taxNumber{};
  std::optional<std::string> legalInfo{};
  std::string contactName{};
  std::vector<BankAccount> bankAccounts{};
  // Tax and bookkeeping
  bool smallBusiness = false;   // § 19 UStG
  bool cashAccounting = false;  // § 20 UStG
  std::string chartOfAccounts = "SKR03";
  std::int64_t defaultPaymentDays = 14;
  TaxKey defaultTaxKey = TaxKey::standard19;
  std::optional<LocalDateTime> ownExemptionUntil{};  // § 48b EStG
  // Texts, numbering and reminders
  std::vector<TextTemplate> textTemplates{};
  std::vector<PaymentTerm> paymentTerms{};
  std::vector<LedgerAccount> accounts{};
  std::vector<CostCenter> costCenters{};
  TextMap numberFormats = defaultNumberFormats();
  NumberMap nextNumbers{};
  std::int64_t offerValidityDays = 30;
  std::string xrechnungSyntax = "cii";
  std::string reminderFee1 = "0";
  std::string reminderFee2 = "5";
  std::string reminderFee3 = "10";
  std::int64_t reminderDays = 14;
  std::string roundingLimit = "1.00";  // largest rest written off automatically; 0 turns it off
  // DATEV, consultant and payroll
  std::string datevConsultant{};
  std::string datevClient{};
  std::string consultantKey{};  // the consultant's public key; empty when none
  std::string payrollEmail{};
  std::string datevUploadIncoming{};
  std::string datevUploadOutgoing{};
  std::optional<LocalDateTime> datevUploadFrom{};
  // Reminder texts, locking, rules and appearance
  TextMap reminderTexts{};  // "1", "2", "3"; blank means the built-in text
  std::optional<LocalDateTime> lockedUntil{};
  std::optional<std::int64_t> autoLockDay{};
  std::vector<BankRule> bankRules{};
  std::int64_t fiscalYearStartMonth = 1;
  std::optional<std::string> logoBase64{};
  PdfLayout layout{};

  // Missing or null keys take the defaults; "numberFormats": {} stays empty.
  static CompanySettings fromJson(const Json& map);
  // All 47 keys, optional values as null.
  Json toJson() const;

  // Name, street and city set, and a VAT id or tax number (blanks count).
  bool isComplete() const;
  // roundingLimit with a decimal comma allowed; zero when it does not parse.
  Decimal roundingLimitValue() const;

  friend bool operator==(const CompanySettings&, const CompanySettings&) = default;
};

// The number ranges in the order the settings show them: the numbering key,
// its label, and the type whose default format the range takes.
struct NumberRange {
  std::string_view key;
  std::string_view label;
  DocType type;
};
inline constexpr std::array<NumberRange, 7> kNumberRanges{{
    {"offer", "Angebot", DocType::offer},
    {"orderConfirmation", "Auftragsbestätigung", DocType::orderConfirmation},
    {"deliveryNote", "Lieferschein", DocType::deliveryNote},
    {"invoice", "Rechnung, Abschlags- und Schlussrechnung", DocType::invoice},
    {"creditNote", "Gutschrift", DocType::creditNote},
    {"cancellation", "Stornorechnung", DocType::cancellation},
    {"reminder", "Mahnung", DocType::reminder},
}};

// The format documents of `type` are numbered with: the firm's entry for
// the type's numbering key, else the type's default.
std::string numberFormatOf(const CompanySettings& s, DocType type);

// What a sealed settings record keeps readable: the number formats and
// counters the sync server numbers documents with.
inline constexpr std::array<const char*, 2> kCompanyReadable{"numberFormats", "nextNumbers"};
Json companyReadable(const Json& record);

// Why a settings record cannot be kept for finalising documents with, in
// German: a member that does not read, a range whose format gives no new
// number (the check the settings make before they save), or one whose next
// number is the last a counter holds. `record`: the
// JSON form, or what a sealed one keeps readable. None when it can be kept.
std::optional<std::string> companyRecordProblem(const Json& record);

}  // namespace korvane

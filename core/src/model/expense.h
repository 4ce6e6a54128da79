#pragma once

// An incoming invoice or receipt of the firm: supplier, number and dates,
// amounts split into lines by tax rate and category, payments, the receipt
// file, and what a SEPA transfer to the supplier needs.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/src/base/model.h"
#include "core/src/model/sales_doc.h"

namespace korvane {

enum class ExpenseCategory {
  material,
  subcontractor,
  tools,
  vehicle,
  fuel,
  travel,
  office,
  phone,
  software,
  rent,
  insurance,
  advertising,
  consulting,
  fees,
  bank,
  personnel,
  hospitality,
  other,
};

struct ExpenseCategoryInfo {
  ExpenseCategory value;
  std::string_view name;
  std::string_view label;
  std::string_view skr03Account;
  std::string_view skr04Account;
};

inline constexpr std::array<ExpenseCategoryInfo, 18> kExpenseCategoryInfos{{
    {ExpenseCategory::material, "material", "Wareneingang / Material", "3400", "5400"},
    {ExpenseCategory::subcontractor, "subcontractor", "Fremdleistungen", "3100", "5900"},
    {ExpenseCategory::tools, "tools", "Werkzeuge und Kleingeräte", "4985", "6845"},
    {ExpenseCategory::vehicle, "vehicle", "Kfz-Kosten", "4530", "6530"},
    {ExpenseCategory::fuel, "fuel", "Kraftstoff", "4530", "6530"},
    {ExpenseCategory::travel, "travel", "Reisekosten", "4660", "6650"},
    {ExpenseCategory::office, "office", "Bürobedarf", "4930", "6815"},
    {ExpenseCategory::phone, "phone", "Telefon und Internet", "4920", "6805"},
    {ExpenseCategory::software, "software", "Software und EDV", "4964", "6835"},
    {ExpenseCategory::rent, "rent", "Miete", "4210", "6310"},
    {ExpenseCategory::insurance, "insurance", "Versicherungen", "4360", "6400"},
    {ExpenseCategory::advertising, "advertising", "Werbung", "4600", "6600"},
    {ExpenseCategory::consulting, "consulting", "Rechts- und Steuerberatung", "4950", "6825"},
    {ExpenseCategory::fees, "fees", "Gebühren und Beiträge", "4380", "6420"},
    {ExpenseCategory::bank, "bank", "Bankgebühren", "4970", "6855"},
    {ExpenseCategory::personnel, "personnel", "Löhne, Gehälter, Sozialabgaben", "4100", "6000"},
    {ExpenseCategory::hospitality, "hospitality", "Bewirtung", "4650", "6640"},
    {ExpenseCategory::other, "other", "Sonstiges", "4900", "6300"},
}};

namespace detail {
constexpr std::array<EnumEntry<ExpenseCategory>, 18> makeExpenseCategoryEntries() {
  std::array<EnumEntry<ExpenseCategory>, 18> out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = {kExpenseCategoryInfos[i].value, kExpenseCategoryInfos[i].name,
              kExpenseCategoryInfos[i].label};
  return out;
}
}  // namespace detail

// Name and label as an enum table for the generic helpers.
inline constexpr std::array<EnumEntry<ExpenseCategory>, 18> kExpenseCategories =
    detail::makeExpenseCategoryEntries();

inline const ExpenseCategoryInfo& info(ExpenseCategory c) {
  return kExpenseCategoryInfos[static_cast<std::size_t>(c)];
}
inline std::string_view name(ExpenseCategory c) { return info(c).name; }
inline std::string_view label(ExpenseCategory c) { return info(c).label; }
inline std::string_view skr03Account(ExpenseCategory c) { return info(c).skr03Account; }
inline std::string_view skr04Account(ExpenseCategory c) { return info(c).skr04Account; }
// Strict: an unknown name is an ArgumentError.
inline ExpenseCategory expenseCategoryFromName(std::string_view n) {
  return enumFromName(kExpenseCategories, n);
}

struct ExpenseLine {
  Decimal net{};
  Decimal taxRate = 19;                                  // percent
  ExpenseCategory category = ExpenseCategory::material;  // a read line without one is other
  bool reverseCharge = false;  // the firm owes the tax; none is paid to the supplier
  std::optional<std::string> account04{};
  std::optional<std::string> account03{};
  std::string text{};  // booking text in place of the category's label

  static ExpenseLine fromJson(const Json& map);
  Json toJson() const;

  // net × taxRate ÷ 100 rounded half-up to cents, reverse charge included.
  Decimal tax() const;
  // net for reverse charge, else net plus tax.
  Decimal gross() const;
  // The line's own account of the chart, else the category's ("SKR04" or any
  // other text for SKR03).
  std::string account(std::string_view chart) const;
  std::string bookingText() const;

  friend bool operator==(const ExpenseLine&, const ExpenseLine&) = default;
};

struct Expense {
  std::string id = newId();
  LocalDateTime date = LocalDateTime::now();
  std::string supplierName{};
  std::optional<std::string> contactId{};
  std::string documentNumber{};  // the supplier's invoice number
  std::vector<ExpenseLine> lines{};
  std::optional<LocalDateTime> dueDate{};
  std::vector<Payment> payments{};
  std::optional<std::string> fileName{};  // the stored receipt
  std::string note{};
  std::optional<std::string> projectId{};
  std::optional<bool> constructionService{};  // none: the categories decide
  std::string iban{};
  std::string bic{};
  std::string paymentReference{};
  std::string costCenter2{};
  // Set when a SEPA transfer is prepared; one transfer may pay several expenses.
  std::optional<LocalDateTime> transferPreparedAt{};
  std::optional<std::string> transferId{};
  std::optional<Decimal> transferPart{};

  static Expense fromJson(const Json& map);
  Json toJson() const;

  // Plain sums of the rounded line values; never rounded again.
  Decimal net() const;
  Decimal tax() const;  // reverse-charge lines left out
  Decimal gross() const;
  Decimal paid() const;
  Decimal open() const;  // gross minus paid, may be negative
  bool isConstructionService() const;

  friend bool operator==(const Expense&, const Expense&) = default;
};

}  // namespace korvane

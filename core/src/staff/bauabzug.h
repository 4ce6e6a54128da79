#pragma once

// The construction withholding tax (§§ 48 to 48d EStG): a firm that receives
// construction services withholds 15 % of the gross invoice unless the
// supplier holds a valid exemption certificate or its construction services
// in the calendar year stay within 5,000 €. The check is pure.

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/model.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/expense.h"

namespace korvane {

enum class ConstructionTaxStatus { notApplicable, exempt, belowLimit, required, withheld };

inline constexpr std::array<EnumEntry<ConstructionTaxStatus>, 5> kConstructionTaxStatuses{{
    {ConstructionTaxStatus::notApplicable, "notApplicable", ""},
    {ConstructionTaxStatus::exempt, "exempt", ""},
    {ConstructionTaxStatus::belowLimit, "belowLimit", ""},
    {ConstructionTaxStatus::required, "required", ""},
    {ConstructionTaxStatus::withheld, "withheld", ""},
}};

inline std::string_view name(ConstructionTaxStatus s) {
  return enumName(kConstructionTaxStatuses, s);
}

struct ConstructionTaxCheck {
  ConstructionTaxStatus status = ConstructionTaxStatus::notApplicable;
  std::optional<Decimal> amount{};     // required: to withhold; withheld: withheld
  std::optional<Decimal> yearGross{};  // belowLimit, required: the supplier's year
  std::optional<Date> dueDate{};       // required, withheld
  std::optional<Date> certificateUntil{};

  // The explanation shown with the expense; empty when not applicable.
  std::string text() const;

  friend bool operator==(const ConstructionTaxCheck&, const ConstructionTaxCheck&) = default;
};

// The payment method that records tax withheld from an expense.
inline constexpr std::string_view kWithholdingMethod = "Bauabzugsteuer (§ 48 EStG)";

struct Bauabzug {
  static const Decimal rate;   // 15 per cent
  static const Decimal limit;  // 5,000 € a year and supplier

  // `supplier` is the expense's contact, may be null; `expenses` are those to
  // total the supplier's year from (this one may be among them).
  static ConstructionTaxCheck checkExpense(const Expense& expense, const ContactRecord* supplier,
                                           const std::vector<Expense>& expenses);
  // 15 % of the gross, rounded half up to cents.
  static Decimal amountOf(const Decimal& gross);
  // Valid through its last day.
  static bool certificateValid(const std::optional<LocalDateTime>& until, const Date& at);
  // The 10th of the following month.
  static Date dueDateFor(const Date& date);
  // The warning about the firm's own certificate (§ 48b EStG) when it has
  // run out or runs out within 60 days.
  static std::optional<std::string> ownCertificateWarning(const CompanySettings& settings,
                                                          const Date& today);
};

// The year totals of every supplier's construction services, built once for
// a list of expenses, so that checking many expenses stays linear.
class ConstructionTaxYears {
 public:
  explicit ConstructionTaxYears(const std::vector<Expense>& expenses);
  // The same as Bauabzug::checkExpense over the list given at construction.
  ConstructionTaxCheck check(const Expense& expense, const ContactRecord* supplier) const;

 private:
  // "c" + contact id or "n" + lower-cased name, "|", year: gross of the
  // construction services listed.
  std::unordered_map<std::string, Decimal> totals_;
  // Per expense id, what it added to which total.
  std::unordered_map<std::string, std::vector<std::pair<std::string, Decimal>>> byId_;
};

}  // namespace korvane

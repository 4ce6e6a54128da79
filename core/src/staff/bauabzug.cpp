#include "core/src/staff/bauabzug.h"

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/model/staff.h"

namespace korvane {
namespace {

std::string contactKey(const std::string& contactId, int year) {
  return "c" + contactId + "|" + std::to_string(year);
}

std::string nameKey(const std::string& supplierName, int year) {
  return "n" + lowerText(trimSpace(supplierName)) + "|" + std::to_string(year);
}

bool withholds(const Payment& p) { return p.method == kWithholdingMethod; }

}  // namespace

const Decimal Bauabzug::rate = 15;
const Decimal Bauabzug::limit = 5000;

std::string ConstructionTaxCheck::text() const {
  switch (status) {
    case ConstructionTaxStatus::notApplicable:
      return {};
    case ConstructionTaxStatus::exempt:
      return "Bauabzugsteuer: Freistellungsbescheinigung gültig bis " + dateDe(certificateUntil) +
             ", kein Einbehalt.";
    case ConstructionTaxStatus::belowLimit:
      return std::string("Bauabzugsteuer: Bauleistungen dieses Lieferanten ") +
             (certificateUntil ? "mit abgelaufener Bescheinigung"
                               : "ohne Freistellungsbescheinigung") +
             ", im Jahr bisher " + fmtDe(yearGross.value_or(Decimal())) +
             " € brutto (Grenze 5.000 €). Wird die Grenze voraussichtlich überschritten, ist "
             "schon jetzt 15 % einzubehalten (§ 48 Abs. 2 EStG).";
    case ConstructionTaxStatus::required:
      return "Bauabzugsteuer: keine gültige Freistellungsbescheinigung, Bauleistungen im Jahr " +
             fmtDe(yearGross.value_or(Decimal())) +
             " € brutto. 15 % = " + fmtDe(amount.value_or(Decimal())) + " € einbehalten und bis " +
             dateDe(dueDate) +
             " beim Finanzamt anmelden und abführen (§§ 48, 48a EStG). Bescheinigung beim "
             "Lieferanten anfordern und beim Bundeszentralamt für Steuern prüfen.";
    case ConstructionTaxStatus::withheld:
      return "Bauabzugsteuer " + fmtDe(amount.value_or(Decimal())) +
             " € einbehalten, abzuführen bis " + dateDe(dueDate) + ".";
  }
  return {};
}

Decimal Bauabzug::amountOf(const Decimal& gross) { return roundHalfUp(gross * rate / 100, 2); }

bool Bauabzug::certificateValid(const std::optional<LocalDateTime>& until, const Date& at) {
  return until && !(_day(*until) < at);
}

Date Bauabzug::dueDateFor(const Date& date) {
  Date next = Date{date.year, date.month, 1}.addMonths(1);
  return Date{next.year, next.month, 10};
}

std::optional<std::string> Bauabzug::ownCertificateWarning(const CompanySettings& settings,
                                                           const Date& today) {
  if (!settings.ownExemptionUntil) return std::nullopt;
  const Date end = _day(*settings.ownExemptionUntil);
  if (!certificateValid(settings.ownExemptionUntil, today))
    return "Eigene Freistellungsbescheinigung § 48b EStG abgelaufen am " + dateDe(end) +
           ". Ohne neue Bescheinigung behalten Auftraggeber 15 % ein.";
  if (end.days() - today.days() <= 60)
    return "Eigene Freistellungsbescheinigung § 48b EStG läuft am " + dateDe(end) +
           " ab, beim Finanzamt neu beantragen.";
  return std::nullopt;
}

ConstructionTaxCheck Bauabzug::checkExpense(const Expense& expense, const ContactRecord* supplier,
                                            const std::vector<Expense>& expenses) {
  return ConstructionTaxYears(expenses).check(expense, supplier);
}

ConstructionTaxYears::ConstructionTaxYears(const std::vector<Expense>& expenses) {
  for (const Expense& e : expenses) {
    if (!e.isConstructionService()) continue;
    const int year = _day(e.date).year;
    const Decimal gross = e.gross();
    auto& added = byId_[e.id];
    for (std::string key : {e.contactId ? contactKey(*e.contactId, year) : std::string(),
                            nameKey(e.supplierName, year)}) {
      if (key.empty()) continue;
      totals_[key] += gross;
      added.emplace_back(std::move(key), gross);
    }
  }
}

ConstructionTaxCheck ConstructionTaxYears::check(const Expense& expense,
                                                 const ContactRecord* supplier) const {
  ConstructionTaxCheck c;
  if (!expense.isConstructionService()) return c;

  Decimal withheld;
  const Payment* firstMarked = nullptr;
  std::optional<Date> earliestOther;
  for (const Payment& p : expense.payments) {
    if (withholds(p)) {
      withheld += p.amount;
      if (!firstMarked) firstMarked = &p;
    } else if (Date d = _day(p.date); !earliestOther || d < *earliestOther) {
      earliestOther = d;
    }
  }
  const Date reference = earliestOther ? *earliestOther : _day(expense.date);
  if (withheld.sign() > 0) {
    c.status = ConstructionTaxStatus::withheld;
    c.amount = withheld;
    c.dueDate = Bauabzug::dueDateFor(_day(firstMarked->date));
    return c;
  }
  std::optional<LocalDateTime> until =
      supplier ? supplier->exemptionCertificateUntil : std::nullopt;
  if (until) c.certificateUntil = _day(*until);
  if (Bauabzug::certificateValid(until, reference)) {
    c.status = ConstructionTaxStatus::exempt;
    return c;
  }

  const int year = _day(expense.date).year;
  const std::string key = expense.contactId ? contactKey(*expense.contactId, year)
                                            : nameKey(expense.supplierName, year);
  Decimal yearGross = expense.gross();
  if (auto t = totals_.find(key); t != totals_.end()) yearGross += t->second;
  // Listed records of this very expense are replaced by the one checked.
  if (auto own = byId_.find(expense.id); own != byId_.end())
    for (const auto& [k, gross] : own->second)
      if (k == key) yearGross -= gross;
  c.yearGross = yearGross;
  if (yearGross <= Bauabzug::limit) {
    c.status = ConstructionTaxStatus::belowLimit;
    return c;
  }
  c.status = ConstructionTaxStatus::required;
  c.amount = Bauabzug::amountOf(expense.gross());
  c.dueDate = Bauabzug::dueDateFor(reference);
  return c;
}

}  // namespace korvane

#include "core/src/render/placeholders.h"

#include <array>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sales/books.h"

namespace korvane {
namespace {

std::string monthYear(int month, int year) {
  return std::string(monthNameDe(month)) + " " + std::to_string(year);
}

std::string quarter(int q, int year) {
  return std::to_string(q) + ". Quartal " + std::to_string(year);
}

}  // namespace

std::string Placeholders::substitute(
    std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t open = text.find('{', i);
    if (open == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    const std::string* value = nullptr;
    std::size_t length = 0;
    for (const auto& [name, v] : values)
      if (text.substr(open, name.size()) == name) {
        value = &v;
        length = name.size();
        break;
      }
    if (value) {
      out += *value;
      i = open + length;
    } else {
      // Not a known name: keep the brace and look again right after it.
      out += '{';
      i = open + 1;
    }
  }
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

std::string Placeholders::fill(std::string_view text, const SalesDoc& doc, const Books& books,
                               const ContactRecord* contact) {
  if (text.find('{') == std::string_view::npos) return std::string(text);
  const CompanySettings& company = books.company;
  const Date date = doc.date.date();
  const Decimal payable = books.payableOf(doc);
  const Decimal net = books.netOf(doc);
  const std::string person = contact ? contact->contactPerson : std::string();

  Decimal skontoAmount = payable;
  if (doc.skontoPercent)
    skontoAmount = payable - roundHalfUp(payable * *doc.skontoPercent * "0.01"_d);
  std::string period = doc.periodStart && doc.periodEnd
                           ? dateDe(*doc.periodStart) + " bis " + dateDe(*doc.periodEnd)
                           : dateDe(doc.deliveryDate);
  const int q = (date.month - 1) / 3 + 1;

  std::vector<std::pair<std::string_view, std::string>> values = {
      {"{Kunde}", doc.buyerName},
      {"{Ansprechpartner}", person},
      {"{Anrede}", person.empty() ? "Sehr geehrte Damen und Herren" : "Guten Tag " + person},
      {"{Belegnummer}", doc.displayNumber()},
      {"{Belegart}", std::string(label(doc.type))},
      {"{Datum}", dateDe(date)},
      {"{Betrag}", eur(payable)},
      {"{Netto}", eur(net)},
      {"{Fällig}", dateDe(doc.dueDate)},
      {"{Skontodatum}", doc.skontoDays ? dateDe(date.addDays(*doc.skontoDays)) : std::string()},
      {"{Skontobetrag}", eur(skontoAmount)},
      {"{Zeitraum}", period},
      {"{Gültig}", dateDe(doc.validUntil)},
      {"{Monat}", monthYear(date.month, date.year)},
      {"{Vormonat}",
       date.month == 1 ? monthYear(12, date.year - 1) : monthYear(date.month - 1, date.year)},
      {"{Quartal}", quarter(q, date.year)},
      {"{Vorquartal}", q == 1 ? quarter(4, date.year - 1) : quarter(q - 1, date.year)},
      {"{Jahr}", std::to_string(date.year)},
      {"{Referenz}", doc.buyerReference},
      {"{Firma}", company.name},
      {"{Kontaktperson}", company.contactName},
      {"{IBAN}", company.bankAccounts.empty() ? std::string() : company.bankAccounts.front().iban},
  };
  return substitute(text, values);
}

}  // namespace korvane

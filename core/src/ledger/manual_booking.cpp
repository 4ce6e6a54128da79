#include "core/src/ledger/manual_booking.h"

#include "core/src/base/json_lenient.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"

namespace korvane {
namespace {

bool isResultAccount(AccountKind k) { return k == AccountKind::revenue || k == AccountKind::expense; }

// Booking text of the kind when the booking has none.
std::string textOr(const std::string& text, ManualBookingKind kind) {
  return text.empty() ? std::string(label(kind)) : text;
}

std::optional<std::string> nonEmpty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

}  // namespace

ManualBooking ManualBooking::fromJson(const Json& map) {
  ManualBooking b;
  const Json& id = requireField(map, "id");
  if (!id.is_string()) throw TypeError("Feld \"id\" ist kein Text");
  b.id = id.get<std::string>();
  const Json& date = requireField(map, "date");
  if (!date.is_string()) throw TypeError("Feld \"date\" ist kein Text");
  b.date = LocalDateTime::parse(date.get_ref<const std::string&>()).date();
  b.account = readText(map, "account");
  b.counter = readText(map, "counter");
  b.amount = _decZ(field(map, "amount"));
  b.text = readText(map, "text");
  b.document = readText(map, "document");
  b.taxRate = _dec(field(map, "taxRate"));
  b.kind = readEnumOr(kManualBookingKinds, map, "kind", ManualBookingKind::manual);
  b.reversesId = readOptText(map, "reverses");
  b.user = readText(map, "user");
  if (const Json& at = field(map, "createdAt"); at.is_string()) {
    try {
      b.createdAt = LocalDateTime::parse(at.get_ref<const std::string&>());
    } catch (const FormatError&) {
      // The creation time is informative only; the booking stays readable.
    }
  }
  b.costCenter = readText(map, "kost");
  b.costCenter2 = readText(map, "kost2");
  return b;
}

Json ManualBooking::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["date"] = date.toIso();
  j["account"] = account;
  j["counter"] = counter;
  j["amount"] = amount.toString();
  if (!text.empty()) j["text"] = text;
  if (!document.empty()) j["document"] = document;
  if (taxRate) j["taxRate"] = taxRate->toString();
  j["kind"] = name(kind);
  if (reversesId) j["reverses"] = *reversesId;
  if (!user.empty()) j["user"] = user;
  j["createdAt"] = createdAt.toIso();
  if (!costCenter.empty()) j["kost"] = costCenter;
  if (!costCenter2.empty()) j["kost2"] = costCenter2;
  return j;
}

std::optional<bool> ManualBooking::taxSide(const AccountChart& chart) const {
  const LedgerAccount a = chart.resolve(account);
  const LedgerAccount c = chart.resolve(counter);
  const bool accountResult = isResultAccount(a.kind), counterResult = isResultAccount(c.kind);
  if (accountResult) return false;  // also when both are result accounts
  if (counterResult) return true;
  // A fixed asset bought from a supplier or paid from an account: input VAT.
  const bool fixedAsset =
      a.kind == AccountKind::asset && a.function != AccountFunction::bank &&
      a.function != AccountFunction::cash && a.function != AccountFunction::transit &&
      a.function != AccountFunction::inputVat && a.function != AccountFunction::outputVat;
  if (fixedAsset && (c.kind == AccountKind::creditor || c.kind == AccountKind::asset ||
                     c.kind == AccountKind::liability))
    return false;
  return std::nullopt;
}

DatevBooking ManualBooking::toBooking(const AccountChart& chart) const {
  DatevBooking b{.date = date,
                 .account = normalizeAccountNumber(account),
                 .counter = normalizeAccountNumber(counter),
                 .amount = amount,
                 .debit = true,
                 .document = document.empty() ? "B-" + randomPartOf(id) : document,
                 .text = textOr(text, kind),
                 .kost = nonEmpty(costCenter),
                 .kost2 = nonEmpty(costCenter2),
                 // Zero, not none: no automatic VAT account may split a tax off.
                 .tax = Decimal()};
  std::optional<bool> side;
  if (taxRate && !taxRate->isZero()) side = taxSide(chart);
  if (!side) return b;
  const Decimal& r = *taxRate;
  b.tax = roundHalfUp((amount * r).div(r + 100, 10));
  const LedgerAccount taxSideAccount = chart.resolve(*side ? counter : account);
  const bool input = taxSideAccount.kind != AccountKind::revenue;
  b.taxAccount = vatAccountFor(chart.chart(), r, input);
  b.bu = buKeyFor(taxSideAccount, r, input);
  b.taxOnCounter = *side;
  return b;
}

ManualBooking ManualBooking::reversal(const Date& on, const std::string& by) const {
  return ManualBooking{.date = on,
                       .account = counter,
                       .counter = account,
                       .amount = amount,
                       .text = "Storno: " + textOr(text, kind),
                       .document = document,
                       .taxRate = taxRate,
                       .kind = kind,
                       .reversesId = id,
                       .user = by,
                       .costCenter = costCenter,
                       .costCenter2 = costCenter2};
}

std::optional<std::string> ManualBooking::validate(const AccountChart& chart) const {
  if (trimmedView(account).empty() || trimmedView(counter).empty())
    return "Konto und Gegenkonto angeben.";
  if (normalizeAccountNumber(account) == normalizeAccountNumber(counter))
    return "Konto und Gegenkonto sind gleich.";
  if (amount.sign() <= 0) return "Betrag muss größer als 0 sein.";
  if (taxRate && taxRate->isNegative()) return "Steuersatz ungültig.";
  if (taxRate && !taxSide(chart))
    return "Steuer braucht ein Erfolgskonto (Aufwand oder Ertrag) auf einer Seite.";
  return std::nullopt;
}

}  // namespace korvane

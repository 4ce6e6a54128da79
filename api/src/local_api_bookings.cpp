// Manual booking routes.

#include "api/src/local_api.h"
#include "core/src/base/errors.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

// Shared reply form of the list, save and reversal routes. The amount goes out as text with two
// places, so 12.5 becomes "12.50", and stornoVon is null for a booking that reverses none.
Json _manual(const ManualBooking& b) {
  return Json{{"id", b.id},
              {"datum", _ymd(b.date)},
              {"soll", b.account},
              {"haben", b.counter},
              {"betrag", b.amount.roundHalfUp(2).toFixed(2)},
              {"steuersatz", _decJson(b.taxRate)},
              {"art", name(b.kind)},
              {"beleg", b.document},
              {"text", b.text},
              {"stornoVon", b.reversesId ? Json(*b.reversesId) : Json(nullptr)},
              {"kost1", b.costCenter},
              {"kost2", b.costCenter2},
              {"benutzer", b.user}};
}

// The result points into the store's own list and is null for an unknown id, which the reversal
// and delete routes turn into a 404.
ManualBooking* bookingOf(Store& s, const std::string& id) { return s.bookings.find(id); }

ApiReply listBookings(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const auto [from, to] = _period(call.query);
  Json out = Json::array();
  // Both ends of the period count: with bis = 31 March, a booking dated 31 March is listed and one
  // dated 1 April is not.
  for (const ManualBooking& b : s.bookings)
    if (!(b.date < from) && !(to < b.date)) out.push_back(_manual(b));
  return {.value = Json{{"buchungen", out}}};
}

// Creates or changes a booking, depending on whether the body's id is found. An id the store does
// not know is no error: the booking is created under a new id.
ApiReply saveBooking(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeWrite)) return ApiReply::error(403, kNoFinanceRight);
  const Json body = call.body ? _map(call.body) : Json::object();
  const auto idText = _textOf(body, "id", TextKind::code);
  const ManualBooking* existing = idText ? bookingOf(s, *idText) : nullptr;
  // Edits happen on a copy, so a FormatError thrown further down leaves the stored booking as it
  // was. Members missing from the body keep the copied values.
  ManualBooking b = existing ? *existing : ManualBooking{};
  if (!existing) b.id = newId();
  b.createdAt = LocalDateTime::now();
  b.user.clear();
  // A new booking needs a date, while a change without one keeps the old date.
  if (auto date = _date(_get(body, "datum")))
    b.date = date->date();
  else if (!existing)
    throw FormatError("datum fehlt");
  const std::pair<const char*, std::string ManualBooking::*> kTexts[] = {
      {"soll", &ManualBooking::account},     {"haben", &ManualBooking::counter},
      {"text", &ManualBooking::text},        {"beleg", &ManualBooking::document},
      {"kost1", &ManualBooking::costCenter}, {"kost2", &ManualBooking::costCenter2},
  };
  for (const auto& [key, field] : kTexts)
    if (auto v =
            _textOf(body, key, std::string_view(key) == "text" ? TextKind::line : TextKind::code))
      b.*field = std::move(*v);
  if (auto amount = _decOf(body, "betrag", Measure::amount)) b.amount = *amount;
  // A null tax rate removes it; only an absent one keeps it.
  if (body.contains("steuersatz"))
    b.taxRate = _dec(body["steuersatz"], "steuersatz", Measure::percent);
  // A word that matches no kind, or a value that is not text, leaves the kind unchanged without an
  // error.
  if (const Json& kind = _get(body, "art"); kind.is_string())
    for (const auto& entry : kManualBookingKinds)
      if (entry.name == kind.get<std::string>()) b.kind = entry.value;
  const ManualBooking& saved = s.saveManualBooking(b);
  return {.value = _manual(saved)};
}

// Reverses a booking through the store and returns the booking that call yields.
ApiReply reverseBooking(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeWrite)) return ApiReply::error(403, kNoFinanceRight);
  if (!bookingOf(s, call.args[0])) return ApiReply::error(404, "Buchung nicht gefunden");
  // The body is optional here. Without it, or without datum in it, the date stays empty and is
  // passed on that way.
  std::optional<Date> date;
  if (call.body) {
    if (!call.body->is_object()) throw FormatError("Storno: JSON-Objekt erwartet");
    if (auto d = _date(_get(*call.body, "datum"))) date = d->date();
  }
  return {.value = _manual(s.reverseManualBooking(call.args[0], date))};
}

ApiReply deleteBooking(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeWrite)) return ApiReply::error(403, kNoFinanceRight);
  if (!bookingOf(s, call.args[0])) return ApiReply::error(404, "Buchung nicht gefunden");
  const std::string id = call.args[0];
  s.deleteManualBooking(id);
  return {.value = Json{{"geloescht", id}}};
}

}  // namespace

// The segment in braces reaches the handlers as call.args[0]; the list at the end of the first
// entry names its query parameters.
std::vector<Route> bookingRoutes() {
  return {
      {57, "GET", {"buchungen"}, listBookings, nullptr, {"von", "bis"}},
      {58, "POST", {"buchungen"}, saveBooking},
      {59, "POST", {"buchungen", "{buchung}", "storno"}, reverseBooking},
      {60, "POST", {"buchungen", "{buchung}", "loeschen"}, deleteBooking},
  };
}

}  // namespace korvane::api

// Asset routes: the register with a year's depreciation and book value, and
// a new fixed asset.

#include <vector>

#include "api/src/local_api.h"
#include "core/src/base/errors.h"
#include "core/src/base/text_case.h"
#include "core/src/ledger/assets.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

// Lists fixed assets and creates new ones, both answering through one JSON writer that computes a
// calendar year's figures. That year runs from 1 January to 1 January of the next: depreciation
// covers the span, and the book value is taken at its end. Creating fills a FixedAsset from the
// body, checks it against the stored assets and saves it last, so a refused request stores
// nothing.
Json _asset(const FixedAsset& a, int year) {
  const LocalDateTime start(Date{year, 1, 1});
  const LocalDateTime next(Date{year + 1, 1, 1});
  Json j{{"id", a.id},
         {"nummer", a.number},
         {"bezeichnung", a.name},
         {"datum", _ymd(a.acquired)},
         {"kosten", a.cost.toString()},
         {"art", name(a.method)},
         {"nutzungsdauerMonate", a.usefulLifeMonths},
         {"afaJahr", year},
         {"afa", a.depreciation(start, next).toString()},
         {"restbuchwert", a.bookValue(next).toString()},
         {"ausgabe", a.expenseId ? Json(*a.expenseId) : Json(nullptr)}};
  if (a.disposed) j["abgang"] = _ymd(*a.disposed);
  return j;
}

ApiReply listAssets(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::financeRead)) return ApiReply::error(403, kNoFinanceRight);
  const int year = _yearParam(call.query, "jahr").value_or(Date::today().year);
  Json out = Json::array();
  for (const FixedAsset& a : s.assets) out.push_back(_asset(a, year));
  return {.value = out};
}

ApiReply createAsset(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  const Json& body = _map(call.body);
  FixedAsset a;
  // Read first because the suggested depreciation method below depends on the cost.
  const auto cost = _decOf(body, "kosten", Measure::amount);
  if (!cost) throw FormatError("kosten (netto) fehlt");
  a.cost = *cost;
  const auto art = _textOf(body, "art");
  if (!art) {
    a.method = FixedAsset::suggest(a.cost);
  } else {
    const std::string word = lowerText(*art);
    if (word == "linear")
      a.method = DepreciationMethod::linear;
    else if (word == "gwg")
      a.method = DepreciationMethod::gwg;
    else if (word == "sammelposten")
      a.method = DepreciationMethod::pool;
    else if (word == "keine")
      a.method = DepreciationMethod::none;
    else
      throw FormatError("art unbekannt: " + word + " (linear, gwg, sammelposten, keine)");
  }
  if (auto expense = _textOf(body, "ausgabe", TextKind::code)) {
    a.expenseId = std::move(*expense);
    // An expense may belong to one asset only. The 409 reply names the asset that already holds
    // it, so the caller can open that one. Assets without an expense never match, as the
    // identifier compared here is set.
    for (const FixedAsset& other : s.assets)
      if (other.expenseId == a.expenseId)
        return {.status = 409,
                .value = Json{{"fehler", "Zu dieser Ausgabe gibt es schon eine Anlage"},
                              {"id", other.id}}};
  }
  if (auto number = _textOf(body, "nummer", TextKind::code)) {
    a.number = std::move(*number);
  } else {
    // A missing number is continued from the numbers in use, which needs the whole register.
    const std::vector<FixedAsset> all(s.assets.begin(), s.assets.end());
    a.number = nextAssetNumber(all);
  }
  const auto title = _textOf(body, "bezeichnung");
  if (!title) throw FormatError("bezeichnung fehlt");
  a.name = *title;
  const auto acquired = _date(_get(body, "datum"));
  if (!acquired) throw FormatError("datum (Anschaffung) fehlt");
  a.acquired = *acquired;
  // A count of months: a float (60.0) never read as a whole number and keeps the default.
  const auto lifeText = _get(body, "nutzungsdauerMonate").is_number_float()
                            ? std::nullopt
                            : _textOf(body, "nutzungsdauerMonate", TextKind::code);
  const auto months = lifeText ? wholeNumber(*lifeText) : std::nullopt;
  // Absent or unreadable input means 36 months; the text "60" gives 60.
  a.usefulLifeMonths = months ? static_cast<int>(*months) : 36;
  a.account = _textOr(body, "konto", "", TextKind::code);
  a.note = _textOr(body, "notiz", "", TextKind::text);
  FixedAsset& saved = s.saveAsset(a);
  // Answers from the saved object and for the year of acquisition, not the current one: an asset
  // acquired on 10 May 2023 shows the depreciation of 2023 and the book value at 1 January 2024.
  return {.status = 201, .value = _asset(saved, saved.acquired.date().year)};
}

}  // namespace

std::vector<Route> assetRoutes() {
  return {
      {36, "GET", {"anlagen"}, listAssets, nullptr, {"jahr"}},
      {37, "POST", {"anlagen"}, createAsset},
  };
}

}  // namespace korvane::api

// Project and measurement sheet views.

#include "api/src/local_api.h"
#include "core/src/measure/measurement_sheet.h"
#include "data/src/sheet_pdf.h"
#include "data/src/store.h"

namespace korvane::api {

// Finds projects and measurement sheets in the store and renders them as JSON for four GET routes.
// A path segment is resolved by id or number, and a miss answers 404. The figures of a sheet come
// from a report built for each request: summaryOf writes the common members, and _sheetDetail adds
// positions, warnings and release obstacles. The lookups return pointers into the store's own
// lists, so they must not be used after those lists have changed.
Project* _proj(Store& s, const std::string& key) {
  // The first match in list order wins. A project without a number is found by id only, because an
  // empty key would otherwise hit the first unnumbered one.
  for (Project& p : s.projects)
    if (p.id == key || (!p.number.empty() && p.number == key)) return &p;
  return nullptr;
}

// Gives two nulls for an unknown project and a null sheet for an unknown sheet. A sheet never
// comes without its project, so callers need to test only the sheet.
std::pair<Project*, MeasurementSheet*> _sheetOf(Store& s, const std::string& project,
                                                const std::string& sheet) {
  Project* p = _proj(s, project);
  if (!p) return {nullptr, nullptr};
  for (MeasurementSheet& one : p->sheets)
    if (one.id == sheet || one.number == sheet) return {p, &one};
  return {p, nullptr};
}

namespace {

namespace ms = MeasurementSheets;

Json _project(const Store& s, const Project& p) {
  return Json{{"id", p.id},
              {"nummer", p.number},
              {"name", p.name},
              {"status", p.status},
              {"kontakt", p.contactId ? Json(*p.contactId) : Json(nullptr)},
              {"kunde", sheetClientName(s, p)},
              {"anzahlPositionen", p.positions.size()},
              {"anzahlBlaetter", p.sheets.size()}};
}

// Takes the finished report, so the detail view can use the same one for its positions instead of
// building it twice.
Json summaryOf(const MeasurementSheet& sheet, const SheetReport& report) {
  Json j{{"id", sheet.id},
         {"nummer", sheet.number},
         {"titel", sheet.title},
         {"datum", _ymd(sheet.date)},
         {"status", name(report.state)},
         {"statusText", label(report.state)},
         {"zeilen", report.lineCount()},
         {"netto", report.netAmount().toString()}};
  // The member is absent until the report names an invoice; an invoice without a number then shows
  // nummer as null.
  if (report.invoice)
    j["rechnung"] =
        Json{{"id", report.invoice->id},
             {"nummer", report.invoice->number ? Json(*report.invoice->number) : Json(nullptr)}};
  return j;
}

Json _sheetSummary(Store& s, const Project& p, const MeasurementSheet& sheet) {
  return summaryOf(sheet, ms::sheetReport(s.books(), p, sheet, s.books().documents()));
}

}  // namespace

Json _sheetDetail(Store& s, const Project& p, const MeasurementSheet& sheet) {
  // The report holds pointers to positions and records, so this function only reads while it is in
  // use.
  const SheetReport report = ms::sheetReport(s.books(), p, sheet, s.books().documents());
  Json j = summaryOf(sheet, report);
  j["ort"] = sheet.location;
  j["aufgemessenVon"] = sheet.measuredBy;
  j["vertreterAG"] = sheet.clientRep;
  j["notiz"] = sheet.note;
  // These three members are left out when unset, instead of being sent as null or empty text.
  if (sheet.releasedAt) j["freigegebenAm"] = sheet.releasedAt->toIso();
  if (!sheet.releasedBy.empty()) j["freigegebenVon"] = sheet.releasedBy;
  if (sheet.geo) j["standort"] = Json{{"lat", sheet.geo->lat}, {"lon", sheet.geo->lon}};
  j["fotos"] = sheet.photos.size();
  j["plaene"] = sheet.plans.size();
  Json positions = Json::array();
  for (const SheetPositionState& ps : report.positions) {
    // A report line may have no position behind it. Quantity and price then count as zero, so its
    // amount is zero and everything measured shows up as a negative rest.
    const Decimal lv = ps.position ? ps.position->quantity : Decimal();
    const Decimal ep = ps.position ? ps.position->unitPrice : Decimal();
    Json lines = Json::array();
    for (const MeasurementRecord* r : ps.records) {
      Json line{{"id", r->id},          {"menge", r->quantity.toString()},
                {"ansatz", r->formula}, {"datum", _ymd(r->date)},
                {"ort", r->location},   {"notiz", r->note}};
      // Pairs of key and pointer to the record's optional size; only sizes that are set reach the
      // line, so an absent key means "not given" and not zero.
      const std::pair<const char*, const std::optional<Decimal>*> kSizes[] = {
          {"stueck", &r->count},
          {"laenge", &r->length},
          {"breite", &r->width},
          {"hoehe", &r->height}};
      for (const auto& [key, value] : kSizes)
        if (*value) line[key] = (*value)->toString();
      lines.push_back(line);
    }
    // With lvMenge 100, bisherAufgemessen 60 and mengeBlatt 25 the rest is 100 - (60 + 25) = 15;
    // it turns negative once more is measured than listed. The amount is rounded after the
    // multiplication: 12.345 at 3.10 is 38.2695 and becomes 38.27.
    positions.push_back(Json{{"oz", ps.oz},
                             {"kurztext", ps.position ? ps.position->shortText : ""},
                             {"einheit", ps.position ? ps.position->unit : ""},
                             {"lvMenge", lv.toString()},
                             {"ep", ep.toString()},
                             {"mengeBlatt", ps.sheetQuantity.toString()},
                             {"bisherAufgemessen", ps.previousQuantity.toString()},
                             {"berechnet", ps.billedQuantity.toString()},
                             {"rest", (lv - (ps.previousQuantity + ps.sheetQuantity)).toString()},
                             {"betragBlatt", (ps.sheetQuantity * ep).roundHalfUp(2).toString()},
                             {"zeilen", lines}});
  }
  j["positionen"] = positions;
  Json warnings = Json::array();
  for (const SheetWarning& w : report.warnings())
    warnings.push_back(Json{{"oz", w.oz}, {"text", w.text}, {"stufe", name(w.level)}});
  j["hinweise"] = warnings;
  // The check runs for drafts only. For a sheet in another status the list is empty because
  // nothing was checked.
  j["freigabeHindernisse"] =
      sheet.status == SheetStatus::draft ? Json(ms::releaseProblems(p, sheet)) : Json::array();
  return j;
}

namespace {

ApiReply noProject() { return ApiReply::error(404, "Projekt nicht gefunden"); }

ApiReply listProjects(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  std::vector<Project*> all;
  for (Project& p : s.projects) all.push_back(&p);
  // Number, name and client name are joined into one text, so the search term can be matched
  // against each of them.
  auto found = _search<Project>(all, _param(call.query, "suche"), [&](const Project& p) {
    return p.number + " " + p.name + " " + sheetClientName(s, p);
  });
  // The limit, 50 by default, cuts the hits and not the projects searched.
  const auto limit = static_cast<std::size_t>(_limit(call.query, 50));
  Json out = Json::array();
  for (std::size_t i = 0; i < found.size() && i < limit; ++i) out.push_back(_project(s, *found[i]));
  return {.value = out};
}

ApiReply getProject(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  Project* p = _proj(s, call.args[0]);
  if (!p) return noProject();
  Json j = _project(s, *p);
  Json positions = Json::array();
  for (const ProjectPosition& pos : p->positions) {
    Json e{{"oz", pos.oz},
           {"kurztext", pos.shortText},
           {"einheit", pos.unit},
           {"menge", pos.quantity.toString()},
           {"ep", pos.unitPrice.toString()}};
    // Both flags appear only when true; clients read a missing one as false.
    if (pos.isAddendum) e["nachtrag"] = true;
    if (pos.isProvisional) e["eventual"] = true;
    positions.push_back(e);
  }
  j["positionen"] = positions;
  Json sheets = Json::array();
  // Every sheet gets its own report from the books here, so the work grows with the number of
  // sheets.
  for (const MeasurementSheet& sheet : p->sheets) sheets.push_back(_sheetSummary(s, *p, sheet));
  j["aufmassblaetter"] = sheets;
  return {.value = j};
}

ApiReply listSheets(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  Project* p = _proj(s, call.args[0]);
  if (!p) return noProject();
  Json sheets = Json::array();
  for (const MeasurementSheet& sheet : p->sheets) sheets.push_back(_sheetSummary(s, *p, sheet));
  return {.value = sheets};
}

ApiReply getSheet(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  auto [p, sheet] = _sheetOf(s, call.args[0], call.args[1]);
  // An unknown project also ends here, with the message about the sheet.
  if (!sheet) return ApiReply::error(404, "Aufmaßblatt nicht gefunden");
  return {.value = _sheetDetail(s, *p, *sheet)};
}

}  // namespace

std::vector<Route> projectRoutes() {
  return {
      {65, "GET", {"projekte"}, listProjects, nullptr, {"suche", "limit"}},
      {66, "GET", {"projekte", "{projekt}"}, getProject},
      {67, "GET", {"projekte", "{projekt}", "aufmassblaetter"}, listSheets},
      {69, "GET", {"projekte", "{projekt}", "aufmassblaetter", "{blatt}"}, getSheet},
  };
}

}  // namespace korvane::api

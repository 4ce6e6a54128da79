// Measurement sheet routes beyond the views: a new sheet, its header and
// lines, its release, its PDF and D11 file, and the invoice over released
// sheets with their PDFs.

#include <functional>
#include <set>
#include <stdexcept>

#include "api/src/local_api.h"
#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/measure/d11_export.h"
#include "core/src/measure/formula.h"
#include "core/src/measure/measurement_sheet.h"
#include "data/src/sheet_pdf.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

// Creates, edits, releases and exports measurement sheets and bills released ones. Changes to an
// existing sheet are made on a copy of its project, which is then handed to the store. Since a
// save can replace the lists that pointers lead into, handlers keep ids as strings and look the
// sheet up again for the answer, mostly through detailOf. Request lines are checked in full by
// _sheetLines before attach ties them to a sheet, so one bad line stores none of them.
ApiReply noSheet() { return ApiReply::error(404, "Aufmaßblatt nicht gefunden"); }

// ISO 8859-1 bytes; a character beyond it fails the route instead of
// turning into a "?" in a quantity file.
std::string latin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // The loop head has no increment because nextCodePoint moves i past the character it reads.
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = nextCodePoint(utf8, i);
    if (c > 0xFF) throw std::runtime_error("D11-Text lässt sich nicht in ISO 8859-1 schreiben");
    // Code points up to 0xFF have the same value as their ISO 8859-1 byte: "ü" is U+00FC and
    // becomes the single byte FC.
    out += static_cast<char>(c);
  }
  return out;
}

// As a URI component: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) as
// percent escapes of its UTF-8 bytes.
std::string uriComponent(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: as a negative char, a byte above 7F would give a negative index
  // into kHex.
  for (unsigned char c : text) {
    const bool plain =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      // "ü" is C3 BC in UTF-8 and becomes %C3%BC; for the first byte, C3 >> 4 is 12, the digit C,
      // and C3 & 15 is 3.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

ApiReply noSheetProject() { return ApiReply::error(404, "Projekt nicht gefunden"); }

// The body, absent counted as empty; any other value than an object is an
// unexpected failure.
Json sheetBody(const ApiCall& call) { return _mapOrEmpty(call.body); }

// Trimming makes a value of blanks count as empty, which the checks for a missing oz and a missing
// ansatz depend on.
std::string trimmedText(const Json& map, const char* key, TextKind kind,
                        std::string_view where = "zeilen.") {
  return std::string(trimSpace(_textOr(map, key, "", kind, where)));
}

// The new lines of a request, checked against the bill of quantities and
// their formulas; nothing is attached yet.
std::vector<MeasurementRecord> _sheetLines(const Project& project, const Json& value) {
  std::vector<MeasurementRecord> out;
  if (value.is_null()) return out;
  if (!value.is_array()) throw FormatError("zeilen muss eine Liste sein");
  // Collected once, so that each line needs only a set lookup instead of a walk over all
  // positions.
  std::set<std::string> ozs;
  for (const auto& position : project.positions) ozs.insert(position.oz);
  int n = 0;
  for (const Json& item : value) {
    // Counted from 1 and before any check, so a message names the line by its place in the
    // request.
    const std::string line = "Zeile " + std::to_string(++n);
    if (!item.is_object()) throw FormatError(line + " ist kein Objekt");
    MeasurementRecord r;
    r.oz = trimmedText(item, "oz", TextKind::code);
    if (r.oz.empty()) throw FormatError(line + ": oz fehlt");
    if (!ozs.contains(r.oz)) throw FormatError(line + ": OZ " + r.oz + " steht nicht im LV");
    r.count = _decOf(item, "stueck", Measure::quantity, line + ": ");
    r.length = _decOf(item, "laenge", Measure::quantity, line + ": ");
    r.width = _decOf(item, "breite", Measure::quantity, line + ": ");
    r.height = _decOf(item, "hoehe", Measure::quantity, line + ": ");
    r.formula = trimmedText(item, "ansatz", TextKind::code);
    // A given ansatz takes precedence. The sizes are still stored with the line, but they are not
    // compared with it.
    if (r.formula.empty())
      r.formula = MeasurementRecord::dimensionFormula(r.count, r.length, r.width, r.height);
    // Inside the loop this name hides the JSON parameter; from here on it means the result of the
    // formula and stays empty when there is none.
    std::optional<Decimal> value;
    if (!r.formula.empty()) {
      value = MeasureFormula::tryEvaluate(r.formula);
      if (!value) throw FormatError(line + ": Ansatz „" + r.formula + "“ nicht auswertbar");
    }
    // Either menge or a formula is enough. If both are there they must be equal without tolerance:
    // a formula worth 7 accepts menge 7 and rejects 7.01.
    const std::optional<Decimal> quantity = _decOf(item, "menge", Measure::quantity, line + ": ");
    if (!quantity && !value) throw FormatError(line + ": menge, ansatz oder Maße fehlen");
    if (quantity && value && *quantity != *value)
      throw FormatError(line + ": menge " + quantity->toString() + " passt nicht zum Ansatz „" +
                        r.formula + "“ (" + value->toString() + ")");
    r.quantity = quantity ? *quantity : *value;
    // A line without a date gets the current time.
    r.date = _date(_get(item, "datum")).value_or(LocalDateTime::now());
    r.location = _textOr(item, "ort", "", TextKind::line, "zeilen.");
    r.note = _textOr(item, "notiz", "", TextKind::text, "zeilen.");
    out.push_back(std::move(r));
  }
  return out;
}

void _sheetHead(MeasurementSheet& sheet, const Json& body) {
  // Each row names the JSON key, the sheet field it fills and the kind of text allowed. A key for
  // which _textOf gives no value leaves its field as it was, so a partial body changes only what
  // it names.
  for (auto [key, field, kind] :
       {std::tuple{"ort", &MeasurementSheet::location, TextKind::line},
        std::tuple{"vertreterAG", &MeasurementSheet::clientRep, TextKind::line},
        std::tuple{"notiz", &MeasurementSheet::note, TextKind::text}}) {
    if (auto value = _textOf(body, key, kind)) sheet.*field = std::move(*value);
  }
}

void attach(Project& project, const MeasurementSheet& sheet,
            std::vector<MeasurementRecord>& lines) {
  // Lines live in the project and point to their sheet by id, so the id has to be set before the
  // move. The vector keeps its length afterwards, but its records are moved from and must not be
  // read.
  for (MeasurementRecord& r : lines) {
    r.sheetId = sheet.id;
    project.measurements.push_back(std::move(r));
  }
}

// Answers the detail of the sheet as the repository now holds it.
ApiReply detailOf(Store& s, const std::string& projectId, const std::string& sheetId,
                  int status = 200) {
  auto [project, sheet] = _sheetOf(s, projectId, sheetId);
  if (!sheet) return noSheet();
  return {.status = status, .value = _sheetDetail(s, *project, *sheet)};
}

std::string linesTaken(std::size_t n) {
  return counted(n, "Zeile", "Zeilen") + " über die Schnittstelle erfasst";
}

ApiReply newSheet(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  s._require(Permission::projectsWrite);
  Project* project = _proj(s, call.args[0]);
  if (!project) return noSheetProject();
  const Json body = sheetBody(call);
  // Checked before createSheet, so a bad line does not leave an empty sheet behind.
  std::vector<MeasurementRecord> lines = _sheetLines(*project, _get(body, "zeilen"));
  NewSheet fields{.date = _date(_get(body, "datum")),
                  .measuredBy = _textOr(body, "aufgemessenVon", ""),
                  .title = _textOr(body, "titel", "")};
  // Copied before createSheet; from then on the project is looked up by this id and the earlier
  // pointer is not used again.
  const std::string projectId = project->id;
  const std::string sheetId = s.createSheet(*project, fields).id;
  // The new sheet is already stored with date, measurer and title. A second save follows only if
  // the body brings lines or one of the fields that _sheetHead fills.
  if (!lines.empty() || _has(body, "ort") || _has(body, "vertreterAG") || _has(body, "notiz")) {
    // Looked up after createSheet so that the copy contains the new sheet; sheetOf then finds it
    // inside the copy, where the changes belong.
    Project copy = *_proj(s, projectId);
    MeasurementSheet& sheet = *copy.sheetOf(sheetId);
    _sheetHead(sheet, body);
    attach(copy, sheet, lines);
    // The count is still right after attach, which moves the records out but leaves the vector's
    // size alone.
    s.saveSheet(copy, sheet, lines.empty() ? "geändert" : linesTaken(lines.size()));
  }
  return detailOf(s, projectId, sheetId, 201);
}

// The editing routes' frame: the right, the sheet, its draft state and the
// body; `edit` works on a copy of the project, which only the repository's
// save makes the project's own, and gives the members the answer starts
// with before the sheet detail.
using SheetEdit = std::function<Json(Store&, Project&, MeasurementSheet&, const Json& body)>;
ApiReply editDraft(LocalApi& api, const ApiCall& call, const SheetEdit& edit) {
  Store& s = api.store();
  s._require(Permission::projectsWrite);
  auto [project, sheet] = _sheetOf(s, call.args[0], call.args[1]);
  if (!sheet) return noSheet();
  // Comes before the body is read and the edit runs, so the edits themselves need no check of the
  // sheet's state.
  s._requireSheetDraft(*sheet);
  const Json body = sheetBody(call);
  const std::string projectId = project->id;
  const std::string sheetId = sheet->id;  // a save replaces the copy's sheets
  Project copy = *project;
  // The edit gets the sheet inside the copy, not the stored one. If it throws, the stored project
  // is untouched because only the copy was changed.
  Json out = edit(s, copy, *copy.sheetOf(sheetId), body);
  const ApiReply detail = detailOf(s, projectId, sheetId);
  // The detail is written over the edit's own members, so on a shared key the detail wins. For
  // removed lines, entfernt stays beside it.
  for (const auto& [key, value] : detail.value.items()) out[key] = value;
  return {.value = out};
}

ApiReply changeSheet(LocalApi& api, const ApiCall& call) {
  return editDraft(api, call,
                   [](Store& s, Project& project, MeasurementSheet& sheet, const Json& body) {
                     // Each header field is replaced only if the body gives a value for it; the
                     // save follows even when none did.
                     if (auto title = _textOf(body, "titel")) sheet.title = std::move(*title);
                     if (auto date = _date(_get(body, "datum"))) sheet.date = *date;
                     if (auto by = _textOf(body, "aufgemessenVon"))
                       sheet.measuredBy = std::move(*by);
                     _sheetHead(sheet, body);
                     s.saveSheet(project, sheet, "Kopfdaten über die Schnittstelle geändert");
                     return Json::object();
                   });
}

ApiReply addSheetLines(LocalApi& api, const ApiCall& call) {
  return editDraft(
      api, call, [](Store& s, Project& project, MeasurementSheet& sheet, const Json& body) {
        std::vector<MeasurementRecord> lines = _sheetLines(project, _get(body, "zeilen"));
        // An empty list is an error here, whereas a new sheet may come without lines.
        if (lines.empty()) throw FormatError("zeilen fehlt oder ist leer");
        const std::size_t n = lines.size();
        attach(project, sheet, lines);
        s.saveSheet(project, sheet, linesTaken(n));
        return Json::object();
      });
}

ApiReply removeSheetLines(LocalApi& api, const ApiCall& call) {
  return editDraft(
      api, call, [](Store& s, Project& project, MeasurementSheet& sheet, const Json& body) {
        const Json& list = _get(body, "ids");
        if (!list.is_null() && !list.is_array()) throw FormatError("ids: Liste erwartet");
        std::set<std::string> ids;
        // For a null list the loop runs over an empty array and the check below reports the
        // missing ids. Repeated ids collapse in the set.
        for (const Json& item : list.is_array() ? list : Json::array())
          ids.insert(_checkedText(item, "ids", TextKind::code));
        if (ids.empty()) throw FormatError("ids fehlt");
        const std::size_t removed =
            std::erase_if(project.measurements, [&](const MeasurementRecord& m) {
              // The sheet is compared too, so the id of a line on another sheet of the project
              // removes nothing.
              return m.sheetId == sheet.id && ids.contains(m.id);
            });
        // Ids that match no line are no error: if none matches, nothing is saved and the answer
        // says entfernt 0.
        if (removed > 0)
          s.saveSheet(project, sheet,
                      counted(removed, "Zeile", "Zeilen") + " über die Schnittstelle entfernt");
        return Json{{"entfernt", removed}};
      });
}

ApiReply releaseSheet(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  // The setting is checked first, so with it switched off even a user holding both rights gets
  // this answer.
  if (!s.ui.apiAllowFinalize)
    return ApiReply::error(403,
                           "Freigeben über die Schnittstelle ist in den Einstellungen nicht "
                           "erlaubt (gleiche Freigabe wie Abschließen).");
  s._require(Permission::projectsWrite);
  s._require(Permission::documentsFinalize);
  auto [project, sheet] = _sheetOf(s, call.args[0], call.args[1]);
  if (!sheet) return noSheet();
  const std::vector<std::string> problems = MeasurementSheets::releaseProblems(*project, *sheet);
  // The obstacles are returned as a list in details, so a client can show them one by one; nothing
  // has been changed at this point.
  if (!problems.empty())
    return {
        .status = 422,
        .value = Json{{"fehler", "Blatt kann nicht freigegeben werden"}, {"details", problems}}};
  // The release works on a copy as the edits do, and the sheet is found again in it by id because
  // the looked-up pointer leads into the stored project.
  Project copy = *project;
  const std::string id = sheet->id;
  s.releaseSheet(copy, *copy.sheetOf(id));
  return detailOf(s, copy.id, id);
}

ApiReply invoiceFromSheets(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  s._require(Permission::documentsWrite);
  s._require(Permission::projectsWrite);
  Project* project = _proj(s, call.args[0]);
  if (!project) return noSheetProject();
  const Json body = sheetBody(call);
  const Json& named = _get(body, "blaetter");
  if (!named.is_null() && !named.is_array()) throw FormatError("blaetter: Liste erwartet");
  std::set<std::string> selection;
  // Sheets may be named by id or number. The set holds ids, so naming one sheet both ways bills it
  // once.
  for (const Json& item : named.is_array() ? named : Json::array()) {
    const std::string key = _checkedText(item, "blaetter", TextKind::code);
    const MeasurementSheet* sheet = nullptr;
    for (const MeasurementSheet& one : project->sheets)
      if (one.id == key || one.number == key) {
        sheet = &one;
        break;
      }
    if (!sheet) throw FormatError("Blatt " + key + " nicht gefunden");
    const SheetState state = s.sheetState(*sheet);
    // Every named sheet has to pass this before the invoice is created, so a single unreleased one
    // stops the whole request.
    if (state != SheetState::released)
      throw StateError("Aufmaßblatt " + sheet->number + " ist " +
                       lowerText(std::string(label(state))) +
                       ", abrechenbar sind nur freigegebene Blätter.");
    selection.insert(sheet->id);
  }
  if (selection.empty()) throw FormatError("blaetter fehlt");
  const Json& final = _get(body, "schluss");
  // Only a JSON true asks for a final invoice; a missing schluss or another type counts as false.
  const std::string docId =
      s.createSheetInvoice(*project, selection, final.is_boolean() && final.get<bool>()).id;
  Json notes = Json::array();
  const Json& withPdfs = _get(body, "anhaengen");
  // PDFs are attached unless anhaengen is exactly false; a missing member or null means yes.
  if (!(withPdfs.is_boolean() && !withPdfs.get<bool>())) {
    // Attached one by one after the invoice: a sheet whose PDF fails is a
    // note, the invoice stays.
    const Project billed = *_proj(s, call.args[0]);
    for (const MeasurementSheet& sheet : billed.sheets) {
      // The attachments follow the order of the sheets in the project, not the order in the
      // request.
      if (!selection.contains(sheet.id)) continue;
      try {
        s.addAttachment("doc", docId, sheetFileName(billed, sheet) + ".pdf",
                        buildSheetPdf(s, billed, sheet));
      } catch (const std::exception& e) {
        notes.push_back("Aufmaßblatt " + sheet.number + " nicht als PDF angehängt: " + e.what());
      }
    }
  }
  // Read after the attachments, so the summary describes the document as it stands at the end.
  // Failed PDFs show up only as hinweise, still with status 201.
  Json out = api._summary(*s.doc(docId));
  if (!notes.empty()) out["hinweise"] = notes;
  return {.status = 201, .value = out};
}

ApiReply sheetPdf(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  auto [project, sheet] = _sheetOf(s, call.args[0], call.args[1]);
  if (!sheet) return noSheet();
  return {.contentType = "application/pdf", .bytes = buildSheetPdf(s, *project, *sheet)};
}

ApiReply sheetD11(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  auto [project, sheet] = _sheetOf(s, call.args[0], call.args[1]);
  if (!sheet) return noSheet();
  // Passing the sheet along with the project ties the export to this one sheet, and its number
  // becomes part of the title text.
  const D11Export d11 = D11Export::build(*project, project->name + " " + sheet->number, sheet);
  ApiReply reply{.contentType = "text/plain; charset=iso-8859-1", .bytes = latin1(d11.text)};
  if (!d11.notes.empty()) {
    std::string joined;
    for (const std::string& n : d11.notes) joined += (joined.empty() ? "" : "; ") + n;
    // Notes can hold umlauts, which do not travel reliably in an HTTP header; percent escapes keep
    // the value ASCII, and the client has to decode it.
    reply.headers.emplace_back("x-korvane-hinweise", uriComponent(joined));
  }
  return reply;
}

}  // namespace

std::vector<Route> sheetRoutes() {
  // Handlers read the placeholders by position, {projekt} as args[0] and {blatt} as args[1], so
  // their order in a path must not change.
  return {
      {68, "POST", {"projekte", "{projekt}", "aufmassblaetter"}, newSheet},
      {70, "PUT", {"projekte", "{projekt}", "aufmassblaetter", "{blatt}"}, changeSheet},
      {71,
       "POST",
       {"projekte", "{projekt}", "aufmassblaetter", "{blatt}", "zeilen"},
       addSheetLines},
      {72,
       "POST",
       {"projekte", "{projekt}", "aufmassblaetter", "{blatt}", "zeilen-loeschen"},
       removeSheetLines},
      {73,
       "POST",
       {"projekte", "{projekt}", "aufmassblaetter", "{blatt}", "freigeben"},
       releaseSheet},
      {74, "GET", {"projekte", "{projekt}", "aufmassblaetter", "{blatt}", "pdf"}, sheetPdf},
      {75, "GET", {"projekte", "{projekt}", "aufmassblaetter", "{blatt}", "d11"}, sheetD11},
      {76, "POST", {"projekte", "{projekt}", "rechnung-aus-blaettern"}, invoiceFromSheets},
  };
}

}  // namespace korvane::api

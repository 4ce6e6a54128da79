/*
 * Reads and writes a construction project and the records stored in it as JSON, and answers
 * questions about them in memory. On reading, a few helpers decide whether a missing value fails,
 * takes a default or gets a fresh value. On writing, many absent or empty values are left out.
 * Measurement lines lie in one flat list of the project and name their sheet by sheetId, so
 * counts() and linesOf() join the two by identifier. The lookups scan the lists and hand out
 * pointers into them, which hold only as long as that list is not changed.
 */
#include "core/src/model/project.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/src/base/errors.h"
#include "core/src/base/json_lenient.h"

namespace korvane {
namespace {

std::string requireText(const Json& map, std::string_view key) {
  const Json& v = requireField(map, key);
  if (!v.is_string()) throw TypeError("Feld \"" + std::string(key) + "\" ist kein Text");
  return v.get<std::string>();
}

// For dates that must not be made up: a measurement line without its date fails to load instead of
// being dated to today.
LocalDateTime requireDate(const Json& map, std::string_view key) {
  return *_date(requireField(map, key));
}

// The fallback is the moment of reading, so a record stored without the date gets a new one at
// each load until it is saved again.
LocalDateTime dateOrNow(const Json& map, std::string_view key) {
  auto d = _date(field(map, key));
  return d ? *d : LocalDateTime::now();
}

// "id" null or missing gives a fresh identifier.
std::string idOrNew(const Json& map) {
  // A record stored without an identifier gets a different one at each load until it is saved, so
  // two loads of the same data compare unequal.
  auto id = readOptText(map, "id");
  return id ? *id : newId();
}

// Keeps "not given" apart from 0. A ReviewLine without unitPrice keeps the invoiced price, for
// example, while 0 is a price of its own.
std::optional<Decimal> readDec(const Json& map, std::string_view key) {
  return _dec(field(map, key));
}

// Sheet statuses and mark kinds: an unknown name reads as the default, a
// value that is no text fails.
template <typename E, std::size_t N>
E readNamedEnum(const std::array<EnumEntry<E>, N>& table, const Json& map, std::string_view key,
                E def) {
  auto n = readOptText(map, key);
  // Both a missing text and a name the table does not know end in the default. A mark kind
  // "circle" reads as pin and is written back as "pin" at the next save.
  return n ? findEnum(table, *n).value_or(def) : def;
}

// Leaves the key out for none, so that readDec gives none again. A value of 0 is still written.
void putIf(Json& j, const char* key, const std::optional<Decimal>& v) {
  if (v) j[key] = decJson(*v);
}
void putIf(Json& j, const char* key, const std::optional<std::string>& v) {
  if (v) j[key] = *v;
}
// Fits only fields whose reader falls back to an empty text. It must not be used for one like
// unitCode, where a dropped key would read back as "C62".
void putIfNotEmpty(Json& j, const char* key, const std::string& v) {
  if (!v.empty()) j[key] = v;
}

std::pair<double, double> readPoint(const Json& p) {
  // Whole numbers pass as well, and entries after the second are ignored: [1, 0.5, 7] gives (1.0,
  // 0.5).
  if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
    throw TypeError("Punkt ist kein Paar von Zahlen: " + p.dump());
  return {p[0].get<double>(), p[1].get<double>()};
}

}  // namespace

// ---- MeasurementRecord ----

MeasurementRecord MeasurementRecord::fromJson(const Json& map) {
  MeasurementRecord m;
  m.id = idOrNew(map);
  m.oz = requireText(map, "oz");
  m.quantity = _decZ(field(map, "quantity"));
  m.date = requireDate(map, "date");
  m.formula = readText(map, "formula");
  m.location = readText(map, "location");
  m.note = readText(map, "note");
  m.sheetId = readOptText(map, "sheetId");
  // The dimensions are only carried along. The quantity comes from its own field and is not worked
  // out again from them or from the formula, so code that changes one has to update the other.
  m.count = readDec(map, "count");
  m.length = readDec(map, "length");
  m.width = readDec(map, "width");
  m.height = readDec(map, "height");
  return m;
}

Json MeasurementRecord::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["oz"] = oz;
  j["quantity"] = decJson(quantity);
  j["date"] = date.toIso();
  j["formula"] = formula;
  j["location"] = location;
  j["note"] = note;
  putIf(j, "sheetId", sheetId);
  putIf(j, "count", count);
  putIf(j, "length", length);
  putIf(j, "width", width);
  putIf(j, "height", height);
  return j;
}

std::string MeasurementRecord::dimensionFormula(const std::optional<Decimal>& count,
                                                const std::optional<Decimal>& length,
                                                const std::optional<Decimal>& width,
                                                const std::optional<Decimal>& height) {
  std::string out;
  // The order of this list is the order of the factors in the text.
  for (const auto* v : {&count, &length, &width, &height}) {
    // Skips a dimension that is not given, but a given 0 stays as a factor. Length 4.2 and height
    // 2.5 alone give "4,2 * 2,5", and nothing in the text shows which dimensions were left out.
    if (!*v) continue;
    std::string text = (*v)->toString();
    for (char& c : text)
      if (c == '.') c = ',';
    if (!out.empty()) out += " * ";
    out += text;
  }
  return out;
}

// ---- ReviewLine, InvoiceReview ----

ReviewLine ReviewLine::fromJson(const Json& map) {
  ReviewLine l;
  l.oz = requireText(map, "oz");
  l.quantity = _decZ(field(map, "quantity"));
  l.unitPrice = readDec(map, "unitPrice");
  l.reason = readText(map, "reason");
  return l;
}

Json ReviewLine::toJson() const {
  Json j = Json::object();
  j["oz"] = oz;
  j["quantity"] = decJson(quantity);
  putIf(j, "unitPrice", unitPrice);
  putIfNotEmpty(j, "reason", reason);
  return j;
}

InvoiceReview InvoiceReview::fromJson(const Json& map) {
  InvoiceReview r;
  r.id = idOrNew(map);
  // reviewOf() finds a review by this identifier alone, so it has no fallback.
  r.docId = requireText(map, "docId");
  r.date = dateOrNow(map, "date");
  r.reviewer = readText(map, "reviewer");
  r.note = readText(map, "note");
  r.lines = readList<ReviewLine>(map, "lines");
  return r;
}

Json InvoiceReview::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["docId"] = docId;
  j["date"] = date.toIso();
  j["reviewer"] = reviewer;
  j["note"] = note;
  j["lines"] = listJson(lines);
  return j;
}

// Ordinal numbers are compared as exact text, so "1.10" does not find "01.10". With two lines of
// the same number the later one is never reached.
const ReviewLine* InvoiceReview::lineOf(std::string_view oz) const {
  for (const ReviewLine& l : lines)
    if (l.oz == oz) return &l;
  return nullptr;
}

// ---- Sheet parts ----

SheetEvent SheetEvent::fromJson(const Json& map) {
  SheetEvent e;
  e.at = dateOrNow(map, "at");
  e.user = readText(map, "user");
  e.action = readText(map, "action");
  e.detail = readText(map, "detail");
  return e;
}

Json SheetEvent::toJson() const {
  Json j = Json::object();
  j["at"] = at.toIso();
  j["action"] = action;
  putIfNotEmpty(j, "user", user);
  putIfNotEmpty(j, "detail", detail);
  return j;
}

SheetPhoto SheetPhoto::fromJson(const Json& map) {
  SheetPhoto p;
  p.attachmentId = requireText(map, "attachmentId");
  p.name = readText(map, "name");
  p.caption = readText(map, "caption");
  p.oz = readText(map, "oz");
  p.takenAt = dateOrNow(map, "takenAt");
  return p;
}

Json SheetPhoto::toJson() const {
  Json j = Json::object();
  j["attachmentId"] = attachmentId;
  j["name"] = name;
  j["takenAt"] = takenAt.toIso();
  putIfNotEmpty(j, "caption", caption);
  putIfNotEmpty(j, "oz", oz);
  return j;
}

PlanMark PlanMark::fromJson(const Json& map) {
  PlanMark m;
  m.id = idOrNew(map);
  m.kind = readNamedEnum(kPlanMarkKinds, map, "kind", PlanMarkKind::pin);
  m.color = readInt(map, "color", kDefaultMarkColor);
  // A missing list leaves the mark without points. A value that is no list fails, and so does the
  // whole mark if a single point is malformed.
  const Json& pts = field(map, "points");
  if (!pts.is_null()) {
    if (!pts.is_array()) throw TypeError("Feld \"points\" ist keine Liste");
    for (const Json& p : pts) m.points.push_back(readPoint(p));
  }
  m.label = readText(map, "label");
  m.oz = readText(map, "oz");
  return m;
}

Json PlanMark::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["kind"] = name(kind);
  j["color"] = color;
  Json pts = Json::array();
  // Each point becomes a two-element array, the form readPoint expects.
  for (const auto& [x, y] : points) pts.push_back(Json::array({x, y}));
  j["points"] = pts;
  putIfNotEmpty(j, "label", label);
  putIfNotEmpty(j, "oz", oz);
  return j;
}

SheetPlan SheetPlan::fromJson(const Json& map) {
  SheetPlan p;
  p.attachmentId = requireText(map, "attachmentId");
  p.name = readText(map, "name");
  p.page = readInt(map, "page", 1);
  p.marks = readList<PlanMark>(map, "marks");
  return p;
}

Json SheetPlan::toJson() const {
  Json j = Json::object();
  j["attachmentId"] = attachmentId;
  j["name"] = name;
  j["page"] = page;
  j["marks"] = listJson(marks);
  return j;
}

// ---- MeasurementSheet ----

MeasurementSheet MeasurementSheet::fromJson(const Json& map) {
  MeasurementSheet s;
  s.id = idOrNew(map);
  s.number = readText(map, "number");
  s.title = readText(map, "title");
  s.date = dateOrNow(map, "date");
  s.location = readText(map, "location");
  s.measuredBy = readText(map, "measuredBy");
  s.clientRep = readText(map, "clientRep");
  s.note = readText(map, "note");
  // An unknown status falls back to draft, the cautious side: counts() then keeps the lines of
  // this sheet out until it is released.
  s.status = readNamedEnum(kSheetStatuses, map, "status", SheetStatus::draft);
  s.releasedAt = _date(field(map, "releasedAt"));
  s.releasedBy = readText(map, "releasedBy");
  s.docId = readOptText(map, "docId");
  // Without this field the sheet has no location point. The check for an object comes before
  // GeoPoint::fromJson so that the error names the field.
  const Json& geo = field(map, "geo");
  if (!geo.is_null()) {
    if (!geo.is_object()) throw TypeError("Feld \"geo\" ist keine Map");
    s.geo = GeoPoint::fromJson(geo);
  }
  s.photos = readList<SheetPhoto>(map, "photos");
  s.plans = readList<SheetPlan>(map, "plans");
  s.history = readList<SheetEvent>(map, "history");
  s.createdAt = dateOrNow(map, "createdAt");
  return s;
}

Json MeasurementSheet::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["number"] = number;
  j["title"] = title;
  j["date"] = date.toIso();
  j["location"] = location;
  j["measuredBy"] = measuredBy;
  j["clientRep"] = clientRep;
  j["note"] = note;
  j["status"] = name(status);
  if (releasedAt) j["releasedAt"] = releasedAt->toIso();
  putIfNotEmpty(j, "releasedBy", releasedBy);
  putIf(j, "docId", docId);
  if (geo) j["geo"] = geo->toJson();
  if (!photos.empty()) j["photos"] = listJson(photos);
  if (!plans.empty()) j["plans"] = listJson(plans);
  // Written even when empty, unlike the photos and plans above.
  j["history"] = listJson(history);
  j["createdAt"] = createdAt.toIso();
  return j;
}

std::string MeasurementSheet::label() const {
  return title.empty() ? number : number + " " + title;
}

// ---- Bill of quantities ----

ProjectPosition ProjectPosition::fromJson(const Json& map) {
  ProjectPosition p;
  p.oz = requireText(map, "oz");
  p.shortText = readText(map, "shortText");
  p.longText = readText(map, "longText");
  p.unit = readText(map, "unit");
  p.unitCode = readText(map, "unitCode", "C62");
  p.quantity = _decZ(field(map, "quantity"));
  p.unitPrice = _decZ(field(map, "unitPrice"));
  p.isAddendum = readBool(map, "isAddendum");
  p.isProvisional = readBool(map, "isProvisional");
  p.lumpSum = readBool(map, "lumpSum");
  p.categoryPath = readTexts(map, "categoryPath");
  return p;
}

Json ProjectPosition::toJson() const {
  Json j = Json::object();
  j["oz"] = oz;
  j["shortText"] = shortText;
  j["longText"] = longText;
  j["unit"] = unit;
  j["unitCode"] = unitCode;
  j["quantity"] = decJson(quantity);
  j["unitPrice"] = decJson(unitPrice);
  j["isAddendum"] = isAddendum;
  j["isProvisional"] = isProvisional;
  j["lumpSum"] = lumpSum;
  j["categoryPath"] = categoryPath;
  return j;
}

ProjectCategory ProjectCategory::fromJson(const Json& map) {
  ProjectCategory c;
  c.oz = requireText(map, "oz");
  c.label = readText(map, "label");
  c.discountPercent = readDec(map, "discountPercent");
  c.discountAmount = readDec(map, "discountAmount");
  return c;
}

Json ProjectCategory::toJson() const {
  Json j = Json::object();
  j["oz"] = oz;
  j["label"] = label;
  // The percentage keeps its key even without a value, while the amount appears only when it is
  // set.
  j["discountPercent"] = decJson(discountPercent);
  putIf(j, "discountAmount", discountAmount);
  return j;
}

// ---- Project ----

Project Project::fromJson(const Json& map) {
  Project p;
  // The project itself gets no fresh identifier, unlike the sheets, measurements and reviews
  // inside it: without one it fails to load.
  p.id = requireText(map, "id");
  p.name = readText(map, "name");
  p.number = readText(map, "number");
  p.contactId = readOptText(map, "contactId");
  p.buyerReference = readText(map, "buyerReference");
  p.taxKey = readTaxKey(map, "taxKey");
  p.retentionPercent = _decZ(field(map, "retentionPercent"));
  p.lvDiscountPercent = readDec(map, "lvDiscountPercent");
  p.lvDiscountAmount = readDec(map, "lvDiscountAmount");
  p.positions = readList<ProjectPosition>(map, "positions");
  p.categories = readList<ProjectCategory>(map, "categories");
  p.measurements = readList<MeasurementRecord>(map, "measurements");
  p.sheets = readList<MeasurementSheet>(map, "sheets");
  p.reviews = readList<InvoiceReview>(map, "reviews");
  // Without stored terms the project keeps the default VobTerms; anything other than an object
  // fails.
  const Json& vob = field(map, "vob");
  if (!vob.is_null()) {
    if (!vob.is_object()) throw TypeError("Feld \"vob\" ist keine Map");
    p.vob = VobTerms::fromJson(vob);
  }
  p.sourceFile = readText(map, "sourceFile");
  p.gaebPhase = readInt(map, "gaebPhase", 0);
  p.status = readText(map, "status", "aktiv");
  p.createdAt = dateOrNow(map, "createdAt");
  p.timeEntries = readList<TimeEntry>(map, "timeEntries");
  p.hourlyCost = readDec(map, "hourlyCost");
  p.hourlyRate = readDec(map, "hourlyRate");
  return p;
}

Json Project::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["number"] = number;
  // No contact is written as an explicit null, not left out as putIf would do.
  j["contactId"] = contactId ? Json(*contactId) : Json(nullptr);
  j["buyerReference"] = buyerReference;
  // The qualification is needed because the member name hides the function of the same name inside
  // this struct.
  j["taxKey"] = korvane::name(taxKey);
  j["retentionPercent"] = decJson(retentionPercent);
  j["lvDiscountPercent"] = decJson(lvDiscountPercent);
  putIf(j, "lvDiscountAmount", lvDiscountAmount);
  j["positions"] = listJson(positions);
  j["categories"] = listJson(categories);
  j["measurements"] = listJson(measurements);
  // Sheets, reviews and time entries leave no key when empty, whereas positions, categories and
  // measurements are written in any case.
  if (!sheets.empty()) j["sheets"] = listJson(sheets);
  if (!reviews.empty()) j["reviews"] = listJson(reviews);
  j["vob"] = vob.toJson();
  j["sourceFile"] = sourceFile;
  j["gaebPhase"] = gaebPhase;
  j["status"] = status;
  j["createdAt"] = createdAt.toIso();
  if (!timeEntries.empty()) j["timeEntries"] = listJson(timeEntries);
  putIf(j, "hourlyCost", hourlyCost);
  putIf(j, "hourlyRate", hourlyRate);
  return j;
}

bool Project::counts(const MeasurementRecord& measurement) const {
  // A line taken without a sheet needs no release. Any other line follows its sheet, so setting a
  // sheet back to draft takes its lines out of the count again.
  if (!measurement.sheetId) return true;
  const MeasurementSheet* sheet = sheetOf(measurement.sheetId);
  // A missing sheet counts as released.
  return sheet == nullptr || sheet->status == SheetStatus::released;
}

const MeasurementSheet* Project::sheetOf(const std::optional<std::string>& id) const {
  // Has to come first, since the comparison below dereferences the identifier.
  if (!id) return nullptr;
  for (const MeasurementSheet& s : sheets)
    if (s.id == *id) return &s;
  return nullptr;
}

MeasurementSheet* Project::sheetOf(const std::optional<std::string>& id) {
  // Reuses the const search. The cast only removes the const that as_const added, as this overload
  // runs on a project that is not const.
  return const_cast<MeasurementSheet*>(std::as_const(*this).sheetOf(id));
}

// With several reviews of one invoice the earliest in the list wins, whatever their dates.
const InvoiceReview* Project::reviewOf(std::string_view docId) const {
  for (const InvoiceReview& r : reviews)
    if (r.docId == docId) return &r;
  return nullptr;
}

InvoiceReview* Project::reviewOf(std::string_view docId) {
  return const_cast<InvoiceReview*>(std::as_const(*this).reviewOf(docId));
}

// The lines are copies, so changing them does not change the project. A line without sheetId never
// matches, because an empty optional is unequal to any text.
std::vector<MeasurementRecord> Project::linesOf(const MeasurementSheet& sheet) const {
  std::vector<MeasurementRecord> out;
  for (const MeasurementRecord& m : measurements)
    if (m.sheetId == sheet.id) out.push_back(m);
  return out;
}

// Positions priced 12.50, 0 and 0 with the provisional flag give 1. A negative price counts as
// priced.
std::size_t Project::unpricedCount() const {
  return static_cast<std::size_t>(std::count_if(
      positions.begin(), positions.end(),
      [](const ProjectPosition& p) { return p.unitPrice.isZero() && !p.isProvisional; }));
}

// Gaps are not filled and prefixes do not matter: "AB-001", "AB-007" and "Keller 12" give
// "AB-013". Without sheets the result is "AB-001", and 999 is followed by "AB-1000".
std::string Project::nextSheetNumber() const {
  std::int64_t highest = 0;
  for (const MeasurementSheet& s : sheets) {
    std::string_view n = s.number;
    // Walks back from the end to the first digit of the trailing run. For "AB-007" it stops at 3,
    // leaving "007".
    std::size_t start = n.size();
    while (start > 0 && n[start - 1] >= '0' && n[start - 1] <= '9') --start;
    // No digit at the end, as in "AB-12a" or an empty number, so the sheet has no say in the
    // count.
    if (start == n.size()) continue;
    std::int64_t v = 0;
    // Leading zeros vanish here, "007" becomes 7. The run holds nothing but digits, so overflow is
    // the only error that can occur.
    auto [end, ec] = std::from_chars(n.data() + start, n.data() + n.size(), v);
    // A run too long for a whole number is skipped like one without digits.
    if (ec == std::errc() && v > highest) highest = v;
  }
  // Written through a wide integer so that the largest number cannot wrap.
  return fmt::format("AB-{:0>3}", (Decimal(highest) + 1).toString());
}

}  // namespace korvane

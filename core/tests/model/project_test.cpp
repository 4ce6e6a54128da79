#include "core/src/model/project.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/src/base/errors.h"
#include "core/tests/support/json_keys.h"

namespace korvane {
namespace {

using testing::keysOf;

using Keys = std::vector<std::string>;

LocalDateTime at(int y, int m, int d, int h = 0, int mi = 0) {
  return LocalDateTime(Date{y, m, d}, h, mi);
}

MeasurementSheet sheet(std::string id, std::string number, SheetStatus status) {
  MeasurementSheet s;
  s.id = std::move(id);
  s.number = std::move(number);
  s.title = "Keller";
  s.measuredBy = "Eva";
  s.status = status;
  return s;
}

MeasurementRecord line(std::string oz, std::optional<std::string> sheetId) {
  MeasurementRecord m;
  m.oz = std::move(oz);
  m.date = at(2025, 4, 2);
  m.sheetId = std::move(sheetId);
  return m;
}

// A project with every field and every nested record filled.
Project fullProject() {
  Project p;
  p.id = "p1";
  p.name = "Neubau Kita Sonnenhof";
  p.number = "P-2025-014";
  p.contactId = "c7";
  p.buyerReference = "04011000-12345-67";
  p.taxKey = TaxKey::reverseCharge13b;
  p.retentionPercent = "5"_d;
  p.lvDiscountPercent = "2.5"_d;
  p.lvDiscountAmount = "1200"_d;
  p.positions = {ProjectPosition{.oz = "01.02.0010",
                                 .shortText = "Mauerwerk",
                                 .longText = "Mauerwerk KS 17,5 cm",
                                 .unit = "m²",
                                 .unitCode = "MTK",
                                 .quantity = "120.5"_d,
                                 .unitPrice = "48.9"_d,
                                 .isAddendum = true,
                                 .isProvisional = true,
                                 .lumpSum = true,
                                 .categoryPath = {"01", "01.02"}}};
  p.categories = {ProjectCategory{
      .oz = "01", .label = "Rohbau", .discountPercent = "3"_d, .discountAmount = "150"_d}};
  MeasurementRecord m = line("01.02.0010", "s1");
  m.id = "m1";
  m.quantity = "1.75"_d;
  m.formula = "2 * 3,5 * 0,25";
  m.location = "Achse B";
  m.note = "ohne Öffnungen";
  m.count = "2"_d;
  m.length = "3.5"_d;
  m.width = "1"_d;
  m.height = "0.25"_d;
  p.measurements = {m};
  MeasurementSheet s = sheet("s1", "AB-001", SheetStatus::released);
  s.date = at(2025, 4, 2, 9, 30);
  s.location = "Nordflügel";
  s.clientRep = "Herr Adler";
  s.note = "trocken";
  s.releasedAt = at(2025, 4, 3, 16);
  s.releasedBy = "Bauleitung";
  s.docId = "d5";
  s.geo = GeoPoint{.lat = 48.137154, .lon = 11.576124, .source = "gerät", .accuracy = 5};
  s.photos = {SheetPhoto{.attachmentId = "a1",
                         .name = "IMG_1.jpg",
                         .caption = "Sturz",
                         .oz = "01.02.0010",
                         .takenAt = at(2025, 4, 2, 10)}};
  s.plans = {SheetPlan{.attachmentId = "a2",
                       .name = "EG.pdf",
                       .page = 2,
                       .marks = {PlanMark{.id = "k1",
                                          .kind = PlanMarkKind::area,
                                          .color = 0xFF1976D2,
                                          .points = {{0.1, 0.2}, {0.5, 0.2}, {0.5, 0.75}},
                                          .label = "Wand 3",
                                          .oz = "01.02.0010"}}}};
  s.history = {
      SheetEvent{.at = at(2025, 4, 2, 9, 31), .user = "eva", .action = "angelegt"},
      SheetEvent{
          .at = at(2025, 4, 3, 16), .user = "bl", .action = "freigegeben", .detail = "1 Zeilen"}};
  s.createdAt = at(2025, 4, 2, 9, 31);
  p.sheets = {s};
  p.reviews = {InvoiceReview{
      .id = "r1",
      .docId = "d5",
      .date = at(2025, 5, 2),
      .reviewer = "Architekt Kühn",
      .note = "geprüft",
      .lines = {ReviewLine{
          .oz = "01.02.0010", .quantity = "118"_d, .unitPrice = "47"_d, .reason = "Aufmaß"}}}};
  p.vob.acceptance = Date{2025, 6, 30};
  p.sourceFile = "LV_Kita.x83";
  p.gaebPhase = 83;
  p.status = "abgeschlossen";
  p.createdAt = at(2025, 3, 1, 8);
  TimeEntry t;
  t.id = "t1";
  t.date = Date{2025, 4, 2};
  t.hours = "7.5"_d;
  t.person = "Eva";
  t.activity = "Aufmaß";
  p.timeEntries = {t};
  p.hourlyCost = "38.5"_d;
  p.hourlyRate = "58"_d;
  return p;
}

TEST(Project, FullRecordRoundTripsWithKeysInOrder) {
  Project p = fullProject();
  Json j = p.toJson();
  EXPECT_EQ(keysOf(j), (Keys{"id",
                             "name",
                             "number",
                             "contactId",
                             "buyerReference",
                             "taxKey",
                             "retentionPercent",
                             "lvDiscountPercent",
                             "lvDiscountAmount",
                             "positions",
                             "categories",
                             "measurements",
                             "sheets",
                             "reviews",
                             "vob",
                             "sourceFile",
                             "gaebPhase",
                             "status",
                             "createdAt",
                             "timeEntries",
                             "hourlyCost",
                             "hourlyRate"}));
  EXPECT_EQ(keysOf(j["positions"][0]),
            (Keys{"oz", "shortText", "longText", "unit", "unitCode", "quantity", "unitPrice",
                  "isAddendum", "isProvisional", "lumpSum", "categoryPath"}));
  EXPECT_EQ(keysOf(j["categories"][0]), (Keys{"oz", "label", "discountPercent", "discountAmount"}));
  EXPECT_EQ(keysOf(j["measurements"][0]),
            (Keys{"id", "oz", "quantity", "date", "formula", "location", "note", "sheetId", "count",
                  "length", "width", "height"}));
  const Json& s = j["sheets"][0];
  EXPECT_EQ(keysOf(s), (Keys{"id", "number", "title", "date", "location", "measuredBy", "clientRep",
                             "note", "status", "releasedAt", "releasedBy", "docId", "geo", "photos",
                             "plans", "history", "createdAt"}));
  EXPECT_EQ(keysOf(s["photos"][0]), (Keys{"attachmentId", "name", "takenAt", "caption", "oz"}));
  EXPECT_EQ(keysOf(s["plans"][0]), (Keys{"attachmentId", "name", "page", "marks"}));
  EXPECT_EQ(keysOf(s["plans"][0]["marks"][0]),
            (Keys{"id", "kind", "color", "points", "label", "oz"}));
  EXPECT_EQ(keysOf(s["history"][1]), (Keys{"at", "action", "user", "detail"}));
  EXPECT_EQ(keysOf(j["reviews"][0]), (Keys{"id", "docId", "date", "reviewer", "note", "lines"}));
  EXPECT_EQ(keysOf(j["reviews"][0]["lines"][0]), (Keys{"oz", "quantity", "unitPrice", "reason"}));
  EXPECT_EQ(j["taxKey"], "reverseCharge13b");
  EXPECT_EQ(j["vob"]["acceptance"], "2025-06-30");
  EXPECT_EQ(j["timeEntries"][0]["date"], "2025-04-02");

  EXPECT_EQ(Project::fromJson(j), p);
  // Through the text form too, as the database stores it.
  EXPECT_EQ(Project::fromJson(Json::parse(j.dump())), p);
}

TEST(Project, DefaultPartsRoundTrip) {
  ProjectPosition pos{.oz = "1"};
  EXPECT_EQ(pos.toJson().dump(),
            R"({"oz":"1","shortText":"","longText":"","unit":"","unitCode":"C62","quantity":"0",)"
            R"("unitPrice":"0","isAddendum":false,"isProvisional":false,"lumpSum":false,)"
            R"("categoryPath":[]})");
  EXPECT_EQ(ProjectPosition::fromJson(Json::parse(R"({"oz": "1"})")), pos);
  ProjectCategory cat{.oz = "01"};
  EXPECT_EQ(cat.toJson().dump(), R"({"oz":"01","label":"","discountPercent":null})");
  EXPECT_EQ(ProjectCategory::fromJson(cat.toJson()), cat);
  SheetPlan plan{.attachmentId = "a"};
  EXPECT_EQ(SheetPlan::fromJson(plan.toJson()), plan);
  PlanMark mark;
  EXPECT_EQ(keysOf(mark.toJson()), (Keys{"id", "kind", "color", "points"}));
  EXPECT_EQ(PlanMark::fromJson(mark.toJson()), mark);
}

TEST(Project, MinimalRecordGetsTheDefaults) {
  LocalDateTime before = LocalDateTime::now();
  Project p = Project::fromJson(Json::parse(R"({"id": "p9", "name": "Bad"})"));
  EXPECT_GE(p.createdAt, before);
  EXPECT_LE(p.createdAt, LocalDateTime::now());
  EXPECT_EQ(p.number, "");
  EXPECT_EQ(p.status, "aktiv");
  EXPECT_EQ(p.taxKey, TaxKey::standard19);
  EXPECT_EQ(p.retentionPercent, Decimal());
  EXPECT_TRUE(p.positions.empty() && p.sheets.empty() && p.timeEntries.empty());
  EXPECT_EQ(p.gaebPhase, 0);
  EXPECT_TRUE(p.vob.enabled);
  EXPECT_EQ(p.vob.finalPaymentDays, 30);
  EXPECT_EQ(p.vob.warrantyYears, 4);
  EXPECT_EQ(p.vob.securityReturnYears, 2);

  Json j = p.toJson();
  EXPECT_EQ(keysOf(j),
            (Keys{"id", "name", "number", "contactId", "buyerReference", "taxKey",
                  "retentionPercent", "lvDiscountPercent", "positions", "categories",
                  "measurements", "vob", "sourceFile", "gaebPhase", "status", "createdAt"}));
  EXPECT_TRUE(j["lvDiscountPercent"].is_null());
  EXPECT_TRUE(j["contactId"].is_null());
  EXPECT_EQ(Project::fromJson(j), p);

  Project fresh;
  fresh.name = "Neu";
  EXPECT_EQ(fresh.id.size(), 19u);
  EXPECT_EQ(Project::fromJson(fresh.toJson()), fresh);

  EXPECT_EQ(Project::fromJson(Json::parse(R"({"id": "p", "taxKey": "vat16"})")).taxKey,
            TaxKey::standard19);
}

TEST(Project, BadDataFailsTheWholeRead) {
  const std::pair<const char*, bool> cases[] = {
      // true: TypeError, false: FormatError
      {R"({"name": "ohne id"})", true},
      {R"({"id": 5})", true},
      {R"({"id": "p", "gaebPhase": "83"})", true},
      {R"({"id": "p", "retentionPercent": "5,0"})", false},
      {R"({"id": "p", "createdAt": "gestern"})", false},
      {R"({"id": "p", "vob": {"enabled": 1}})", true},
      {R"({"id": "p", "positions": [{"shortText": "ohne oz"}]})", true},
      {R"({"id": "p", "measurements": [{"oz": "1"}]})", true},  // no date
      {R"({"id": "p", "measurements": [{"oz": "1", "date": "2025-01-01", "quantity": "x"}]})",
       false},
      {R"({"id": "p", "reviews": [{"id": "r"}]})", true},  // no docId
      {R"({"id": "p", "sheets": [{"photos": [{"name": "a.jpg"}]}]})", true},
      {R"({"id": "p", "sheets": [{"plans": [{"attachmentId": "a", "marks": [{"points": [[1]]}]}]}]})",
       true},
      {R"({"id": "p", "sheets": [{"plans": [{"attachmentId": "a", "marks": [{"points": [["1", 2]]}]}]}]})",
       true},
      {R"({"id": "p", "sheets": [{"status": 1}]})", true},
      {R"({"id": "p", "sheets": [{"geo": {"lat": 1}}]})", true},
  };
  for (const auto& [text, typeError] : cases) {
    SCOPED_TRACE(text);
    Json j = Json::parse(text);
    if (typeError)
      EXPECT_THROW(Project::fromJson(j), TypeError);
    else
      EXPECT_THROW(Project::fromJson(j), FormatError);
  }
}

TEST(Project, NextSheetNumber) {
  auto next = [](std::vector<std::string> numbers) {
    Project p;
    for (auto& n : numbers) p.sheets.push_back(sheet(newId(), n, SheetStatus::draft));
    return p.nextSheetNumber();
  };
  EXPECT_EQ(next({}), "AB-001");
  EXPECT_EQ(next({"AB-002", "AB-010", "Nachtrag"}), "AB-011");
  EXPECT_EQ(next({"AB-009"}), "AB-010");
  EXPECT_EQ(next({"AB-999"}), "AB-1000");
  EXPECT_EQ(next({"X-17"}), "AB-018");
  EXPECT_EQ(next({"AB-5", "12a"}), "AB-006");
  // Too long for a whole number: skipped; the largest one does not wrap.
  EXPECT_EQ(next({"AB-3", "AB-123456789012345678901234567890"}), "AB-004");
  EXPECT_EQ(next({"AB-9223372036854775807"}), "AB-9223372036854775808");
}

TEST(Project, LookupsOverSheetsLinesAndReviews) {
  Project p;
  p.sheets = {sheet("s1", "AB-001", SheetStatus::draft),
              sheet("s2", "AB-002", SheetStatus::released)};
  p.measurements = {line("1", std::nullopt), line("2", "s1"), line("3", "s2"), line("4", "gone"),
                    line("5", "s1")};
  std::vector<bool> counted;
  for (const auto& m : p.measurements) counted.push_back(p.counts(m));
  EXPECT_EQ(counted, (std::vector<bool>{true, false, true, true, false}));

  EXPECT_EQ(p.sheetOf(std::nullopt), nullptr);
  EXPECT_EQ(p.sheetOf("nope"), nullptr);
  ASSERT_NE(p.sheetOf("s2"), nullptr);
  p.sheetOf("s2")->docId = "d1";  // the screens change sheets in place
  EXPECT_EQ(p.sheets[1].docId, "d1");

  std::vector<std::string> ozs;
  for (const auto& m : p.linesOf(p.sheets[0])) ozs.push_back(m.oz);
  EXPECT_EQ(ozs, (std::vector<std::string>{"2", "5"}));
  EXPECT_TRUE(p.linesOf(sheet("s9", "AB-9", SheetStatus::draft)).empty());

  p.reviews = {InvoiceReview{.id = "r1", .docId = "d1"}, InvoiceReview{.id = "r2", .docId = "d1"}};
  ASSERT_NE(p.reviewOf("d1"), nullptr);
  EXPECT_EQ(p.reviewOf("d1")->id, "r1");
  EXPECT_EQ(p.reviewOf("d2"), nullptr);

  InvoiceReview r{.docId = "d1",
                  .lines = {ReviewLine{.oz = "1", .quantity = "2"_d},
                            ReviewLine{.oz = "1", .quantity = "3"_d}}};
  ASSERT_NE(r.lineOf("1"), nullptr);
  EXPECT_EQ(r.lineOf("1")->quantity, "2"_d);
  EXPECT_EQ(r.lineOf("2"), nullptr);
}

TEST(Project, MeasurementLinesAndReviews) {
  using D = std::optional<Decimal>;
  EXPECT_EQ(MeasurementRecord::dimensionFormula("2"_d, "3.5"_d, D(), "0.25"_d), "2 * 3,5 * 0,25");
  EXPECT_EQ(MeasurementRecord::dimensionFormula(D(), D(), "1.20"_d, D()), "1,2");
  EXPECT_EQ(MeasurementRecord::dimensionFormula(D(), D(), D(), D()), "");
  EXPECT_EQ(MeasurementRecord::dimensionFormula("-0.5"_d, D(), D(), D()), "-0,5");

  MeasurementRecord m =
      MeasurementRecord::fromJson(Json::parse(R"({"oz": "01.0010", "date": "2025-04-02"})"));
  EXPECT_EQ(m.id.size(), 19u);
  EXPECT_EQ(m.quantity, Decimal());
  EXPECT_FALSE(m.sheetId || m.count || m.length || m.width || m.height);
  EXPECT_EQ(keysOf(m.toJson()),
            (Keys{"id", "oz", "quantity", "date", "formula", "location", "note"}));
  EXPECT_EQ(m.toJson()["date"], "2025-04-02T00:00:00.000");
  EXPECT_EQ(MeasurementRecord::fromJson(m.toJson()), m);

  ReviewLine l = ReviewLine::fromJson(Json::parse(R"({"oz": "1", "quantity": 4})"));
  EXPECT_EQ(l.toJson().dump(), R"({"oz":"1","quantity":"4"})");
  EXPECT_EQ(ReviewLine::fromJson(l.toJson()), l);

  InvoiceReview r = InvoiceReview::fromJson(Json::parse(R"({"id": null, "docId": "d1"})"));
  EXPECT_EQ(r.id.size(), 19u);
  EXPECT_EQ(keysOf(r.toJson()), (Keys{"id", "docId", "date", "reviewer", "note", "lines"}));
  EXPECT_EQ(InvoiceReview::fromJson(r.toJson()), r);
}

TEST(Project, SheetReadDefaultsAndLabels) {
  LocalDateTime before = LocalDateTime::now();
  MeasurementSheet s =
      MeasurementSheet::fromJson(Json::parse(R"({"number": "AB-003", "title": "Keller"})"));
  EXPECT_EQ(s.id.size(), 19u);
  EXPECT_EQ(s.status, SheetStatus::draft);
  EXPECT_GE(s.date, before);
  EXPECT_GE(s.createdAt, before);
  EXPECT_FALSE(s.releasedAt || s.docId || s.geo);
  EXPECT_EQ(keysOf(s.toJson()), (Keys{"id", "number", "title", "date", "location", "measuredBy",
                                      "clientRep", "note", "status", "history", "createdAt"}));
  EXPECT_TRUE(s.toJson()["history"].is_array());
  EXPECT_EQ(MeasurementSheet::fromJson(s.toJson()), s);
  EXPECT_EQ(s.label(), "AB-003 Keller");
  s.title.clear();
  EXPECT_EQ(s.label(), "AB-003");
  EXPECT_EQ(label(SheetStatus::released), "Freigegeben");
  EXPECT_EQ(label(PlanMarkKind::area), "Fläche");

  EXPECT_EQ(MeasurementSheet::fromJson(Json::parse(R"({"status": "released"})")).status,
            SheetStatus::released);
  EXPECT_EQ(MeasurementSheet::fromJson(Json::parse(R"({"status": "billed"})")).status,
            SheetStatus::draft);

  PlanMark k = PlanMark::fromJson(Json::parse(R"({"kind": "arrow", "points": [[1, 0, 7]]})"));
  EXPECT_EQ(k.kind, PlanMarkKind::pin);
  EXPECT_EQ(k.color, 4292030255);
  ASSERT_EQ(k.points.size(), 1u);
  EXPECT_EQ(k.points[0], (std::pair<double, double>{1.0, 0.0}));
  EXPECT_EQ(k.toJson()["points"].dump(), "[[1.0,0.0]]");
  EXPECT_EQ(PlanMark::fromJson(k.toJson()), k);

  SheetPlan plan = SheetPlan::fromJson(Json::parse(R"({"attachmentId": "a"})"));
  EXPECT_EQ(plan.page, 1);
  EXPECT_EQ(plan.toJson().dump(), R"({"attachmentId":"a","name":"","page":1,"marks":[]})");

  SheetEvent e = SheetEvent::fromJson(Json::parse(R"({"action": "angelegt"})"));
  EXPECT_EQ(keysOf(e.toJson()), (Keys{"at", "action"}));
  EXPECT_EQ(SheetEvent::fromJson(e.toJson()), e);

  SheetPhoto ph = SheetPhoto::fromJson(Json::parse(R"({"attachmentId": "a"})"));
  EXPECT_EQ(keysOf(ph.toJson()), (Keys{"attachmentId", "name", "takenAt"}));
  EXPECT_EQ(SheetPhoto::fromJson(ph.toJson()), ph);
}

}  // namespace
}  // namespace korvane

#pragma once

// A construction job: its bill of quantities, the measurements taken on
// site, the measurement sheets that group them, the customer's reviews of
// invoices, the VOB terms and the hours booked on it. Everything is stored
// inside the project record.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/json.h"
#include "core/src/base/model.h"
#include "core/src/model/geo_point.h"
#include "core/src/model/staff.h"
#include "core/src/model/tax_key.h"
#include "core/src/model/vob_deadlines_record.h"

namespace korvane {

// ---- Measurement lines and invoice reviews ----

// One measured line for one position, as a formula or up to four dimensions.
struct MeasurementRecord {
  std::string id = newId();
  std::string oz{};  // required
  Decimal quantity{};
  LocalDateTime date{};   // required
  std::string formula{};  // may be empty
  std::string location{};
  std::string note{};
  std::optional<std::string> sheetId{};  // the sheet the line was taken on
  std::optional<Decimal> count{};
  std::optional<Decimal> length{};
  std::optional<Decimal> width{};
  std::optional<Decimal> height{};

  static MeasurementRecord fromJson(const Json& map);
  Json toJson() const;

  // "2 * 3,5 * 0,25": the given dimensions with decimal commas; empty for none.
  static std::string dimensionFormula(const std::optional<Decimal>& count,
                                      const std::optional<Decimal>& length,
                                      const std::optional<Decimal>& width,
                                      const std::optional<Decimal>& height);

  friend bool operator==(const MeasurementRecord&, const MeasurementRecord&) = default;
};

struct ReviewLine {
  std::string oz{};                    // required
  Decimal quantity{};                  // approved quantity
  std::optional<Decimal> unitPrice{};  // none keeps the invoiced price
  std::string reason{};

  static ReviewLine fromJson(const Json& map);
  Json toJson() const;

  friend bool operator==(const ReviewLine&, const ReviewLine&) = default;
};

// The customer's check of one invoice.
struct InvoiceReview {
  std::string id = newId();
  std::string docId{};  // required
  LocalDateTime date = LocalDateTime::now();
  std::string reviewer{};
  std::string note{};
  std::vector<ReviewLine> lines{};

  static InvoiceReview fromJson(const Json& map);
  Json toJson() const;

  // The first line of that ordinal number, or null.
  const ReviewLine* lineOf(std::string_view oz) const;

  friend bool operator==(const InvoiceReview&, const InvoiceReview&) = default;
};

// ---- Measurement sheets ----

enum class SheetStatus { draft, released };

inline constexpr std::array<EnumEntry<SheetStatus>, 2> kSheetStatuses{{
    {SheetStatus::draft, "draft", "Entwurf"},
    {SheetStatus::released, "released", "Freigegeben"},
}};

inline std::string_view name(SheetStatus s) { return enumName(kSheetStatuses, s); }
inline std::string_view label(SheetStatus s) { return enumLabel(kSheetStatuses, s); }
inline SheetStatus sheetStatusFromName(std::string_view n) {
  return enumFromName(kSheetStatuses, n);
}

enum class PlanMarkKind { pin, line, area, freehand, text };

inline constexpr std::array<EnumEntry<PlanMarkKind>, 5> kPlanMarkKinds{{
    {PlanMarkKind::pin, "pin", "Pin"},
    {PlanMarkKind::line, "line", "Linie"},
    {PlanMarkKind::area, "area", "Fläche"},
    {PlanMarkKind::freehand, "freehand", "Freihand"},
    {PlanMarkKind::text, "text", "Text"},
}};

inline std::string_view name(PlanMarkKind k) { return enumName(kPlanMarkKinds, k); }
inline std::string_view label(PlanMarkKind k) { return enumLabel(kPlanMarkKinds, k); }
inline PlanMarkKind planMarkKindFromName(std::string_view n) {
  return enumFromName(kPlanMarkKinds, n);
}

// One history entry of a sheet.
struct SheetEvent {
  LocalDateTime at = LocalDateTime::now();
  std::string user{};    // empty when unknown
  std::string action{};  // "angelegt", "freigegeben", ...
  std::string detail{};

  static SheetEvent fromJson(const Json& map);
  Json toJson() const;

  friend bool operator==(const SheetEvent&, const SheetEvent&) = default;
};

struct SheetPhoto {
  std::string attachmentId{};  // required
  std::string name{};
  std::string caption{};
  std::string oz{};  // the position the photo documents; empty for none
  LocalDateTime takenAt = LocalDateTime::now();

  static SheetPhoto fromJson(const Json& map);
  Json toJson() const;

  friend bool operator==(const SheetPhoto&, const SheetPhoto&) = default;
};

inline constexpr std::int64_t kDefaultMarkColor = 0xFFD32F2F;  // opaque red, ARGB

// One mark on a plan page. Points are fractions of the page image, x from the
// left and y from the top edge, so marks keep their place at any size.
struct PlanMark {
  std::string id = newId();
  PlanMarkKind kind = PlanMarkKind::pin;
  std::int64_t color = kDefaultMarkColor;
  std::vector<std::pair<double, double>> points{};
  std::string label{};
  std::string oz{};

  static PlanMark fromJson(const Json& map);
  Json toJson() const;

  friend bool operator==(const PlanMark&, const PlanMark&) = default;
};

// One page of a construction plan attached to a sheet.
struct SheetPlan {
  std::string attachmentId{};  // required
  std::string name{};
  std::int64_t page = 1;  // counted from 1
  std::vector<PlanMark> marks{};

  static SheetPlan fromJson(const Json& map);
  Json toJson() const;

  friend bool operator==(const SheetPlan&, const SheetPlan&) = default;
};

// The record of one site visit; its lines are the project's measurements
// that name it by sheetId.
struct MeasurementSheet {
  std::string id = newId();
  std::string number{};  // required, e.g. AB-001
  std::string title{};   // required
  LocalDateTime date = LocalDateTime::now();
  std::string location{};
  std::string measuredBy{};  // required
  std::string clientRep{};
  std::string note{};
  SheetStatus status = SheetStatus::draft;
  std::optional<LocalDateTime> releasedAt{};
  std::string releasedBy{};
  std::optional<std::string> docId{};  // the invoice the sheet is billed in
  std::optional<GeoPoint> geo{};
  std::vector<SheetPhoto> photos{};
  std::vector<SheetPlan> plans{};
  std::vector<SheetEvent> history{};  // oldest first
  LocalDateTime createdAt = LocalDateTime::now();

  static MeasurementSheet fromJson(const Json& map);
  Json toJson() const;

  // "AB-003 Keller", or the number alone without a title.
  std::string label() const;

  friend bool operator==(const MeasurementSheet&, const MeasurementSheet&) = default;
};

// ---- The project and its bill of quantities ----

struct ProjectPosition {
  std::string oz{};  // required, e.g. 01.02.0010
  std::string shortText{};
  std::string longText{};
  std::string unit{};  // as written in the bill
  std::string unitCode = "C62";
  Decimal quantity{};
  Decimal unitPrice{};
  bool isAddendum = false;
  bool isProvisional = false;  // does not count towards the total
  bool lumpSum = false;
  std::vector<std::string> categoryPath{};  // ordinal numbers of the enclosing titles

  static ProjectPosition fromJson(const Json& map);
  Json toJson() const;

  friend bool operator==(const ProjectPosition&, const ProjectPosition&) = default;
};

struct ProjectCategory {
  std::string oz{};  // required
  std::string label{};
  std::optional<Decimal> discountPercent{};
  std::optional<Decimal> discountAmount{};

  static ProjectCategory fromJson(const Json& map);
  Json toJson() const;

  friend bool operator==(const ProjectCategory&, const ProjectCategory&) = default;
};

struct Project {
  std::string id = newId();
  std::string name{};  // required
  std::string number{};
  std::optional<std::string> contactId{};
  std::string buyerReference{};
  TaxKey taxKey = TaxKey::standard19;
  Decimal retentionPercent{};
  std::optional<Decimal> lvDiscountPercent{};
  std::optional<Decimal> lvDiscountAmount{};
  std::vector<ProjectPosition> positions{};
  std::vector<ProjectCategory> categories{};
  std::vector<MeasurementRecord> measurements{};
  std::vector<MeasurementSheet> sheets{};
  std::vector<InvoiceReview> reviews{};
  VobTerms vob{};
  std::string sourceFile{};  // the bill-of-quantities file it was imported from
  std::int64_t gaebPhase = 0;
  std::string status = "aktiv";
  LocalDateTime createdAt = LocalDateTime::now();
  std::vector<TimeEntry> timeEntries{};
  std::optional<Decimal> hourlyCost{};
  std::optional<Decimal> hourlyRate{};

  static Project fromJson(const Json& map);
  Json toJson() const;

  // Whether a line counts towards billed and reported quantities: lines
  // without sheet and lines on released (or missing) sheets do.
  bool counts(const MeasurementRecord& measurement) const;
  // The sheet of that identifier, or null (also for no identifier).
  const MeasurementSheet* sheetOf(const std::optional<std::string>& id) const;
  MeasurementSheet* sheetOf(const std::optional<std::string>& id);
  // The first review of that invoice, or null.
  const InvoiceReview* reviewOf(std::string_view docId) const;
  InvoiceReview* reviewOf(std::string_view docId);
  // The project's lines on that sheet, in order.
  std::vector<MeasurementRecord> linesOf(const MeasurementSheet& sheet) const;
  // "AB-" and one more than the highest trailing number of the sheets, at
  // least three digits.
  std::string nextSheetNumber() const;
  // The positions still without a price: unit price 0 and not provisional
  // (a provisional one stays outside the contract sum). The bill's header
  // and the bid's question before saving both count these.
  std::size_t unpricedCount() const;

  friend bool operator==(const Project&, const Project&) = default;
};

}  // namespace korvane

#pragma once

// Measurement sheets through their life (draft, released, in an invoice
// draft, billed), their billing into cumulative partial and final invoices,
// the grouping of a project's sheets by invoice, and the report of one
// sheet per OZ. The operations change the sheets of the project passed in
// and store nothing; the repository saves the project afterwards.
// Results point into the project and the document list they were given.

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/model.h"
#include "core/src/measure/position_billing.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/project.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sales/books.h"

namespace korvane {

// The state a sheet shows, derived from its stored status and its invoice.
enum class SheetState { draft, released, invoiced, billed };

inline constexpr std::array<EnumEntry<SheetState>, 4> kSheetStates{{
    {SheetState::draft, "draft", "Entwurf"},
    {SheetState::released, "released", "Freigegeben"},
    {SheetState::invoiced, "invoiced", "In Rechnung gestellt"},
    {SheetState::billed, "billed", "Abgerechnet"},
}};

inline std::string_view name(SheetState s) { return enumName(kSheetStates, s); }
inline std::string_view label(SheetState s) { return enumLabel(kSheetStates, s); }
// "SheetState.invoiced"
inline std::string debugText(SheetState s) { return "SheetState." + std::string(name(s)); }

struct SheetGroup {
  const SalesDoc* invoice = nullptr;  // none for the sheets not in a live invoice
  std::string title{};
  std::vector<const MeasurementSheet*> sheets{};  // by number, descending
};

enum class SheetWarningLevel { info, warning };

inline constexpr std::array<EnumEntry<SheetWarningLevel>, 2> kSheetWarningLevels{{
    {SheetWarningLevel::info, "info", ""},
    {SheetWarningLevel::warning, "warning", ""},
}};

inline std::string_view name(SheetWarningLevel l) { return enumName(kSheetWarningLevels, l); }
inline std::string debugText(SheetWarningLevel l) {
  return "SheetWarningLevel." + std::string(name(l));
}

struct SheetWarning {
  std::string text{};
  std::string oz{};
  SheetWarningLevel level = SheetWarningLevel::warning;

  friend bool operator==(const SheetWarning&, const SheetWarning&) = default;
};

// One OZ that a sheet measures.
struct SheetPositionState {
  std::string oz{};
  const ProjectPosition* position = nullptr;        // none when the OZ is not in the LV
  std::vector<const MeasurementRecord*> records{};  // this sheet's, in record order
  Decimal sheetQuantity{};
  Decimal previousQuantity{};  // every other counting record of the OZ, whatever its date
  Decimal billedQuantity{};    // in the latest finalised progress invoice

  Decimal unitPrice() const;
  Decimal lvQuantity() const;
  // All measured of the OZ in percent of the LV quantity, to 1 place; none for an LV quantity of 0.
  std::optional<Decimal> percentOfLv() const;
  std::vector<SheetWarning> warnings() const;
};

struct SheetReport {
  const MeasurementSheet* sheet = nullptr;
  SheetState state = SheetState::draft;
  std::vector<SheetPositionState> positions{};
  const SalesDoc* invoice = nullptr;  // the live invoice

  Decimal netAmount() const;
  std::vector<SheetWarning> warnings() const;
  int lineCount() const;
  // A warning of level warning; info alone does not count.
  bool hasWarnings() const;
};

namespace MeasurementSheets {

// The sheet's invoice unless that is cancelled (by status or by a cancelling document).
const SalesDoc* sheetInvoice(const MeasurementSheet& sheet, const SalesDocs& documents);
SheetState sheetState(const MeasurementSheet& sheet, const SalesDocs& documents);

// What stands in the way of releasing the sheet, in German; empty when nothing does.
std::vector<std::string> releaseProblems(const Project& project, const MeasurementSheet& sheet);
// Throws StateError before any change when the sheet is not a draft or has problems.
void releaseSheet(Project& project, MeasurementSheet& sheet, const std::string& user,
                  const LocalDateTime& now = LocalDateTime::now());
// Takes a release back; a draft stays as it is; a sheet in an invoice is refused.
void reopenSheet(MeasurementSheet& sheet, const SalesDocs& documents,
                 const std::string& reason, const std::string& user,
                 const LocalDateTime& now = LocalDateTime::now());
// Unlinks every sheet billed in the invoice; gives them in project order.
std::vector<MeasurementSheet*> detachSheets(Project& project, const std::string& invoiceId,
                                            const std::string& detail, const std::string& user,
                                            const LocalDateTime& now = LocalDateTime::now());
// A new partial or final invoice draft of the chosen released sheets, which
// are linked to it; the released sheets left out are not billed. Throws
// StateError before any change: nothing chosen, a chosen sheet not released,
// or an invoice draft of the project that already exists.
SalesDoc billSheets(const Books& books, Project& project, const ContactRecord* contact,
                    const SalesDocs& documents,
                    const std::set<std::string>& selectedSheetIds, bool isFinal,
                    const std::string& user, const LocalDateTime& now = LocalDateTime::now());

// Released sheets without a live invoice, in project order.
std::vector<const MeasurementSheet*> billableSheets(const Project& project,
                                                    const SalesDocs& documents);
// The project's partial and final invoices that are not cancelled: the
// finalised ones by date and number, then the drafts.
std::vector<const SalesDoc*> progressInvoices(const Project& project,
                                              const SalesDocs& documents);
int invoiceOrdinal(const Project& project, const SalesDoc& invoice,
                   const SalesDocs& documents);
// "Schlussrechnung" or "2. Abschlagsrechnung".
std::string invoiceTitle(const Project& project, const SalesDoc& invoice,
                         const SalesDocs& documents);
// The unbilled sheets first (always present), then one group per invoice, newest first.
std::vector<SheetGroup> sheetGroups(const Project& project, const SalesDocs& documents);

// ---- the report of one sheet ----

SheetReport sheetReport(const Books& books, const Project& project, const MeasurementSheet& sheet,
                        const SalesDocs& documents);
SheetPositionState sheetPosition(const Books& books, const Project& project,
                                 const MeasurementSheet& sheet, const std::string& oz,
                                 const SalesDocs& documents);

}  // namespace MeasurementSheets

// The reports of many sheets of one project: the billing state, the
// counting quantities per OZ and the records per sheet are computed once,
// so a list of 300 sheets costs little more than one report. Each report
// equals MeasurementSheets::sheetReport of the same arguments.
class SheetReports {
 public:
  SheetReports(const Books& books, const Project& project, const SalesDocs& documents);
  ~SheetReports();
  SheetReports(const SheetReports&) = delete;
  SheetReports& operator=(const SheetReports&) = delete;

  const ProjectBillingState& billing() const;
  SheetReport report(const MeasurementSheet& sheet) const;

 private:
  struct Index;
  std::unique_ptr<Index> index_;
};

}  // namespace korvane

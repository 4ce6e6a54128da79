#pragma once

// The MPEL ("Mengen-/Preisermittlungsliste"): the check that compares the
// quantities a billing claims with the bill of quantities and with each
// other (findings and value sums, written as text, JSON, CSV and XLSX), and
// the list that goes with a cumulative invoice, position by position and
// grouped by the bill's categories. Both are computed from the records
// passed in and store nothing.

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/src/base/base64.h"
#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/json.h"
#include "core/src/base/model.h"
#include "core/src/files/xlsx.h"
#include "core/src/measure/d11.h"
#include "core/src/model/project.h"
#include "core/src/model/sales_doc.h"

namespace korvane {

// Quantities by OZ text, in the order the texts first appear; adding to an
// OZ that is there already sums.
class OzQuantities {
 public:
  OzQuantities() = default;
  OzQuantities(std::initializer_list<std::pair<std::string, Decimal>> entries);

  void add(const std::string& oz, const Decimal& quantity);
  // Replaces the quantity (appends a new OZ at the end).
  void set(const std::string& oz, const Decimal& quantity);
  const Decimal* find(std::string_view oz) const;
  const std::vector<std::pair<std::string, Decimal>>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

  friend bool operator==(const OzQuantities& a, const OzQuantities& b) {
    return a.entries_ == b.entries_;
  }

 private:
  std::vector<std::pair<std::string, Decimal>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

// ---- the check ----

// One source of quantities: a D11 file (its position sums and its issues)
// or the program's own quantities by OZ.
struct MpelSource {
  std::string label{};           // names the source in findings
  const D11File* d11 = nullptr;  // not owned; when set, the two fields below are not read
  OzQuantities quantities{};
  std::set<std::string> estimates{};  // OZ keys of `quantities` that hold an estimate
};

enum class MpelStatus { noLv, below, reached, surplus };

inline constexpr std::array<EnumEntry<MpelStatus>, 4> kMpelStatuses{{
    {MpelStatus::noLv, "noLv", "ohne LV-Menge"},
    {MpelStatus::below, "below", "unter 100 %"},
    {MpelStatus::reached, "reached", "100 % erreicht"},
    {MpelStatus::surplus, "surplus", "Mengenmehrung"},
}};

inline std::string_view name(MpelStatus s) { return enumName(kMpelStatuses, s); }
inline std::string_view label(MpelStatus s) { return enumLabel(kMpelStatuses, s); }
inline std::string debugText(MpelStatus s) { return "MpelStatus." + std::string(name(s)); }

enum class MpelIssueKind {
  missingLv,
  duplicateOz,
  unclearOz,
  difference,
  surplus,
  decrease,
  estimate,
  d11
};

// The label is the kind's "Art" in reports.
inline constexpr std::array<EnumEntry<MpelIssueKind>, 8> kMpelIssueKinds{{
    {MpelIssueKind::missingLv, "missingLv", "fehlende LV-Position"},
    {MpelIssueKind::duplicateOz, "duplicateOz", "doppelte OZ im LV"},
    {MpelIssueKind::unclearOz, "unclearOz", "unklare OZ"},
    {MpelIssueKind::difference, "difference", "Abweichung geprüft / abgerechnet"},
    {MpelIssueKind::surplus, "surplus", "Mengenmehrung über 100 %"},
    {MpelIssueKind::decrease, "decrease", "Rückgang gegenüber Vorabrechnung"},
    {MpelIssueKind::estimate, "estimate", "Schätzmenge"},
    {MpelIssueKind::d11, "d11", "D11"},
}};

inline std::string_view name(MpelIssueKind k) { return enumName(kMpelIssueKinds, k); }
inline std::string_view art(MpelIssueKind k) { return enumLabel(kMpelIssueKinds, k); }
inline std::string debugText(MpelIssueKind k) { return "MpelIssueKind." + std::string(name(k)); }

struct MpelIssue {
  MpelIssueKind kind = MpelIssueKind::missingLv;
  std::string oz{};  // may be empty
  std::string hinweis{};

  // "unklare OZ 1.2.30: …", or "Art: Hinweis" without an OZ.
  std::string debugText() const;

  friend bool operator==(const MpelIssue&, const MpelIssue&) = default;
};

// One checked position; the derived values are computed on every read.
struct MpelRow {
  ProjectPosition position{};
  Decimal billed{};
  std::optional<Decimal> previous{};  // none without a previous source
  std::optional<Decimal> checked{};   // none without a checked source
  bool estimate = false;

  // `checked` when given, else `billed`.
  const Decimal& basis() const { return checked ? *checked : billed; }
  Decimal increase() const;
  // Basis in percent of the LV quantity to 1 place; none for an LV quantity of 0.
  std::optional<Decimal> completion() const;
  MpelStatus status() const;
  Decimal rest() const;
  Decimal surplusQty() const;
  std::optional<Decimal> checkedValue() const;
  Decimal increaseValue() const;
  Decimal surplusValue() const;
  Decimal lvValue() const;
  Decimal billedValue() const;
};

struct MpelReport {
  std::vector<MpelRow> rows{};      // in the order of the positions given
  std::vector<MpelIssue> issues{};  // in the order found
  std::string title{};

  // Sums of the rounded row values, not rounded again.
  Decimal lvValue() const;
  Decimal billedValue() const;
  Decimal increaseValue() const;
  Decimal checkedValue() const;
  Decimal surplusValue() const;
  int surplusCount() const;

  // "Prüfbericht MPEL – title", counts, values and the findings by kind.
  std::string reportText() const;
  Json toJson() const;
  std::string toJsonText() const;
  // ";"-separated, one line per row, no sums; a text cell that a spreadsheet would run as a
  // formula gets a leading "'".
  std::string toCsv() const;
  // Sheets "MPEL" (with a sum row) and "Prüfbericht".
  Bytes toXlsx() const;

  // The 19 report columns: headers, and the cells of one row (Decimals or none in 4 to 9
  // and 11 to 18, texts elsewhere).
  static const std::array<std::string_view, 19>& columns();
  static std::vector<XlsxCell> _cells(const MpelRow& row);
};

// Finds the positions that an OZ written by another party means.
class OzMatcher {
 public:
  using Positions = std::vector<const ProjectPosition*>;

  explicit OzMatcher(const std::vector<ProjectPosition>& positions);

  // One OZ per normalised key that several positions share: the first position's, in key order.
  std::vector<std::string> duplicates() const;
  // The positions a source OZ means: by normalised key under the mask, else by digit key;
  // null when neither finds one.
  const Positions* candidates(std::string_view oz, std::string_view mask) const;

  // The normalised key of an OZ laid out in the nine columns of a D11 OZ mask.
  static std::string keyOfD11(std::string_view oz, std::string_view mask);
  // Letters and digits only, leading zeros dropped, in upper case: «01.02.0030» gives «1020030».
  static std::string _digits(std::string_view oz);
  // Parts trimmed, empty ones dropped, whole numbers without leading zeros, other parts in
  // upper case, joined by ".".
  static std::string _norm(const std::vector<std::string_view>& parts);
  // The normalised key of an OZ text: «01.02.0030», «1.2.30» and «01 02 0030» give «1.2.30».
  static std::string keyOf(std::string_view oz);
  // An OZ text split at every run of points and white space; empty parts are dropped.
  static std::vector<std::string_view> parts(std::string_view oz);

  // Insertion-ordered maps from key to the positions with that key, in position order.
  const std::vector<std::pair<std::string, Positions>>& byKey() const { return byKey_; }
  const std::vector<std::pair<std::string, Positions>>& byDigits() const { return byDigits_; }

 private:
  static const Positions* lookup(const std::vector<std::pair<std::string, Positions>>& map,
                                 const std::unordered_map<std::string, std::size_t>& index,
                                 const std::string& key);

  std::vector<std::pair<std::string, Positions>> byKey_;
  std::vector<std::pair<std::string, Positions>> byDigits_;
  std::unordered_map<std::string, std::size_t> keyIndex_;
  std::unordered_map<std::string, std::size_t> digitIndex_;
};

struct Mpel {
  // Checks the positions against the sources; `checked` and `previous` may be null. With
  // `onlyWithQuantity`, positions without any quantity give no row. Never fails.
  static MpelReport build(const std::vector<ProjectPosition>& positions, const MpelSource& billed,
                          const MpelSource* checked, bool onlyWithQuantity,
                          const MpelSource* previous, const std::string& title);
};

// ---- the list ----

struct MpelListRow {
  const ProjectPosition* position = nullptr;
  Decimal current{};   // cumulative up to this period
  Decimal previous{};  // cumulative up to the period before
  // Of the innermost enclosing category that has one; shown, never applied.
  std::optional<Decimal> discountPercent{};

  Decimal lvAmount() const;
  Decimal previousAmount() const;
  Decimal currentAmount() const;
  // The difference of the two rounded amounts, not the rounded increase.
  Decimal increaseAmount() const;
  Decimal increase() const { return current - previous; }
  // Current in percent of the contract quantity, to 2 places; none for a contract quantity of 0.
  std::optional<Decimal> percent() const;
};

struct MpelListGroup {
  std::string oz{};     // the prefix as written: "01", "01.02"
  std::string title{};  // the category's label, else the position's category path
  std::vector<std::shared_ptr<const MpelListRow>> rows{};  // at any depth, in row order

  Decimal previousAmount() const;
  Decimal currentAmount() const;
  Decimal increaseAmount() const;
};

// The list refers to the project's positions: it must not outlive the project.
class MpelList {
 public:
  struct Entry {
    std::shared_ptr<const MpelListGroup> group;  // the innermost; null for a one-part OZ
    std::shared_ptr<const MpelListRow> row;
  };

  // `current` and `previous` may name OZs as other parties write them; they are matched to
  // the positions by the normalised key.
  MpelList(std::string client, const OzQuantities& current, LocalDateTime date, std::string period,
           const OzQuantities& previous, const Project& project, std::string quantitySource,
           std::string billingLabel, std::string kind = "Abschlag", bool onlyWithQuantity = true);

  const Project& project() const { return *project_; }
  const std::string& kind() const { return kind_; }
  const std::string& billingLabel() const { return billingLabel_; }
  const std::string& period() const { return period_; }
  const LocalDateTime& date() const { return date_; }
  const std::string& client() const { return client_; }
  const std::string& quantitySource() const { return quantitySource_; }
  bool onlyWithQuantity() const { return onlyWithQuantity_; }
  const std::vector<std::shared_ptr<const MpelListRow>>& rows() const { return rows_; }
  const std::vector<std::shared_ptr<const MpelListGroup>>& groups() const { return groups_; }
  const std::vector<Entry>& entries() const { return entries_; }
  // The group of an OZ prefix as written, or null.
  const MpelListGroup* group(std::string_view oz) const;

  Decimal lvAmount() const;
  Decimal previousAmount() const;
  Decimal currentAmount() const;
  Decimal increaseAmount() const;

 private:
  const Project* project_;
  std::string kind_;
  std::string billingLabel_;
  std::string period_;
  LocalDateTime date_;
  std::string client_;
  std::string quantitySource_;
  bool onlyWithQuantity_;
  std::vector<std::shared_ptr<const MpelListRow>> rows_;
  std::vector<std::shared_ptr<const MpelListGroup>> groups_;
  std::unordered_map<std::string, std::shared_ptr<const MpelListGroup>> groupIndex_;
  std::vector<Entry> entries_;
};

// What an invoice bills per OZ; a review of the invoice sets the reviewed quantities.
OzQuantities invoiceQuantities(const Project& project, const SalesDoc& invoice);
// The counting measurement records per OZ.
OzQuantities measuredQuantities(const Project& project);
// The list of a partial or final invoice; `documents` holds every document the caller has,
// the invoice too when it is not stored yet.
MpelList mpelForInvoice(const Project& project, const SalesDoc& invoice,
                        const SalesDocs& documents, const std::string& client);
// The list of the counting measurements since the last finalised progress invoice.
MpelList mpelForMeasurements(const Project& project, const SalesDocs& documents,
                             const std::string& client,
                             const LocalDateTime& now = LocalDateTime::now());

}  // namespace korvane

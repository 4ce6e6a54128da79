/*
 * Takes measurement sheets from draft through release into an invoice and back, and works out per
 * OZ how much a sheet, the other records and the billing hold. A sheet stores only draft or
 * released plus a docId; whether it is invoiced or billed is derived on each query from the
 * document list, so a cancelled invoice frees its sheets without a write to them. Reports come by
 * two routes, sheetReport for one sheet and SheetReports with a shared index, and both end in
 * positionsOf. Results hold raw pointers, so the project and documents must outlive them
 * unchanged.
 */
#include "core/src/measure/measurement_sheet.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/measure/counting.h"
#include "core/src/measure/formula.h"

namespace korvane {
namespace {

// Only these two types take part in cumulative billing; the check for an open draft, the ordinals
// and the group titles rest on this test.
bool isProgress(const SalesDoc& d) {
  return d.type == DocType::partialInvoice || d.type == DocType::finalInvoice;
}

// Either sign of cancellation is enough: the document's own status or the id of a document that
// cancels it.
bool isLive(const SalesDoc& d) { return d.status != DocStatus::cancelled && !d.cancelledById; }

// Callers get here only once their checks have passed, so a refused change leaves no history
// entry.
void note(MeasurementSheet& s, const std::string& action, const std::string& detail,
          const std::string& user, const LocalDateTime& now) {
  s.history.push_back({.at = now, .user = user, .action = action, .detail = detail});
}

// Worded for the states billSheets refuses. Everything but a draft reads as already invoiced, so a
// released sheet must not be passed in.
std::string sheetStateText(SheetState s) {
  return s == SheetState::draft ? "noch nicht freigegeben" : "bereits in einer Rechnung";
}

// A docId that names a cancelled or unknown document gives null, and the sheet then counts as not
// invoiced.
const SalesDoc* liveInvoice(const MeasurementSheet& sheet, const SalesDoc* doc) {
  return sheet.docId && doc && isLive(*doc) ? doc : nullptr;
}

// Expects an invoice that has already passed liveInvoice. Draft wins over everything else; after
// that finalizedAt alone separates invoiced from billed.
SheetState stateOf(const MeasurementSheet& sheet, const SalesDoc* invoice) {
  if (sheet.status == SheetStatus::draft) return SheetState::draft;
  if (!invoice) return SheetState::released;
  return invoice->finalizedAt ? SheetState::billed : SheetState::invoiced;
}

// The sheet's records grouped by OZ, in the order their OZ first occurs.
struct OzGroups {
  // The vector keeps the order and index holds each OZ's slot in it. Slots are never removed, so
  // the stored numbers stay valid.
  std::vector<std::pair<std::string, std::vector<const MeasurementRecord*>>> groups;
  std::unordered_map<std::string, std::size_t> index;

  // The size passed in is the slot a new OZ will get. Records for 01.1, 01.2, 01.1 give slot 0
  // with two records and slot 1 with one.
  void add(const MeasurementRecord& m) {
    auto [it, added] = index.try_emplace(m.oz, groups.size());
    if (added) groups.emplace_back(m.oz, std::vector<const MeasurementRecord*>{});
    groups[it->second].second.push_back(&m);
  }
};

// One entry per LV position whose OZ the sheet measures, in LV order, then
// one per OZ the LV lacks.
std::vector<SheetPositionState> positionsOf(
    const Project& project, const OzGroups& groups, const std::vector<std::size_t>& positionIndices,
    const std::function<Decimal(const std::string&)>& previous,
    const std::function<Decimal(const std::string&)>& billed,
    const std::unordered_set<std::string>& lvOzs) {
  std::vector<SheetPositionState> out;
  // index.at throws for an OZ without records, so entry may be called only for an OZ that is in
  // the groups.
  auto entry = [&](const std::string& oz, const ProjectPosition* position) {
    SheetPositionState s{.oz = oz, .position = position};
    s.records = groups.groups[groups.index.at(oz)].second;
    for (const MeasurementRecord* r : s.records) s.sheetQuantity += r->quantity;
    s.previousQuantity = previous(oz);
    s.billedQuantity = billed(oz);
    out.push_back(std::move(s));
  };
  // If the LV lists an OZ twice, both positions get an entry with the same records and quantities.
  for (std::size_t i : positionIndices) entry(project.positions[i].oz, &project.positions[i]);
  for (const auto& [oz, records] : groups.groups)
    if (!lvOzs.contains(oz)) entry(oz, nullptr);
  return out;
}

// Where two billing entries share an OZ, the later one wins.
std::unordered_map<std::string, Decimal> billedByOz(const ProjectBillingState& billing) {
  std::unordered_map<std::string, Decimal> out;
  for (const PositionBilling& b : billing.positions) out[b.position->oz] = b.billedQuantity;
  return out;
}

// A missing OZ counts as zero, and find leaves the map as it is, where operator[] would insert an
// entry.
Decimal valueIn(const std::unordered_map<std::string, Decimal>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? Decimal() : it->second;
}

}  // namespace

// ---- positions and reports ----

Decimal SheetPositionState::unitPrice() const { return position ? position->unitPrice : Decimal(); }

Decimal SheetPositionState::lvQuantity() const { return position ? position->quantity : Decimal(); }

// Uses the whole measured quantity, not just this sheet's. With 80 elsewhere, 35 on the sheet and
// 100 in the LV, 115 * 100 / 100 gives 115.0. The zero test prevents a division by zero.
std::optional<Decimal> SheetPositionState::percentOfLv() const {
  Decimal lv = lvQuantity();
  if (lv.isZero()) return std::nullopt;
  return roundHalfUp(exactOrCut((previousQuantity + sheetQuantity) * 100, lv, 10), 1);
}

std::vector<SheetWarning> SheetPositionState::warnings() const {
  std::vector<SheetWarning> out;
  auto warn = [&](std::string text, SheetWarningLevel level = SheetWarningLevel::warning) {
    out.push_back({std::move(text), oz, level});
  };
  // Without a position there is no quantity, unit or price to compare with, so this stays the only
  // warning.
  if (!position) {
    warn("OZ " + oz + " steht nicht im Leistungsverzeichnis.");
    return out;
  }
  const Decimal q = previousQuantity + sheetQuantity;
  const Decimal l = position->quantity;
  const std::string u = position->unit;
  // The else keeps one overrun from being reported twice: a lump sum above its quantity gets its
  // own text and skips the LV check.
  if (position->lumpSum && q > l) {
    warn("Pauschalposition: aufgemessen " + fmtQtyDe(q) + " " + u + ", vereinbart " + fmtQtyDe(l) +
         " " + u + ".");
  } else if (!position->isProvisional && l.sign() > 0 && q > l) {
    // The dereference holds because l.sign() > 0 excludes the zero quantity for which percentOfLv
    // returns nothing.
    Decimal percent = *percentOfLv();
    std::string text = "LV-Menge um " + fmtQtyDe(q - l) + " " + u + " überschritten (" +
                       fmtQtyDe(percent, 1) + " % der LV-Menge).";
    // Tests the percentage after rounding to one place: 110.04 becomes 110.0 and adds nothing,
    // 110.05 becomes 110.1 and adds the hint.
    if (percent > 110) text += " Über 110 %: Preisanpassung nach § 2 Abs. 3 VOB/B prüfen.";
    warn(text);
  }
  // Looks at this sheet's quantity alone, so a position measured only elsewhere gives no notice
  // here. Being info, it does not make hasWarnings true.
  if (position->isProvisional && !sheetQuantity.isZero())
    warn("Bedarfsposition: Anordnung des Auftraggebers zur Ausführung beilegen.",
         SheetWarningLevel::info);
  if (q < billedQuantity)
    warn("Aufmaß (" + fmtQtyDe(q) + " " + u + ") liegt unter der bereits berechneten Menge (" +
         fmtQtyDe(billedQuantity) + " " + u + ").");
  if (position->unitPrice.isZero() && !sheetQuantity.isZero()) warn("Position ohne Einheitspreis.");
  return out;
}

// Rounds each position before adding. Two positions of 0.333 at 1.25 are 0.41625 each, so 0.42 +
// 0.42 = 0.84, while rounding the sum 0.8325 would give 0.83. An OZ outside the LV has price zero
// and adds nothing.
Decimal SheetReport::netAmount() const {
  Decimal sum;
  for (const SheetPositionState& p : positions)
    sum += roundHalfUp(p.sheetQuantity * p.unitPrice(), 2);
  return sum;
}

std::vector<SheetWarning> SheetReport::warnings() const {
  std::vector<SheetWarning> out;
  for (const SheetPositionState& p : positions) {
    auto w = p.warnings();
    out.insert(out.end(), w.begin(), w.end());
  }
  return out;
}

int SheetReport::lineCount() const {
  int n = 0;
  for (const SheetPositionState& p : positions) n += static_cast<int>(p.records.size());
  return n;
}

// Builds the full warning list on each call, so callers that also need the texts should fetch
// warnings() once.
bool SheetReport::hasWarnings() const {
  auto w = warnings();
  return std::any_of(w.begin(), w.end(),
                     [](const SheetWarning& x) { return x.level == SheetWarningLevel::warning; });
}

namespace MeasurementSheets {

const SalesDoc* sheetInvoice(const MeasurementSheet& sheet,
                             const SalesDocs& documents) {
  if (!sheet.docId) return nullptr;
  auto it = std::find_if(documents.begin(), documents.end(),
                         [&](const SalesDoc& d) { return d.id == *sheet.docId; });
  return liveInvoice(sheet, it == documents.end() ? nullptr : &*it);
}

// A draft skips the search through the documents, because stateOf would not look at the invoice.
SheetState sheetState(const MeasurementSheet& sheet, const SalesDocs& documents) {
  return stateOf(sheet,
                 sheet.status == SheetStatus::draft ? nullptr : sheetInvoice(sheet, documents));
}

// Gathers every problem instead of stopping at the first, so that releaseSheet can show them in
// one message.
std::vector<std::string> releaseProblems(const Project& project, const MeasurementSheet& sheet) {
  std::vector<std::string> problems;
  std::vector<const MeasurementRecord*> records;
  for (const MeasurementRecord& m : project.measurements)
    if (m.sheetId == sheet.id) records.push_back(&m);
  if (records.empty()) problems.push_back("Das Blatt hat keine Aufmaßzeilen.");
  // seen limits a missing OZ to one message however many records use it. The && fills it only with
  // an OZ the LV lacks.
  std::unordered_set<std::string> lv, seen;
  for (const ProjectPosition& p : project.positions) lv.insert(p.oz);
  for (const MeasurementRecord* m : records)
    if (!lv.contains(m->oz) && seen.insert(m->oz).second)
      problems.push_back("OZ " + m->oz + " steht nicht im Leistungsverzeichnis.");
  for (const MeasurementRecord* m : records) {
    // Without a formula there is nothing to hold the quantity against.
    if (trimmedView(m->formula).empty()) continue;
    auto v = MeasureFormula::tryEvaluate(m->formula);
    // A formula that cannot be evaluated and one with another result are reported alike. The
    // comparison has no tolerance.
    if (!v || *v != m->quantity)
      problems.push_back("OZ " + m->oz + ": Mengenansatz „" + m->formula + "“ ergibt nicht " +
                         fmtQtyDe(m->quantity) + ".");
  }
  return problems;
}

void releaseSheet(Project& project, MeasurementSheet& sheet, const std::string& user,
                  const LocalDateTime& now) {
  if (sheet.status != SheetStatus::draft)
    throw StateError("Das Aufmaßblatt " + sheet.number + " ist bereits freigegeben.");
  std::vector<std::string> problems = releaseProblems(project, sheet);
  if (!problems.empty()) {
    std::string text;
    for (const std::string& p : problems) text += (text.empty() ? "" : "\n") + p;
    throw StateError(text);
  }
  // Counted for the history entry. It is at least one here, since releaseProblems rejects a sheet
  // without records.
  auto lines = std::count_if(project.measurements.begin(), project.measurements.end(),
                             [&](const MeasurementRecord& m) { return m.sheetId == sheet.id; });
  // Status, time and user belong together; reopenSheet resets the same three.
  sheet.status = SheetStatus::released;
  sheet.releasedAt = now;
  sheet.releasedBy = user;
  note(sheet, "freigegeben", counted(lines, "Zeile", "Zeilen"), user, now);
}

void reopenSheet(MeasurementSheet& sheet, const SalesDocs& documents,
                 const std::string& reason, const std::string& user, const LocalDateTime& now) {
  // Decides by the derived state, so a sheet whose invoice was cancelled counts as released and
  // can be reopened although its docId is still set.
  switch (sheetState(sheet, documents)) {
    case SheetState::draft:
      return;
    case SheetState::invoiced:
      throw StateError("Das Aufmaßblatt " + sheet.number +
                       " steht in einem Rechnungsentwurf. Erst den Entwurf löschen.");
    case SheetState::billed: {
      // Not null here: billed only arises when this same lookup, with the same arguments, found a
      // live invoice.
      const SalesDoc* invoice = sheetInvoice(sheet, documents);
      throw StateError("Das Aufmaßblatt " + sheet.number + " ist mit " +
                       invoice->number.value_or("einer Rechnung") +
                       " abgerechnet. Erst die Rechnung stornieren, dann lässt sich das Blatt "
                       "zurücksetzen.");
    }
    case SheetState::released:
      break;
  }
  sheet.status = SheetStatus::draft;
  sheet.releasedAt.reset();
  sheet.releasedBy.clear();
  // May still name a cancelled invoice; the link must not go along into the next release.
  sheet.docId.reset();
  note(sheet, "Freigabe zurückgenommen", reason, user, now);
}

std::vector<MeasurementSheet*> detachSheets(Project& project, const std::string& invoiceId,
                                            const std::string& detail, const std::string& user,
                                            const LocalDateTime& now) {
  std::vector<MeasurementSheet*> out;
  for (MeasurementSheet& s : project.sheets) {
    // An empty docId never equals the id, so sheets without a link are skipped as well.
    if (s.docId != invoiceId) continue;
    // Only the link goes. The status stays, so a released sheet can be billed again at once.
    s.docId.reset();
    note(s, "wieder freigegeben", detail, user, now);
    out.push_back(&s);
  }
  return out;
}

SalesDoc billSheets(const Books& books, Project& project, const ContactRecord* contact,
                    const SalesDocs& documents,
                    const std::set<std::string>& selectedSheetIds, bool isFinal,
                    const std::string& user, const LocalDateTime& now) {
  std::vector<MeasurementSheet*> selected;
  // Walks the sheets, not the ids, which gives project order. An id that matches no sheet is
  // ignored as long as another one matches.
  for (MeasurementSheet& s : project.sheets)
    if (selectedSheetIds.contains(s.id)) selected.push_back(&s);
  if (selected.empty()) throw StateError("Kein Aufmaßblatt gewählt.");
  for (const MeasurementSheet* s : selected)
    if (SheetState st = sheetState(*s, documents); st != SheetState::released)
      throw StateError("Aufmaßblatt " + s->number + " ist " + sheetStateText(st) + ".");
  // A second draft would bill the same quantities again, and finalising both
  // would charge the client twice.
  for (const SalesDoc& d : documents)
    if (d.projectId == project.id && isProgress(d) && !d.finalizedAt &&
        d.status != DocStatus::cancelled)
      throw StateError(
          "Für das Projekt gibt es bereits einen Rechnungsentwurf. Erst den Entwurf abschließen "
          "oder löschen.");

  // The invoice is cumulative, so records of sheets billed earlier stay in. Only released sheets
  // that are neither chosen nor in a live invoice must be kept out. With A billed, B chosen and C
  // released but not chosen, the set holds C and the invoice covers A and B.
  std::unordered_set<std::string> excluded;
  for (const MeasurementSheet& s : project.sheets)
    if (!selectedSheetIds.contains(s.id) && s.status == SheetStatus::released &&
        !sheetInvoice(s, documents))
      excluded.insert(s.id);
  CountingRecords counts(project);
  // The lambda refers to counts and excluded on this stack frame, so billing must not be used
  // after the function returns. Records without a sheet depend on counts alone.
  ProjectBilling billing{.include =
                             [&](const MeasurementRecord& m) {
                               return counts(m) && !(m.sheetId && excluded.contains(*m.sheetId));
                             },
                         .isFinal = isFinal};
  // Runs before any sheet is touched: a throw leaves them all unlinked, and the links below need
  // the new id.
  SalesDoc invoice = books.billProject(project, contact, documents, billing, now);

  std::string numbers;
  for (const MeasurementSheet* s : selected) numbers += (numbers.empty() ? "" : ", ") + s->number;
  invoice.internalNote = "Aufmaßblätter: " + numbers;
  // The caller must store the returned invoice together with the project. Until the document is in
  // the list, sheetInvoice finds nothing for these sheets.
  for (MeasurementSheet* s : selected) {
    s->docId = invoice.id;
    note(*s, "in Rechnung gestellt",
         isFinal ? "Schlussrechnung (Entwurf)" : "Abschlagsrechnung (Entwurf)", user, now);
  }
  return invoice;
}

std::vector<const MeasurementSheet*> billableSheets(const Project& project,
                                                    const SalesDocs& documents) {
  std::vector<const MeasurementSheet*> out;
  for (const MeasurementSheet& s : project.sheets)
    if (s.status == SheetStatus::released && !sheetInvoice(s, documents)) out.push_back(&s);
  return out;
}

std::vector<const SalesDoc*> progressInvoices(const Project& project,
                                              const SalesDocs& documents) {
  std::vector<const SalesDoc*> out;
  for (const SalesDoc& d : documents)
    if (d.projectId == project.id && isProgress(d) && isLive(d)) out.push_back(&d);
  // Finalised invoices come first, then date and number decide; a missing number compares as empty
  // text. Being stable, the sort leaves ties in document order.
  std::stable_sort(out.begin(), out.end(), [](const SalesDoc* a, const SalesDoc* b) {
    if (a->finalizedAt.has_value() != b->finalizedAt.has_value()) return a->finalizedAt.has_value();
    if (int c = LocalDateTime::compare(a->date, b->date); c != 0) return c < 0;
    return compareNatural(a->number.value_or(""), b->number.value_or("")) < 0;
  });
  return out;
}

// Counts from 1. An invoice not yet in the list gets the next number, so with two listed it is 3.
int invoiceOrdinal(const Project& project, const SalesDoc& invoice,
                   const SalesDocs& documents) {
  auto list = progressInvoices(project, documents);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]->id == invoice.id) return static_cast<int>(i) + 1;
  return static_cast<int>(list.size()) + 1;
}

std::string invoiceTitle(const Project& project, const SalesDoc& invoice,
                         const SalesDocs& documents) {
  if (invoice.type == DocType::finalInvoice) return "Schlussrechnung";
  return std::to_string(invoiceOrdinal(project, invoice, documents)) + ". Abschlagsrechnung";
}

std::vector<SheetGroup> sheetGroups(const Project& project,
                                    const SalesDocs& documents) {
  SheetGroup unbilled;
  std::vector<const SalesDoc*> invoices;
  std::unordered_map<const SalesDoc*, std::vector<const MeasurementSheet*>> byInvoice;
  for (const MeasurementSheet& s : project.sheets) {
    const SalesDoc* inv = sheetInvoice(s, documents);
    if (!inv) {
      unbilled.sheets.push_back(&s);
      continue;
    }
    // Must come before operator[], which creates the entry. That way each invoice is noted once,
    // in the order of its first sheet.
    if (!byInvoice.contains(inv)) invoices.push_back(inv);
    byInvoice[inv].push_back(&s);
  }
  std::vector<const SalesDoc*> progress = progressInvoices(project, documents);
  std::vector<const SalesDoc*> ordered;
  // The list runs from the oldest finalised invoice to the drafts, so walking it backwards puts
  // drafts on top and then the newest.
  for (auto it = progress.rbegin(); it != progress.rend(); ++it)
    if (byInvoice.contains(*it)) ordered.push_back(*it);
  // Live documents outside the progress list, such as another type, go last, so that their sheets
  // do not vanish from the groups.
  for (const SalesDoc* inv : invoices)
    if (std::find(progress.begin(), progress.end(), inv) == progress.end()) ordered.push_back(inv);

  std::vector<SheetGroup> groups{std::move(unbilled)};
  for (const SalesDoc* inv : ordered) {
    std::string title =
        isProgress(*inv) ? invoiceTitle(project, *inv, documents) : std::string(label(inv->type));
    groups.push_back({inv, title, byInvoice[inv]});
  }
  for (SheetGroup& g : groups)
    std::stable_sort(
        g.sheets.begin(), g.sheets.end(),
        [](const MeasurementSheet* a, const MeasurementSheet* b) { return a->number > b->number; });
  return groups;
}

SheetReport sheetReport(const Books& books, const Project& project, const MeasurementSheet& sheet,
                        const SalesDocs& documents) {
  auto billed = billedByOz(positionBilling(books, project, documents));
  OzGroups groups;
  std::unordered_map<std::string, Decimal> previous;
  for (const MeasurementRecord& m : project.measurements) {
    // The sheet's own records are listed whether they count or not, while other records enter the
    // previous quantity only if the project counts them.
    if (m.sheetId == sheet.id)
      groups.add(m);
    else if (project.counts(m))
      previous[m.oz] += m.quantity;
  }
  std::vector<std::size_t> indices;
  std::unordered_set<std::string> lv{};
  // Walking the positions, not the groups, yields LV order.
  for (std::size_t i = 0; i < project.positions.size(); ++i) {
    lv.insert(project.positions[i].oz);
    if (groups.index.contains(project.positions[i].oz)) indices.push_back(i);
  }
  SheetReport r{
      .sheet = &sheet,
      .state = sheetState(sheet, documents),
      .positions = positionsOf(
          project, groups, indices, [&](const std::string& oz) { return valueIn(previous, oz); },
          [&](const std::string& oz) { return valueIn(billed, oz); }, lv),
      .invoice = sheetInvoice(sheet, documents)};
  return r;
}

SheetPositionState sheetPosition(const Books& books, const Project& project,
                                 const MeasurementSheet& sheet, const std::string& oz,
                                 const SalesDocs& documents) {
  SheetReport report = sheetReport(books, project, sheet, documents);
  for (const SheetPositionState& p : report.positions)
    if (p.oz == oz) return p;
  // Reached when the sheet has no record for the OZ: the entry has no records and a sheet quantity
  // of zero, but still shows what was measured elsewhere and billed.
  SheetPositionState s{.oz = oz};
  for (const ProjectPosition& p : project.positions)
    if (p.oz == oz) {
      s.position = &p;
      break;
    }
  for (const MeasurementRecord& m : project.measurements)
    if (m.oz == oz && m.sheetId != sheet.id && project.counts(m)) s.previousQuantity += m.quantity;
  for (const PositionBilling& b : positionBilling(books, project, documents).positions)
    if (b.position->oz == oz) {
      s.billedQuantity = b.billedQuantity;
      break;
    }
  return s;
}

}  // namespace MeasurementSheets

// ---- many reports at once ----

struct SheetReports::Index {
  const Project& project;
  SalesDocs documents;
  ProjectBillingState billing;
  std::unordered_map<std::string, Decimal> billed{};
  std::unordered_map<std::string, Decimal> counting{};  // every counting record per OZ
  // Points into the project's records, so none may be added or removed while the index is in use.
  std::unordered_map<std::string, std::vector<const MeasurementRecord*>> bySheet{};
  // A list per OZ, because the LV may contain the same OZ more than once.
  std::unordered_map<std::string, std::vector<std::size_t>> positionsByOz{};
  std::unordered_set<std::string> lv{};
  std::unordered_map<std::string, const SalesDoc*> docsById{};  // of the sheets' invoices
  CountingRecords counts;
};

SheetReports::SheetReports(const Books& books, const Project& project,
                           const SalesDocs& documents)
    : index_(new Index{.project = project,
                       .documents = documents,
                       .billing = positionBilling(books, project, documents),
                       .counts = CountingRecords(project)}) {
  Index& x = *index_;
  x.billed = billedByOz(x.billing);
  for (const MeasurementRecord& m : project.measurements) {
    if (m.sheetId) x.bySheet[*m.sheetId].push_back(&m);
    // Includes the records of every sheet; report() takes out the share of the sheet it is asked
    // for.
    if (x.counts(m)) x.counting[m.oz] += m.quantity;
  }
  for (std::size_t i = 0; i < project.positions.size(); ++i) {
    x.positionsByOz[project.positions[i].oz].push_back(i);
    x.lv.insert(project.positions[i].oz);
  }
  // Only ids that a sheet uses enter the map, with null at first. The pass below fills them, and
  // the first document with an id wins, as in sheetInvoice.
  for (const MeasurementSheet& s : project.sheets)
    if (s.docId) x.docsById.try_emplace(*s.docId, nullptr);
  for (const SalesDoc& d : documents)
    if (auto it = x.docsById.find(d.id); it != x.docsById.end() && !it->second) it->second = &d;
}

// Defined here because unique_ptr needs the complete Index to delete it.
SheetReports::~SheetReports() = default;

const ProjectBillingState& SheetReports::billing() const { return index_->billing; }

SheetReport SheetReports::report(const MeasurementSheet& sheet) const {
  const Index& x = *index_;
  OzGroups groups;
  std::unordered_map<std::string, Decimal> own;  // this sheet's counting quantities
  if (auto it = x.bySheet.find(sheet.id); it != x.bySheet.end())
    for (const MeasurementRecord* m : it->second) {
      groups.add(*m);
      // Subtracts only what went into counting. With 100 counting for the OZ and 30 of that on
      // this sheet, the previous quantity is 70; if the sheet's records do not count, it stays
      // 100.
      if (x.counts(*m)) own[m->oz] += m->quantity;
    }
  std::vector<std::size_t> indices;
  for (const auto& [oz, records] : groups.groups)
    if (auto it = x.positionsByOz.find(oz); it != x.positionsByOz.end())
      indices.insert(indices.end(), it->second.begin(), it->second.end());
  // The groups follow record order; sorting the indices restores the LV order that sheetReport
  // gives.
  std::sort(indices.begin(), indices.end());
  const SalesDoc* doc = nullptr;
  if (sheet.docId)
    if (auto it = x.docsById.find(*sheet.docId); it != x.docsById.end()) doc = it->second;
  const SalesDoc* invoice = liveInvoice(sheet, doc);
  return {.sheet = &sheet,
          .state = stateOf(sheet, invoice),
          .positions = positionsOf(
              x.project, groups, indices,
              [&](const std::string& oz) { return valueIn(x.counting, oz) - valueIn(own, oz); },
              [&](const std::string& oz) { return valueIn(x.billed, oz); }, x.lv),
          .invoice = invoice};
}

}  // namespace korvane

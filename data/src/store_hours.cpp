/*
 * Turns time sheet rows into project hours and open hours into invoice drafts, and makes offers
 * for recurring inspections. Changes go to copies first; the record in memory is replaced only
 * once the write has succeeded, so a refusal or a failed write leaves it as it was. An entry's
 * docId ties it to the document that bills it: entries without one are open, and
 * createHoursInvoice sets it in the same transaction that writes the draft.
 */
#include <algorithm>
#include <set>

#include "core/src/base/de_format.h"
#include "core/src/base/text_case.h"
#include "core/src/staff/controlling.h"
#include "core/src/staff/staff_inspections.h"
#include "data/src/store.h"

namespace korvane {
namespace {

// Two entries are the same when date, hours, person and activity agree, the last two in any case.
// Note and source stay out, so a row that comes again from a second sheet is still recognised.
std::string duplicateKey(const TimeEntry& t) {
  return t.date.toIso() + "|" + t.hours.toString() + "|" + lowerText(t.person) + "|" +
         lowerText(t.activity);
}

}  // namespace

std::pair<int, int> Store::addTimeEntries(Project& project, const std::vector<TimeSheetRow>& rows,
                                          const std::string& source) {
  _require(Permission::projectsWrite);
  Project next = project;
  // Stored entries and rows already taken share one set: with A stored, the rows A, B, B give one
  // added and two skipped.
  std::set<std::string> seen;
  for (const TimeEntry& t : next.timeEntries) seen.insert(duplicateKey(t));
  int added = 0, skipped = 0;
  for (const TimeSheetRow& row : rows) {
    TimeEntry t;
    t.date = row.date;
    t.hours = row.hours;
    t.person = row.person;
    t.activity = row.activity;
    if (!row.place.empty()) t.note = "Ort: " + row.place;
    t.source = source;
    if (!seen.insert(duplicateKey(t)).second) {
      ++skipped;
      continue;
    }
    next.timeEntries.push_back(std::move(t));
    ++added;
  }
  if (added == 0) return {added, skipped};
  // Stable, so entries of one day keep their order, the stored before the new.
  std::stable_sort(next.timeEntries.begin(), next.timeEntries.end(),
                   [](const TimeEntry& a, const TimeEntry& b) { return a.date < b.date; });
  std::string action = "Stunden übernommen: " + counted(added, "Zeile", "Zeilen");
  if (!source.empty()) action += " aus " + source;
  project = saveProject(next, action);
  return {added, skipped};
}

void Store::removeTimeEntry(Project& project, const TimeEntry& entry) {
  _require(Permission::projectsWrite);
  // Blocks as long as the document can be found, whatever its status; an entry whose document is
  // gone may be removed.
  if (entry.docId && doc(entry.docId)) throw StateError("Die Stunden stehen schon in einem Beleg.");
  Project next = project;
  std::erase_if(next.timeEntries, [&](const TimeEntry& t) { return t.id == entry.id; });
  project = saveProject(
      next, "Stunden entfernt (" + entry.hours.toString() + " h am " + dateDe(entry.date) + ")");
}

SalesDoc& Store::createHoursInvoice(Project& project) {
  // Every right first, so that a refusal changes nothing.
  _require(Permission::documentsWrite);
  _require(Permission::projectsWrite);
  // A document that is gone or cancelled sets its hours free to be billed again. An entry without
  // docId is not stale but simply open.
  auto stale = [&](const std::optional<std::string>& docId) {
    if (!docId) return false;
    const SalesDoc* d = doc(docId);
    return !d || d->status == DocStatus::cancelled;
  };

  Project next = project;
  std::vector<std::size_t> openEntries;
  for (std::size_t i = 0; i < next.timeEntries.size(); ++i) {
    TimeEntry& t = next.timeEntries[i];
    if (stale(t.docId)) t.docId.reset();
    if (!t.docId) openEntries.push_back(i);
  }
  // Working times of the staff only for those who may write personnel data.
  std::vector<Employee> billedStaff;
  std::vector<std::vector<std::size_t>> billedTimes;
  // Without the right those times are left out, not refused, and stay open for a later invoice.
  if (can(Permission::personnelWrite)) {
    for (const Employee& e : employees) {
      Employee copy = e;
      std::vector<std::size_t> times;
      for (std::size_t i = 0; i < copy.times.size(); ++i) {
        WorkTime& w = copy.times[i];
        if (w.projectId != next.id) continue;
        if (stale(w.docId)) w.docId.reset();
        if (!w.docId) times.push_back(i);
      }
      // A time whose docId was reset above is open and so in times; leaving out an employee here
      // loses no reset.
      if (times.empty()) continue;
      // The two lists run in parallel: element k of billedTimes holds indexes into the times of
      // employee k.
      billedStaff.push_back(std::move(copy));
      billedTimes.push_back(std::move(times));
    }
  }
  if (openEntries.empty() && billedStaff.empty()) throw StateError("Keine offenen Stunden.");

  SalesDoc draft;
  draft.type = DocType::invoice;
  draft.projectId = next.id;
  const ContactRecord* customer = contact(next.contactId);
  if (customer) books().applyContact(draft, *customer);
  const TaxKey taxKey =
      customer && customer->defaultTaxKey ? *customer->defaultTaxKey : next.taxKey;
  draft.subject = "Regiearbeiten " + next.name;
  std::vector<TimeEntry> hours;
  for (std::size_t i : openEntries) hours.push_back(next.timeEntries[i]);
  for (std::size_t k = 0; k < billedStaff.size(); ++k)
    for (std::size_t i : billedTimes[k]) {
      const WorkTime& w = billedStaff[k].times[i];
      TimeEntry t;
      t.date = w.date;
      t.hours = w.workedHours();
      t.person = billedStaff[k].name;
      t.activity = w.activity;
      hours.push_back(std::move(t));
    }
  draft.lines = timeEntryLines(hours, next.hourlyRate.value_or(Decimal()), taxKey);

  for (std::size_t i : openEntries) next.timeEntries[i].docId = draft.id;
  for (std::size_t k = 0; k < billedStaff.size(); ++k)
    for (std::size_t i : billedTimes[k]) billedStaff[k].times[i].docId = draft.id;

  std::vector<EmployeeDigest> digests;
  SalesDoc& saved = _saveDoc(draft, "aus Projektstunden angelegt", [&](Client t) {
    // Emptied at each run, so that a repeated run still leaves one digest per employee in the
    // order of billedStaff, as the loop after the save needs.
    digests.clear();
    for (const Employee& e : billedStaff) {
      digests.push_back(_putEmployee(t, e));
      _log("employee", e.id, "Arbeitszeiten in Rechnungsentwurf übernommen", e.name, t);
    }
    _put("projects", next.id, next.toJson(), t);
    _log("project", next.id, "Stunden in Rechnungsentwurf übernommen", next.name, t);
  });
  for (std::size_t k = 0; k < billedStaff.size(); ++k) {
    Employee& e = billedStaff[k];
    _keepDigest(e.id, std::move(digests[k]));
    if (Employee* cached = employees.find(e.id)) *cached = std::move(e);
  }
  keep(projects, project, std::move(next));
  _notify();
  return saved;
}

SalesDoc& Store::createInspectionOffer(ContactRecord& contact,
                                       const std::vector<InspectionItem>& items) {
  _require(Permission::documentsWrite);
  _require(Permission::contactsWrite);
  std::vector<Article> articleList(articles.begin(), articles.end());
  SalesDoc offer = inspectionOffer(books(), contact, items, articleList);
  ContactRecord next = contact;
  // Marks by id the inspections that the offer covers; the others keep the offer they had.
  for (InspectionItem& i : next.inspections)
    if (std::any_of(items.begin(), items.end(),
                    [&](const InspectionItem& offered) { return offered.id == i.id; }))
      i.offerDocId = offer.id;
  // The parameter hides the method of the same name, hence this. Asked before the save, as a
  // contact not yet stored is written along with the offer.
  const bool isNew = this->contact(next.id) == nullptr;
  SalesDoc& saved = _saveDoc(offer, "Angebot für wiederkehrende Prüfung angelegt", [&](Client t) {
    _put("contacts", next.id, next.toJson(), t);
    _log("contact", next.id, isNew ? "angelegt" : "geändert", next.name, t);
  });
  keep(contacts, contact, std::move(next));
  _notify();
  return saved;
}

}  // namespace korvane

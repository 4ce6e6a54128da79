// The import of working times: a time sheet is read on a worker, every row
// reviewed, and the chosen rows go into the employees in one transaction.
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>
#include <map>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "data/src/receipt_text_io.h"
#include "data/src/store.h"
#include "ui/common/dialogs.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"
#include "ui/contacts/contacts.h"
#include "ui/staff/staff_ui.h"

namespace korvane::ui {
namespace {

// More than a time sheet could need; the readers' own limits lie within.
constexpr qint64 kTimeFileLimit = 50 * 1024 * 1024;

// What the worker hands back: the rows, or the message of a refusal.
struct ReadResult {
  // Emptied again when reading throws, so a failed file never passes on part of its rows.
  std::vector<ImportedTime> rows;
  // Empty means the file was read. It must be tested before rows, because no rows without an error
  // is an outcome of its own.
  std::string error;
  // Stays 0 for anything but a PDF, which keeps the note on unread pages away from other formats.
  int pages = 0;
};

// Runs on a worker thread, so it takes only a path and a name and touches neither model nor store.
// Standard exceptions end here as an error text, and the caller has one result to look at for
// every outcome.
ReadResult readTimeFile(const QString& path, const std::string& fileName) {
  ReadResult r;
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      r.error = "Datei nicht lesbar: " + file.errorString().toStdString();
      return r;
    }
    // Tested before readAll, so an oversized file is not loaded into memory. A file of exactly
    // 52,428,800 bytes still passes.
    if (file.size() > kTimeFileLimit) {
      r.error = "Datei nicht lesbar: Die Datei ist größer als 50 MB.";
      return r;
    }
    const QByteArray bytes = file.readAll();
    // Only a view: bytes has to stay alive and unchanged until the last reader below is done.
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Filled for PDFs alone and left empty otherwise. The ending is compared in lower case, so
    // ".PDF" counts as well.
    std::optional<std::string> text;
    if (lowerText(fileName).ends_with(".pdf")) {
      // The check comes before the text is extracted; a refused document returns here with its
      // reason.
      const PdfCheck check = checkPdf(view);
      if (check.refusal) {
        r.error = "Datei nicht lesbar: " + *check.refusal;
        return r;
      }
      text = pdfText(view);
      r.pages = pdfPageCount(bytes);
    }
    r.rows = StaffTimeImport::read(view, fileName, text);
  } catch (const std::exception& e) {
    r.rows.clear();
    r.error = "Datei nicht lesbar: " + std::string(e.what());
  }
  return r;
}

// Start, end and break appear only if both ends are known; otherwise the date is followed directly
// by the hours. The hours come from the same conversion that confirm stores, so the review shows
// what will be written.
std::string reviewTitle(const ImportedTime& row) {
  std::string out = dateDe(row.date) + "  ";
  if (row.start && row.end) {
    out += WorkTime::hm(*row.start) + "–" + WorkTime::hm(*row.end);
    if (row.breakMinutes >= 1) out += ", Pause " + std::to_string(row.breakMinutes);
    out += "  ";
  }
  return out + fmtQtyDe(row.toWorkTime().workedHours(), 2) + " h";
}

}  // namespace

// With 3 added and 1 skipped this reads "3 Zeilen übernommen, 1 Zeile ohne Stunden übersprungen";
// with none skipped the second half is left out.
std::string importedText(std::size_t added, std::size_t skipped) {
  std::string out = counted(added, "Zeile", "Zeilen") + " übernommen";
  if (skipped > 0) out += ", " + counted(skipped, "Zeile", "Zeilen") + " ohne Stunden übersprungen";
  return out;
}

// Matches without regard to case when either text contains the other, and only if exactly one
// employee fits. "Anna" fits both "Anna Muster" and "Hanna Muster", since "hanna" contains it, and
// so gives no one; the full "Hanna Muster" fits only one of them if the other does not occur
// within it.
std::optional<std::string> employeeFor(std::string_view text,
                                       const std::vector<const Employee*>& employees) {
  const std::string t = lowerText(trimSpace(text));
  if (t.empty()) return std::nullopt;
  const Employee* found = nullptr;
  for (const Employee* e : employees) {
    const std::string n = lowerText(e->name);
    // An empty string is contained in every text, so a nameless employee would match each row; the
    // empty search text is turned away above for the same reason.
    if (n.empty()) continue;
    if (n == t || n.find(t) != std::string::npos || t.find(n) != std::string::npos) {
      // A second hit settles it: better no assignment than hours booked on the wrong person.
      if (found) return std::nullopt;
      found = e;
    }
  }
  if (!found) return std::nullopt;
  return found->id;
}

Store* TimeImportModel::store() const { return context_ ? context_->store() : nullptr; }

void TimeImportModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
}

// The task is not awaited; progress and outcome reach the screen through signals and toasts.
void TimeImportModel::start(const QUrl& file, const QString& target) { startTask(file, target); }

// The parameters are taken by value because the coroutine goes on after its caller has returned,
// when references could be dangling.
QCoro::Task<void> TimeImportModel::startTask(QUrl file, QString target) {
  if (busy_ || file.isEmpty() || !store()) co_return;
  QPointer<TimeImportModel> self(this);
  busy_ = true;
  emit changed();
  const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
  const std::string fileName = QFileInfo(path).fileName().toStdString();
  // The future first: g++ 12 destroys temporaries of a co_await expression twice.
  QFuture<ReadResult> reading =
      QtConcurrent::run([path, fileName] { return readTimeFile(path, fileName); });
  // Control returns to the event loop here, so the model may be destroyed before the next line
  // runs. Nothing of it may be touched until self has been tested.
  ReadResult read = co_await reading;
  if (!self) co_return;  // the calling screen is gone
  // Cleared ahead of the branches below, so a refusal, an empty result and a review all leave the
  // model ready for another file.
  busy_ = false;
  emit changed();
  if (!read.error.empty()) {
    if (context_) context_->toast(qstr(read.error), true);
    co_return;
  }
  if (read.rows.empty()) {
    if (context_)
      context_->toast("Keine Arbeitszeiten erkannt (Datum mit Beginn/Ende oder Stunden).", true);
    co_return;
  }
  // Reset first, or the target of an earlier import would also claim the rows of this one.
  target_.reset();
  if (!target.isEmpty()) target_ = target.toStdString();
  review(std::move(read.rows), fileName, read.pages);
}

void TimeImportModel::review(std::vector<ImportedTime> rows, const std::string& fileName,
                             int pages) {
  Store* s = store();
  if (!s) return;
  fileName_ = fileName;
  std::vector<const Employee*> employees;
  for (const Employee& e : s->employees) employees.push_back(&e);
  // Only what the match reads of a project.
  std::vector<Project> projects;
  projects.reserve(s->projects.size());
  for (const Project& p : s->projects) {
    Project light;
    light.id = p.id;
    light.name = p.name;
    light.number = p.number;
    projects.push_back(std::move(light));
  }
  // The two lists are parallel: index i means the same row in both, and also in what rows returns.
  // They must be cleared and filled together.
  entries_.clear();
  selected_.clear();
  for (ImportedTime& row : rows) {
    // The row is moved from here on, so read entry.row and no longer row.
    ReviewEntry entry{.row = std::move(row)};
    // A given target takes all rows, whatever name they carry; only without one is the person's
    // text matched.
    entry.employeeId = target_ ? target_ : employeeFor(entry.row.person, employees);
    const std::string& text = entry.row.project.empty() ? entry.row.activity : entry.row.project;
    entry.projectId = StaffTimeImport::projectFor(text, projects);
    const Employee* e = s->employee(entry.employeeId);
    entry.exists = e && StaffTimeImport::exists(*e, entry.row);
    // Preselected are rows with a known employee that the employee does not already have, so
    // importing the same sheet again starts with those rows unticked.
    selected_.push_back(e && !entry.exists);
    // A target id the store does not know is dropped, which makes the row count as unassigned in
    // rows and setChecked.
    if (!e) entry.employeeId.reset();
    entries_.push_back(std::move(entry));
  }
  title_ = qstr(counted(entries_.size(), "Zeile", "Zeilen") + " aus " + fileName +
                (pages > 6 ? ", nur die ersten 6 Seiten gelesen" : ""));
  emit changed();
  emit reviewReady();
}

// Put together on each call, with the names read from the store as it is now. The row's own text
// for person or project is shown when no record fits, so the user can see what the sheet said.
QVariantList TimeImportModel::rows() const {
  QVariantList out;
  Store* s = store();
  if (!s) return out;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const ReviewEntry& e = entries_[i];
    std::vector<std::string> parts;
    if (const Employee* who = s->employee(e.employeeId))
      parts.push_back(who->name);
    else if (!trimSpace(e.row.person).empty())
      parts.push_back(e.row.person + ": nicht zugeordnet");
    else
      parts.push_back("Mitarbeiter unbekannt");
    if (const Project* p = s->project(e.projectId))
      parts.push_back(p->name);
    else if (!e.row.project.empty())
      parts.push_back(e.row.project + " (kein passendes Projekt)");
    if (!e.row.activity.empty()) parts.push_back(e.row.activity);
    if (e.exists) parts.push_back("schon vorhanden");
    std::string subtitle;
    for (const std::string& p : parts) subtitle += (subtitle.empty() ? "" : " · ") + p;
    out << QVariantMap{{"checked", static_cast<bool>(selected_[i])},
                       {"enabled", e.employeeId.has_value()},
                       {"title", qstr(reviewTitle(e.row))},
                       {"subtitle", qstr(subtitle)}};
  }
  return out;
}

int TimeImportModel::selectedCount() const {
  return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

// Clearing a tick is always possible for a valid index; setting one needs an employee.
void TimeImportModel::setChecked(int index, bool on) {
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return;
  const auto i = static_cast<std::size_t>(index);
  if (on && !entries_[i].employeeId) return;  // nobody to take it
  selected_[i] = on;
  emit changed();
}

bool TimeImportModel::confirm() {
  Store* s = store();
  if (!s || selectedCount() == 0) return false;
  // One working copy per employee, found again through at. It maps the id to an index rather than
  // a pointer, because touched may reallocate as it grows. Rows for A, B and A give two copies,
  // the first with both new times.
  std::vector<Employee> touched;
  std::map<std::string, std::size_t> at;
  std::size_t added = 0, skipped = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!selected_[i]) continue;
    const ReviewEntry& entry = entries_[i];
    const Employee* e = s->employee(entry.employeeId);
    if (!e) continue;
    WorkTime w = entry.row.toWorkTime(entry.projectId);
    // Rows that come to no hours are counted but not stored, and the closing message names their
    // number.
    if (w.workedHours() <= 0) {
      ++skipped;
      continue;
    }
    auto [it, fresh] = at.emplace(e->id, touched.size());
    if (fresh) touched.push_back(*e);
    touched[it->second].times.push_back(std::move(w));
    ++added;
  }
  // A refusal or a failed write stores none of the rows.
  const bool stored = runImport(context_, [&] {
    // A single call for all employees, so the rows stand or fall together.
    s->saveEmployees(touched, "Arbeitszeiten importiert aus " + fileName_);
    return importedText(added, skipped);
  });
  // The entries stay as they are, so the user can correct the choice and try again.
  if (!stored) return false;
  entries_.clear();
  selected_.clear();
  emit changed();
  emit finished();
  return true;
}

// Ends with the same signals as a successful confirm but writes nothing.
void TimeImportModel::cancel() {
  entries_.clear();
  selected_.clear();
  emit changed();
  emit finished();
}

}  // namespace korvane::ui

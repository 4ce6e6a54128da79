/*
 * Turns the store's audit log, locked journal, period lock and automatic lock day into QML models,
 * and builds the procedure documentation and the tax-audit archive as bytes that are offered
 * through `saveRequested`. The models reach the store through a StoreContext; the journal status
 * and the period lock section also rebuild their cached texts when it signals `changed`. Parsing
 * the audit records and packing the archive run on a QtConcurrent worker, from data taken on the
 * window's thread beforehand. The coroutines that wait for slow work hold QPointers and check them
 * afterwards, because a page can close in the meantime. `installBooksHooks` makes the pages and
 * tools reachable from other screens.
 */
#include "ui/books/gobd_ui.h"

#include "ui/books/controlling_ledger_ui.h"
#include "ui/books/controlling_ui_inspections.h"
#include "ui/books/dunning_ui.h"
#include "ui/books/recurring.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSysInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "api/src/local_api.h"
#include "core/src/base/csv_text.h"
#include "core/src/base/de_format.h"
#include "core/src/base/text_case.h"
#include "core/src/datev/gobd.h"
#include "core/src/files/zip_writer.h"
#include "core/src/ledger/period_lock.h"
#include "core/src/sales/books.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "ui/books/assets_ui.h"
#include "ui/common/controls.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"
#include "ui/shell/shell.h"
#include "ui/startup/startup.h"

namespace korvane::ui {
namespace {

// Pairs the entity key of an audit entry with the German label shown for it.
struct Area {
  const char* key;
  const char* label;
};
// The order is that of the drop-down. The first row has the empty key, which AuditFilter takes as
// no restriction on the area.
constexpr std::array<Area, 11> kAreas{{{"", "alle Bereiche"},
                                       {"document", "Belege"},
                                       {"expense", "Ausgaben"},
                                       {"contact", "Kontakte"},
                                       {"article", "Artikel"},
                                       {"project", "Projekte"},
                                       {"company", "Einstellungen"},
                                       {"bank", "Bank"},
                                       {"cash", "Kasse"},
                                       {"journal", "Journal"},
                                       {"sync", "Anmeldung/Sync"}}};

// Pads with one zero for times and file names: 7 gives "07", 12 stays "12". Meant for values from
// 0 up.
std::string twoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// A refusal carries its message for the user; anything else goes to the log.
template <class F>
std::optional<std::string> refusalOf(F&& f) {
  // An empty result means that f ran to its end. Exceptions other than these two types pass
  // through to the caller.
  try {
    f();
  } catch (const StateError& e) {
    return std::string(e.what());
  } catch (const FormatError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace

// ---- pure parts ----

std::string areaLabel(std::string_view key) {
  // The empty key is kept out of the match, so an entry without an entity gets an empty label and
  // not "alle Bereiche".
  for (const Area& a : kAreas)
    if (key == a.key && !key.empty()) return a.label;
  return std::string(key);
}

// Must lower the text with the same function as the search term in refilter(), or the plain
// substring search would miss matches. The area and the time are not searched.
std::string auditHaystack(const AuditEntry& e) {
  return lowerText(e.action + " " + e.detail + " " + e.entityId + " " + e.user);
}

// Both days are inclusive and either may be missing. With `to` at 31.03. the limit is the start of
// 01.04., so an entry of 31.03. at 23:59 passes and one of 01.04. at 00:00 does not. `lowerSearch`
// must already be in lower case.
bool AuditFilter::passes(const AuditEntry& e, const std::string& haystack,
                         const std::string& lowerSearch) const {
  if (!area.empty() && e.entity != area) return false;
  if (from && e.at < LocalDateTime(*from)) return false;
  // The whole of the last day, to its last instant.
  if (to && !(e.at < LocalDateTime(to->addDays(1)))) return false;
  return lowerSearch.empty() || haystack.find(lowerSearch) != std::string::npos;
}

// Takes pointers so that a filtered selection needs no copies of the entries; they have to stay
// valid for the length of the call.
std::string auditCsv(std::span<const AuditEntry* const> entries) {
  CsvLines csv;
  for (const char* h : {"Zeitpunkt", "Bereich", "ID", "Aktion", "Detail", "Benutzer"}) csv.cell(h);
  csv.end();
  for (const AuditEntry* e : entries)
    csv.text(e->at.toIso())
        .text(e->entity)
        .text(e->entityId)
        .text(e->action)
        .text(e->detail)
        .text(e->user)
        .end();
  return csv.str();
}

// A batch's `to` is its last day, while the period's `to` is the first day after it, hence the two
// different comparisons. For 01.01.2024 to 01.01.2025, a batch ending on 31.12.2023 and one
// starting on 01.01.2025 are left out, and one ending on 01.01.2024 is taken. Batches are kept
// whole, never cut to the period, because the checksum belongs to the whole batch.
std::vector<JournalBatch> batchesTouching(const std::vector<JournalBatch>& batches,
                                          const Date& from, const Date& to) {
  std::vector<JournalBatch> out;
  for (const JournalBatch& b : batches)
    if (!(b.to < from) && b.from < to) out.push_back(b);
  return out;
}

std::vector<std::string> readMeLines(const std::string& label, bool withJournal) {
  std::vector<std::string> lines{
      "Datenexport für die Außenprüfung (§ 147 Abs. 6 AO), Zeitraum " + label +
          ", erstellt mit Korvane.",
      "Beschreibung der Tabellen in index.xml (Beschreibungsstandard GDPdU).",
      "Die DTD gdpdu-01-09-2004.dtd ist beim Bundeszentralamt für Steuern erhältlich und vor "
      "Weitergabe beizulegen.",
      "Belegbilder (PDF) und E-Rechnungen liegen im ZIP-Export „Alle Belege“ unter Auswertungen."};
  if (withJournal)
    lines.emplace_back(
        "Journal.csv: festgeschriebene Buchungen mit fortlaufender Buchungsnummer und Prüfsumme je "
        "Stapel (ganze Stapel, die den Zeitraum berühren).");
  return lines;
}

// A fiscal year label such as "2024/25" contains a slash, which would act as a path separator in a
// file name; it becomes "2024-25".
QString taxAuditFileName(const std::string& label) {
  std::string stem = "Betriebspruefung_" + label;
  std::replace(stem.begin(), stem.end(), '/', '-');
  return fileName(stem, ".zip");
}

// The host is named only when SMTP is set up; otherwise the text is just "Outlook-Entwurf,
// .eml-Datei".
std::string mailChannels(const std::string& smtpHost, bool smtpConfigured) {
  std::string out = smtpConfigured ? "SMTP über " + smtpHost + ", " : std::string();
  return out + "Outlook-Entwurf, .eml-Datei";
}

// Consumes its input: the records are parsed, the documents move into a Books object, GdpduExport
// writes the tables as text, and each text is encoded and added to the archive. It touches nothing
// but `in`, which is what allows it to run on a worker.
std::string taxAuditZip(TaxAuditInput in) {
  std::vector<AuditEntry> audit;
  audit.reserve(in.audit.size());
  for (const auto& snap : in.audit) audit.push_back(AuditEntry::fromJson(*snap.valuePtr()));
  // The parsed entries replace the snapshots, so these are released before the tables are built.
  in.audit.clear();
  // `in.documents` is moved from after this line; the export below therefore reads
  // books.documents().
  Books books(in.company, std::move(in.documents));
  // An empty string stands for "no journal" from here on: it decides about the file in the archive
  // and about the fifth line of the read-me.
  const std::string journal = in.batches.empty() ? std::string() : journalCsv(in.batches);
  GdpduExport x(books);
  GdpduFiles files = x.build(audit, in.bank, in.cash, in.contacts, books.documents(), in.expenses,
                             LocalDateTime(in.from), LocalDateTime(in.to), journal, in.created);
  ZipWriter zip;
  if (!journal.empty()) zip.add("Journal.csv", std::string_view(encodeAnsi(journal)), in.created);
  for (const auto& [name, text] : files) {
    if (name == "Journal.csv") continue;  // already first
    // The length test comes first because size() - 4 would wrap around for a shorter name and make
    // compare throw. For "index.xml" the comparison starts at position 5 and finds ".xml". The XML
    // files are written in Latin-1, the others in the ANSI encoding.
    const bool xml = name.size() >= 4 && name.compare(name.size() - 4, 4, ".xml") == 0;
    zip.add(name, std::string_view(xml ? encodeLatin1(text) : encodeAnsi(text)), in.created);
  }
  std::string readMe;
  // The line break goes in front of each line but the first, so the text does not end in one.
  for (const std::string& line : readMeLines(in.label, !journal.empty()))
    readMe += (readMe.empty() ? "" : "\r\n") + line;
  zip.add("LIESMICH.txt", std::string_view(encodeAnsi(readMe)), in.created);
  const ZipWriter::Bytes bytes = zip.build();
  return std::string(bytes.begin(), bytes.end());
}

// ---- the audit log page ----

void AuditLogPageModel::componentComplete() {
  // After the first frame: the page shows its progress indicator meanwhile.
  QTimer::singleShot(0, this, &AuditLogPageModel::load);
}

// Does not load by itself: load() is queued once the component is complete and reads whichever
// context is set by then.
void AuditLogPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
}

void AuditLogPageModel::load() {
  // One load per model. The flag is set only after a store has been found, so a call that comes
  // too early leaves a later one free to load.
  if (started_) return;
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  started_ = true;
  std::vector<mervask::MervaskRecordSnapshot> snapshots;
  try {
    // Only the snapshots are fetched on the window's thread; turning them into entries is the slow
    // part and is left to the worker.
    snapshots = s->auditSnapshots();
  } catch (const std::exception& e) {
    error_ = qstr("Änderungsprotokoll nicht lesbar: " + std::string(e.what()));
    emit loadedChanged();
    return;
  }
  // Read and indexed on a worker; the records themselves never change.
  struct Loaded {
    // entries[i] and haystacks[i] belong together. A non-empty `error` means that both are to be
    // ignored.
    std::vector<AuditEntry> entries;
    std::vector<std::string> haystacks;
    std::string error;
  };
  QFuture<Loaded> future = QtConcurrent::run([snapshots = std::move(snapshots)] {
    Loaded out;
    // A record that cannot be parsed ends the load with a message. The exception is turned into
    // text on the worker, so the coroutine receives a plain value in either case.
    try {
      out.entries.reserve(snapshots.size());
      out.haystacks.reserve(snapshots.size());
      for (const auto& snap : snapshots) {
        out.entries.push_back(AuditEntry::fromJson(*snap.valuePtr()));
        out.haystacks.push_back(auditHaystack(out.entries.back()));
      }
    } catch (const std::exception& e) {
      out.error = e.what();
    }
    return out;
  });
  // The lambda captures nothing on purpose. Its parameters are kept in the coroutine's frame,
  // whereas captures would live in the temporary lambda object, which is gone at the end of this
  // statement while the coroutine still waits.
  [](QPointer<AuditLogPageModel> self, QFuture<Loaded> running) -> QCoro::Task<> {
    Loaded loaded = co_await running;
    // The page may have been closed while the worker ran; its result is then dropped.
    if (!self) co_return;
    if (!loaded.error.empty()) {
      self->error_ = qstr("Änderungsprotokoll nicht lesbar: " + loaded.error);
      emit self->loadedChanged();
      co_return;
    }
    self->take(std::move(loaded.entries), std::move(loaded.haystacks));
  }(QPointer<AuditLogPageModel>(this), std::move(future));
}

// Sets `started_` as well, so a load still queued by componentComplete() does not replace entries
// handed in directly.
void AuditLogPageModel::take(std::vector<AuditEntry> entries, std::vector<std::string> haystacks) {
  started_ = true;
  entries_ = std::move(entries);
  haystacks_ = std::move(haystacks);
  // refilter() uses one index for both vectors, so they must have equal length. A caller may pass
  // no haystacks and have them built here.
  if (haystacks_.size() != entries_.size()) {
    haystacks_.clear();
    for (const AuditEntry& e : entries_) haystacks_.push_back(auditHaystack(e));
  }
  loaded_ = true;
  error_.clear();
  emit loadedChanged();
  refilter();
}

// Counts the rows that pass the filter, not all the loaded entries.
QString AuditLogPageModel::title() const {
  return QString("Änderungsprotokoll (%1)").arg(shown_.size());
}

void AuditLogPageModel::setArea(const QString& area) {
  if (ss(area) == filter_.area) return;
  filter_.area = ss(area);
  emit filterChanged();
  refilter();
}

QDate AuditLogPageModel::from() const { return filter_.from ? toQDate(*filter_.from) : QDate(); }
QDate AuditLogPageModel::to() const { return filter_.to ? toQDate(*filter_.to) : QDate(); }

void AuditLogPageModel::setFrom(const QDate& date) {
  filter_.from = fromQDate(date);
  emit filterChanged();
  refilter();
}

// The null QDate stands for "no bound", the same value that from() returns when none is set.
void AuditLogPageModel::clearFrom() { setFrom(QDate()); }

void AuditLogPageModel::setTo(const QDate& date) {
  filter_.to = fromQDate(date);
  emit filterChanged();
  refilter();
}

void AuditLogPageModel::clearTo() { setTo(QDate()); }

void AuditLogPageModel::setSearch(const QString& text) {
  if (ss(text) == filter_.search) return;
  filter_.search = ss(text);
  emit filterChanged();
  refilter();
}

QVariantList AuditLogPageModel::areas() const {
  QVariantList out;
  for (const Area& a : kAreas) out << QVariantMap{{"value", a.key}, {"label", a.label}};
  return out;
}

// Rebuilds `shown_`, the indexes of the passing entries in their loaded order. The change sits
// between begin() and finish() because size() and row() read `shown_`. The search term is lowered
// once for the whole pass.
void AuditLogPageModel::refilter() {
  begin();
  shown_.clear();
  const std::string lower = lowerText(filter_.search);
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (filter_.passes(entries_[i], haystacks_[i], lower)) shown_.push_back(i);
  finish();
}

// `i` counts visible rows and must be below size(). With `shown_` = {2, 5}, row 1 shows
// entries_[5].
BookRow AuditLogPageModel::row(int i) const {
  const AuditEntry& e = entries_[shown_[static_cast<std::size_t>(i)]];
  BookRow r;
  r.leading = qstr(dateDe(e.at) + " " + twoDigits(e.at.hour()) + ":" + twoDigits(e.at.minute()));
  r.title = qstr(areaLabel(e.entity) + ": " + e.action);
  std::string subtitle = e.detail;
  // The dot separates only when there is a detail: "neu" by user "admin" gives "neu · von admin",
  // without a detail it is "von admin".
  if (!e.user.empty()) subtitle += (subtitle.empty() ? "" : " · ") + std::string("von ") + e.user;
  r.subtitle = qstr(subtitle);
  return r;
}

// Exports what the filter shows at the moment, in the same order. The pointers into `entries_` are
// used only within this call.
QByteArray AuditLogPageModel::csvBytes() const {
  std::vector<const AuditEntry*> rows;
  rows.reserve(shown_.size());
  for (std::size_t i : shown_) rows.push_back(&entries_[i]);
  return ansiBytes(auditCsv(rows));
}

// ---- the journal status ----

void JournalStatusModel::componentComplete() {
  complete_ = true;
  rebuild();
}

void JournalStatusModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  // Without this the former context would go on triggering rebuilds of a model that no longer
  // shows it.
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) connect(context_, &StoreContext::changed, this, &JournalStatusModel::rebuild);
  emit storeContextChanged();
  rebuild();
}

void JournalStatusModel::rebuild() {
  // QML sets the properties one by one before componentComplete(); until then a rebuild would work
  // on a half-set model.
  if (!complete_) return;
  // The cached values are cleared first, so a model that loses its store ends up empty and does
  // not keep the texts of the former one.
  text_.clear();
  catchUp_.clear();
  problems_.clear();
  hasBatches_ = false;
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) {
    emit changed();
    return;
  }
  const JournalCheck& check = s->journalCheck();
  for (const std::string& p : check.problems) problems_ << qstr(p);
  hasBatches_ = !check.batches.empty();
  // The end of the last batch counts as the day up to which the journal reaches, which relies on
  // the batches being in date order.
  const std::optional<Date> until =
      hasBatches_ ? std::optional<Date>(check.batches.back().to) : std::nullopt;
  if (hasBatches_) {
    // The statement that checksums and numbering were checked is added only when the check found
    // no problem.
    text_ = qstr("Journal: " + counted(check.entries(), "Buchung", "Buchungen") + " in " +
                 counted(check.batches.size(), "Stapel", "Stapeln") + " bis " + dateDe(*until) +
                 (problems_.isEmpty() ? ", Prüfsummen und Nummernfolge geprüft." : "."));
  } else {
    text_ = "Journal: noch keine Buchungen festgeschrieben.";
  }
  const auto& lock = s->company().lockedUntil;
  // Offers the catch-up when the lock reaches further than the journal and the user may write
  // finances. With a lock up to 31.03. and a last batch up to 28.02. the label names 31.03.; with
  // both on 31.03. it stays empty. Without a batch, a lock of whatever date is enough.
  if (lock && (!until || *until < lock->date()) && s->can(Permission::financeWrite))
    catchUp_ = qstr("Journal bis " + dateDe(*lock) + " nachtragen");
  emit changed();
}

void JournalStatusModel::catchUp() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  std::optional<JournalBatch> batch;
  // Two conditions for the message: the store call went through, and it returned a batch. An empty
  // optional means that no batch came back to report. The texts are not rebuilt here; that follows
  // from the context's `changed` signal.
  if (storeCall(context_, [&] { batch = s->ensureJournal(); }) && batch)
    context_->toast(
        qstr(counted(batch->entries.size(), "Buchung", "Buchungen") + " ins Journal geschrieben."));
}

// Exports all batches, unlike the tax-audit archive, which takes those of its period.
QByteArray JournalStatusModel::csvBytes() const {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return {};
  return ansiBytes(journalCsv(s->journalCheck().batches));
}

QString JournalStatusModel::csvName() const {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s || s->journalCheck().batches.empty()) return {};
  return fileName("Journal_bis_" + dateDe(s->journalCheck().batches.back().to), ".csv");
}

// ---- the period lock section ----

void PeriodLockSectionModel::componentComplete() {
  complete_ = true;
  rebuild();
}

void PeriodLockSectionModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) connect(context_, &StoreContext::changed, this, &PeriodLockSectionModel::rebuild);
  emit storeContextChanged();
  rebuild();
}

// Caches the locked day, which canLock() and the end of lockNow() compare against. `changed` goes
// out even if the day is the same, since `canLock`, `busy` and the label depend on it too.
void PeriodLockSectionModel::rebuild() {
  if (!complete_) return;
  Store* s = context_ ? context_->store() : nullptr;
  locked_.reset();
  if (s && s->company().lockedUntil) locked_ = s->company().lockedUntil->date();
  lockText_ = locked_ ? qstr("Festgeschrieben bis einschließlich " + dateDe(*locked_) + ".")
                      : QString("Noch kein Zeitraum festgeschrieben.");
  emit changed();
}

void PeriodLockSectionModel::setSettingsModel(SettingsModel* settings) {
  if (settings == settings_) return;
  if (settings_) disconnect(settings_, nullptr, this, nullptr);
  settings_ = settings;
  if (settings_)
    connect(settings_, &SettingsModel::changed, this, &PeriodLockSectionModel::changed);
  emit changed();
}

// Gives 0, the value of the choice "aus", both without a settings page and without a day set.
int PeriodLockSectionModel::hostedAutoLockDay() const {
  if (!settings_ || !settings_->copy().autoLockDay) return 0;
  return static_cast<int>(*settings_->copy().autoLockDay);
}

void PeriodLockSectionModel::chooseAutoLockDay(int day) {
  if (!settings_) return;
  // Changes the working copy and not the store. The days 1, 11 and 15 are taken over; any other
  // value, including 0 for "aus", removes the setting.
  settings_->edit([day](CompanySettings& c) {
    if (day == 1 || day == 11 || day == 15)
      c.autoLockDay = day;
    else
      c.autoLockDay.reset();
  });
}

// Uses the context's clock, and the system's only when no context is set. On 15.03.2025 the result
// is 28.02.2025.
Date PeriodLockSectionModel::candidate() const {
  return endOfPreviousMonth((context_ ? context_->now() : LocalDateTime::now()).date());
}

QString PeriodLockSectionModel::lockLabel() const {
  return qstr("Bis " + dateDe(candidate()) + " festschreiben");
}

// The comparison is strict: once the period is locked up to the candidate or beyond, there is
// nothing left to lock until the next month begins.
bool PeriodLockSectionModel::canLock() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s && !busy_ && (!locked_ || *locked_ < candidate());
}

// The values must be ones that chooseAutoLockDay() accepts; another number would be treated there
// as "aus".
QVariantList PeriodLockSectionModel::autoLockChoices() const {
  return {QVariantMap{{"value", 0}, {"label", "aus"}},
          QVariantMap{{"value", 11}, {"label", "ab dem 11. (nach UStVA zum 10.)"}},
          QVariantMap{{"value", 15}, {"label", "ab dem 15."}},
          QVariantMap{{"value", 1}, {"label", "ab dem 1. des Folgemonats"}}};
}

void PeriodLockSectionModel::lock() {
  if (!canLock()) return;
  // The day is fixed before the question and captured by the callback. If the month turns while
  // the question is open, the day that was shown is still the one that gets locked.
  const Date day = candidate();
  const QVariantMap question{
      {"title", "Zeitraum festschreiben?"},
      {"message", qstr("Alles bis einschließlich " + dateDe(day) +
                       " wird festgeschrieben. Das lässt sich nicht zurücknehmen.")},
      {"ok", "Festschreiben"},
      {"danger", true}};
  const Question q = asker_.ask("confirm", question, [this, day](bool yes, const QVariantMap&) {
    if (yes) lockNow(day);
  });
  emit ask(q.id, q.kind, q.content);
}

void PeriodLockSectionModel::answer(int id, bool confirmed) {
  // The id ties the answer to its question; if the asker has no callback for it, the answer is
  // dropped.
  if (Asker::Resume resume = asker_.take(id)) resume(confirmed, {});
}

// Locks up to `day` and waits for the store's result. lock() does not wait for the task, so errors
// are dealt with in here: refusals become a message, anything unexpected goes to the log.
QCoro::Task<> PeriodLockSectionModel::lockNow(Date day) {
  QPointer<PeriodLockSectionModel> self(this);
  QPointer<StoreContext> context = context_;
  Store* s = context ? context->store() : nullptr;
  if (!s) co_return;
  // Set before the wait, so canLock() is false and a second lock cannot start while this one runs.
  busy_ = true;
  emit changed();
  std::optional<std::string> refusal;
  try {
    co_await s->lockUntilSynced(LocalDateTime(day));
  } catch (const StateError& e) {
    refusal = e.what();
  } catch (const FormatError& e) {
    refusal = e.what();
  } catch (const std::exception& e) {
    reportUnexpected(e);
  }
  // The model may be gone after the wait; no member may be touched before this test. The context
  // is tested separately below, because `busy_` has to be cleared even when only the context has
  // gone.
  if (!self) co_return;
  busy_ = false;
  // Reads the lock back from the store. The success message below depends on that value and not on
  // the lack of a refusal, so nothing is announced after an unexpected error that left the lock
  // where it was.
  rebuild();
  if (!context) co_return;
  if (refusal)
    context->toast(qstr(*refusal), true);
  else if (locked_ && *locked_ == day)
    context->toast(qstr("Festgeschrieben bis " + dateDe(day)));
}

// ---- the interim page's automatic lock day ----

void AutoLockSetting::componentComplete() {
  complete_ = true;
  day_ = stored();
  emit changed();
}

void AutoLockSetting::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
  if (complete_) {
    // A new context brings its own stored day; a choice not yet saved is dropped.
    day_ = stored();
    emit changed();
  }
}

int AutoLockSetting::stored() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s && s->company().autoLockDay ? static_cast<int>(*s->company().autoLockDay) : 0;
}

void AutoLockSetting::setDay(int day) {
  // Values outside the offered days count as 0, "aus", before the comparison, so setting 12 while
  // 0 is chosen signals nothing.
  if (day != 1 && day != 11 && day != 15) day = 0;
  if (day == day_) return;
  day_ = day;
  emit changed();
}

// Compares with the store's present value and not with a remembered one, so a choice set back by
// hand counts as unchanged again.
bool AutoLockSetting::dirty() const { return day_ != stored(); }

bool AutoLockSetting::canSave() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s && dirty() && s->can(Permission::settingsWrite);
}

bool AutoLockSetting::save() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return false;
  // saveCompany() takes no argument, so the new day has to be in the store's settings before the
  // call. The old value is kept to put it back if saving fails; `day_` keeps the choice, which
  // then still counts as changed.
  const auto before = s->company().autoLockDay;
  if (day_ == 0)
    s->company().autoLockDay.reset();
  else
    s->company().autoLockDay = day_;
  const bool saved = storeCall(context_, [&] { s->saveCompany(); });
  if (!saved) s->company().autoLockDay = before;
  emit changed();
  return saved;
}

// ---- procedure documentation and tax-audit export ----

void GobdToolsModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
}

void GobdToolsModel::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  emit busyChanged();
}

// Needs a context with a store, which procedureDoc() tests before it calls. The anchor may be
// null; the local API then counts as not running.
ProcedureFacts GobdToolsModel::facts(QQuickItem* anchor) const {
  Store& s = *context_->store();
  ProcedureFacts f;
  f.os = ss(QSysInfo::prettyProductName());
  // A location that cannot be found out must not prevent the document, so the error is swallowed
  // and "unbekannt" is written.
  try {
    f.dbLocation = databaseLocation();
  } catch (const std::exception&) {
  }
  if (f.dbLocation.empty()) f.dbLocation = "unbekannt";
  f.mailModes = mailChannels(s.ui.smtpHost, s.ui.smtpConfigured());
  if (s.session) f.serverUrl = s.session->serverUrl;
  Startup* startup = anchor && anchor->window() ? startupOf(anchor->window()) : nullptr;
  // The setting alone is not enough: the API has to be enabled and actually running at this
  // moment.
  f.localApi = s.ui.apiEnabled && startup && startup->localApi() && startup->localApi()->running();
  for (const SalesDoc& d : s.books().documents()) {
    // Drafts are not counted. Taken-over documents are a part of the count: 10 documents, of which
    // 8 are finalized and 2 of those taken over, give 8 and 2. The earliest date is found by
    // comparison, so the order of the documents does not matter.
    if (!d.finalizedAt) continue;
    ++f.documentCount;
    if (d.isTakenOver()) ++f.takenOverCount;
    if (!f.firstDocumentDate || d.date < *f.firstDocumentDate) f.firstDocumentDate = d.date;
  }
  f.expenseCount = static_cast<std::int64_t>(s.expenses.size());
  f.created = context_->now();
  return f;
}

void GobdToolsModel::procedureDoc(QQuickItem* anchor) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  std::string html;
  // `html` is filled inside the callback; on a refusal the user gets the message and no file is
  // offered.
  if (auto refusal = refusalOf([&] { html = ProcedureDoc::build(s->company(), facts(anchor)); })) {
    context_->toast(qstr(*refusal), true);
    return;
  }
  const Date today = context_->now().date();
  // Year, month and day with leading zeros, so the names sort by date: 5 March 2025 ends in
  // "2025-03-05".
  const std::string name = "Verfahrensdokumentation_" + std::to_string(today.year) + "-" +
                           twoDigits(today.month) + "-" + twoDigits(today.day);
  emit saveRequested("procedure", fileName(name, ".html"), QByteArray::fromStdString(html));
}

void GobdToolsModel::saveFinished(const QString& kind, bool saved) {
  // Only a file that was written has been made.
  if (kind == "procedure" && saved && context_)
    context_->toast(
        "Verfahrensdokumentation erstellt. Gelb markierte Stellen ergänzen, dann freigeben.");
}

// `to` is the first day after the period. Without two valid dates, or while an export runs, the
// call does nothing.
void GobdToolsModel::taxAudit(const QDate& from, const QDate& to, const QString& label) {
  auto f = fromQDate(from);
  auto t = fromQDate(to);
  if (!f || !t || busy_) return;
  exportNow(*f, *t, ss(label));
}

void GobdToolsModel::taxAuditYear(int year) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  // The end is exclusive. With a fiscal year starting in month 7, the year 2024 runs from
  // 01.07.2024 up to but not including 01.07.2025 and is labelled "2024".
  const Date from{year, static_cast<int>(s->company().fiscalYearStartMonth), 1};
  exportNow(from, from.addMonths(12), std::to_string(year));
}

// Three stages: copy the data on the window's thread, build the archive on a worker, then offer it
// through `saveRequested`. `self`, `context` and `s` are locals because members may no longer be
// read once the model has gone.
QCoro::Task<> GobdToolsModel::exportNow(Date from, Date to, std::string label) {
  QPointer<GobdToolsModel> self(this);
  QPointer<StoreContext> context = context_;
  Store* s = context ? context->store() : nullptr;
  if (!s || busy_) co_return;
  setBusy(true);
  // Copied in slices, each short enough that the window keeps answering. A
  // change of the repository meanwhile starts the copy again; the last round
  // takes the records as they come.
  bool moved = false;
  // Ends the connection on each way out of the coroutine. The slot writes to the local `moved`,
  // which must not outlive the frame; `moved` is declared first and so is destroyed after the
  // watch.
  struct Watch {
    QMetaObject::Connection c;
    ~Watch() { QObject::disconnect(c); }
  } watch{connect(context, &StoreContext::changed, this, [&moved] { moved = true; })};
  TaxAuditInput in;
  for (int round = 0; round < 3; ++round) {
    // Rounds 0 and 1 give up as soon as the repository changes, round 2 does not. Steady changes
    // can therefore delay the export but not hold it up forever.
    const bool strict = round < 2;
    moved = false;
    in = TaxAuditInput{.company = s->company(),
                       .audit = s->auditSnapshots(),
                       .batches = batchesTouching(s->journalCheck().batches, from, to),
                       .from = from,
                       .to = to,
                       .label = label,
                       .created = context->now()};
    // One timer for all five lists: 6 ms of documents and then 5 ms of contacts together use up a
    // slice.
    QElapsedTimer slice;
    slice.start();
    bool gone = false;
    auto copyAll = [&](const auto& list, auto& out) -> QCoro::Task<bool> {
      out.reserve(list.size());
      // Index and size are read afresh at each step, because in the last round the list can change
      // during a pause.
      for (std::size_t i = 0; i < list.size(); ++i) {
        out.push_back(list[i]);
        if (slice.elapsed() <= 10) continue;
        // Waiting for 0 ms hands control to the event loop, so the window can handle input and
        // paint before the copy goes on.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // Other code on this thread runs only during the pause, so this is the place to look for a
        // closed page, a different store or a change of the data.
        gone = !self || !context || context->store() != s;
        if (gone || (strict && moved)) co_return false;
        slice.restart();
      }
      co_return true;
    };
    // The && chain stops at the first list that was not copied to its end, which leaves the rest
    // of the round out.
    const bool whole =
        co_await copyAll(s->books().documents(), in.documents) &&
        co_await copyAll(s->contacts, in.contacts) && co_await copyAll(s->expenses, in.expenses) &&
        co_await copyAll(s->bankTx, in.bank) && co_await copyAll(s->cashBooks, in.cash);
    if (gone) co_return;
    if (whole) break;
  }
  struct Made {
    QByteArray zip;       // made on the worker: no copy of it on the window's thread
    std::string refusal;  // a state or format error
    std::string failure;  // anything else
  };
  // `mutable` allows the captured input to be moved on into taxAuditZip(), which saves a second
  // copy of all lists.
  QFuture<Made> running = QtConcurrent::run([in = std::move(in)]() mutable {
    Made out;
    try {
      out.zip = QByteArray::fromStdString(taxAuditZip(std::move(in)));
    } catch (const StateError& e) {
      out.refusal = e.what();
    } catch (const FormatError& e) {
      out.refusal = e.what();
    } catch (const std::exception& e) {
      out.failure = e.what();
    }
    return out;
  });
  Made made = co_await running;
  if (!self) co_return;
  // A failure goes to the log and is shown with its details under a general message; a refusal is
  // shown as it is, since its text is meant for the user.
  if (!made.failure.empty()) {
    reportUnexpected(std::runtime_error(made.failure));
    if (context) context->toast("Export fehlgeschlagen.", true, qstr(made.failure));
  } else if (!made.refusal.empty()) {
    if (context) context->toast(qstr(made.refusal), true);
  } else {
    emit saveRequested("audit", taxAuditFileName(label), made.zip);
  }
  setBusy(false);
}

// ---- the hooks ----

namespace {

// A QML piece of the books over the page's window, owned by the window.
QObject* overWindow(QQuickItem* page, const char* qml) {
  // Gives null without a window, a store or an engine, and also when the QML fails to load, which
  // is logged as well. Callers must test the result.
  if (!page || !page->window()) return nullptr;
  auto* context = storeContextOf(page);
  QQmlEngine* engine = engineOf(page);
  if (!context || !context->store() || !engine) return nullptr;
  QQmlComponent component(engine, QUrl(QString("qrc:/Korvane/Shell/") + qml));
  QQuickItem* host = page->window()->contentItem();
  QObject* made = component.createWithInitialProperties(
      {{"parent", QVariant::fromValue(host)}, {"storeContext", QVariant::fromValue(context)}});
  if (!made) {
    reportUnexpected(std::runtime_error(component.errorString().toStdString()));
    return nullptr;
  }
  // The `parent` property set above only places the item in the window's scene. The QObject parent
  // is what ties its lifetime to the window.
  made->setParent(host);
  return made;
}

// The GoBD tools once, for a hook: removed once their file is offered.
void withTools(QQuickItem* page, const std::function<void(QObject*)>& run) {
  QObject* tools = overWindow(page, "GobdTools.qml");
  if (!tools) return;
  tools->setObjectName("gobdHookTools");
  tools->setProperty("once", true);
  // Connected by name because done() is looked up on an object known here only as QObject. It has
  // to happen before run(), or a done() sent during that call would be missed.
  QObject::connect(tools, SIGNAL(done()), tools, SLOT(deleteLater()));
  run(tools);
}

}  // namespace

// Finds the shell through the scope attached to the page and opens the QML page there with the
// same store context. Outside a shell, or without a context, nothing happens.
void pushPage(QQuickItem* page, const char* qml) {
  if (!page) return;
  auto* scope = qobject_cast<ShellScope*>(qmlAttachedPropertiesObject<ShellScope>(page, true));
  QQuickItem* shell = scope ? scope->shell() : nullptr;
  auto* context = storeContextOf(page);
  if (!shell || !context) return;
  const QVariant url(QString("qrc:/Korvane/Shell/") + qml);
  const QVariant properties(QVariantMap{{"storeContext", QVariant::fromValue(context)}});
  // Functions written in QML take their arguments as QVariant, so each one is wrapped, even the
  // empty third.
  QMetaObject::invokeMethod(shell, "push", Q_ARG(QVariant, url), Q_ARG(QVariant, properties),
                            Q_ARG(QVariant, QVariant()));
}

// Fills the shared table of hooks, through which other screens open these pages and dialogs
// without including their headers. The two further install calls add the hooks of the recurring
// items and the inspections.
void installBooksHooks() {
  ScreenHooks& h = screenHooks();
  h.openLedgerPage = [](QQuickItem* page) { pushPage(page, "LedgerPage.qml"); };
  h.openAuditLogPage = [](QQuickItem* page) { pushPage(page, "AuditLogPage.qml"); };
  h.openAccounts = [](QQuickItem* page) { pushPage(page, "AccountsPage.qml"); };
  h.createProcedureDoc = [](QQuickItem* page) {
    withTools(page, [page](QObject* tools) {
      QMetaObject::invokeMethod(tools, "procedureDoc", Q_ARG(QVariant, QVariant::fromValue(page)));
    });
  };
  h.exportForTaxAudit = [](QQuickItem* page, const Date& from, const Date& to,
                           const std::string& label) {
    // Capturing by reference works because withTools() calls the function before it returns; the
    // dates and the label are turned into Qt values within that call.
    withTools(page, [&](QObject* tools) {
      QMetaObject::invokeMethod(tools, "taxAudit", Q_ARG(QVariant, toQDate(from)),
                                Q_ARG(QVariant, toQDate(to)), Q_ARG(QVariant, qstr(label)));
    });
  };
  h.settings.periodLock = "PeriodLockSection.qml";
  h.editAsset = [](QQuickItem* page, const Expense& fromExpense) {
    openAssetDialog(page, std::nullopt, fromExpense);
  };
  installRecurringHooks();
  h.openControllingPage = [](QQuickItem* page) { openControllingPage(page); };
  h.editRecurringExpense = [](QQuickItem* page, const std::optional<RecurringExpense>& expense) {
    openRecurringExpenseDialog(page, expense);
  };
  h.openDunning = [](QQuickItem* page) { openDunning(page); };
  installInspectionHooks();
}

}  // namespace korvane::ui

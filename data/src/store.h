#pragma once

// The repository: owns the open firm database and every cached record. It
// runs on the application thread; every operation here only touches the
// engine and is therefore synchronous.
//
// The one rule: a refused operation (permission, period lock, validation,
// failed write) leaves every cached record as it was stored, and a
// successful one is on disk when it returns. Operations build the new state
// on copies, write record and audit entry in one transaction and only then
// update the cache; a cached instance that a caller edited in place is reset
// to its stored version when the save is refused.

#include <QFuture>
#include <QPromise>
#include <boost/iterator/indirect_iterator.hpp>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/src/bank/bank.h"
#include "core/src/bank/bank_rules.h"
#include "core/src/base/errors.h"
#include "core/src/base/json.h"
#include "core/src/ledger/advisor_balance.h"
#include "core/src/ledger/assets.h"
#include "core/src/ledger/audit_entry.h"
#include "core/src/ledger/closing.h"
#include "core/src/ledger/controlling_ledger.h"
#include "core/src/ledger/journal.h"
#include "core/src/ledger/ledger.h"
#include "core/src/ledger/ledger_accounts.h"
#include "core/src/ledger/manual_booking.h"
#include "core/src/ledger/reports.h"
#include "core/src/measure/measurement_sheet.h"
#include "core/src/model/article.h"
#include "core/src/model/bank_transaction.h"
#include "core/src/model/cashbook.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/doc_query.h"
#include "core/src/model/expense.h"
#include "core/src/model/project.h"
#include "core/src/model/recurring_expense.h"
#include "core/src/model/recurring_plan.h"
#include "core/src/model/sales_doc.h"
#include "core/src/model/staff.h"
#include "core/src/sales/books.h"
#include "core/src/staff/staff_calc.h"
#include "core/src/staff/staff_io.h"
#include "core/src/sync/e2e.h"
#include "core/src/sync/roles.h"
#include "core/src/sync/sealed.h"
#include "core/src/sync/sync.h"
#include "data/src/attachment.h"
#include "data/src/contact_index.h"
#include "data/src/credential_store.h"
#include "data/src/ui_prefs.h"
#include "mervask/src/api/database.h"

class QTimer;

namespace korvane {

// Cached records of one kind with stable addresses and an id index, so that
// lookups by id cost the same for 100 records as for 100,000.
template <class T>
class RecordList {
 public:
  using iterator = boost::indirect_iterator<typename std::vector<std::shared_ptr<T>>::iterator>;
  using const_iterator =
      boost::indirect_iterator<typename std::vector<std::shared_ptr<T>>::const_iterator, const T>;

  iterator begin() { return iterator(items_.begin()); }
  iterator end() { return iterator(items_.end()); }
  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T& operator[](std::size_t i) { return *items_[i]; }
  const T& operator[](std::size_t i) const { return *items_[i]; }

  T* find(std::string_view id) const {
    auto it = index_.find(std::string(id));
    return it == index_.end() ? nullptr : it->second.get();
  }
  // Appends; the first record of an id stays the one the index names.
  T& add(T record) { return add(std::make_unique<T>(std::move(record))); }
  T& add(std::unique_ptr<T> record) { return add(std::shared_ptr<T>(std::move(record))); }
  T& add(std::shared_ptr<T> record) {
    items_.push_back(std::move(record));
    const std::shared_ptr<T>& p = items_.back();
    index_.emplace(p->id, p);
    return *p;
  }
  void remove(std::string_view id) {
    const std::string key(id);  // `id` may belong to the record that goes
    std::erase_if(items_, [&](const std::shared_ptr<T>& p) { return p->id == key; });
    index_.erase(key);
  }
  void clear() {
    items_.clear();
    index_.clear();
  }
  void reserve(std::size_t n) {
    items_.reserve(n);
    index_.reserve(n);
  }
  // Binary search: the first position from which `atOrAfter` holds, over a
  // list where it holds from some position to the end.
  template <class Pred>
  std::size_t firstWhere(Pred atOrAfter) const {
    auto it = std::partition_point(items_.begin(), items_.end(),
                                   [&](const std::shared_ptr<T>& p) { return !atOrAfter(*p); });
    return static_cast<std::size_t>(it - items_.begin());
  }
  // The position of one of the list's records, searched from `from` on.
  std::optional<std::size_t> positionOf(const T* record, std::size_t from = 0) const {
    for (std::size_t i = from; i < items_.size(); ++i)
      if (items_[i].get() == record) return i;
    return std::nullopt;
  }
  // Takes the record at `from` out and puts it in at `to` (a position of the
  // list without it); the records keep their addresses.
  void move(std::size_t from, std::size_t to) {
    auto p = std::move(items_[from]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(from));
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(to), std::move(p));
  }
  template <class Less>
  void sort(Less less) {
    std::stable_sort(
        items_.begin(), items_.end(),
        [&](const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) { return less(*a, *b); });
  }
  // The records themselves, for a reader that keeps them: the list holds
  // each one in a shared pointer.
  std::shared_ptr<const T> shared(std::size_t i) const { return items_[i]; }
  // The list's own record when `record` is the one its identifier names.
  std::shared_ptr<const T> shared(const T& record) const {
    auto it = index_.find(record.id);
    return it != index_.end() && it->second.get() == &record ? it->second : nullptr;
  }

 private:
  std::vector<std::shared_ptr<T>> items_;
  std::unordered_map<std::string, std::shared_ptr<T>> index_;
};

inline mervask::StoreRef textStore(const std::string& name) {
  return mervask::StoreRef(name, mervask::KeyKind::text);
}
// The employees' working times, one record per employee and month.
inline constexpr const char* kEmployeeTimes = "employeeTimes";
inline mervask::StoreRef auditStore() {
  return mervask::StoreRef("audit", mervask::KeyKind::integer);
}
// A text that is a whole decimal number, else none.
std::optional<std::int64_t> wholeNumber(std::string_view text);

// A finalisation that needs the sync server could not reach it.
class ServerUnreachable : public StateError {
 public:
  using StateError::StateError;
};

// Makes the plain sync client for a server address and session token.
using SyncApiFactory = std::function<std::unique_ptr<SyncApi>(const std::string& url,
                                                              std::optional<std::string> token)>;

// How a firm syncs, chosen by the owner before anything leaves the device.
enum class SyncMode { plain, endToEnd };

// Asks the user to confirm a key share's sender by name and safety number.
using ConfirmSender = std::function<QCoro::Task<bool>(std::string name, std::string safetyNumber)>;

// What a new measurement sheet starts with.
struct NewSheet {
  std::optional<LocalDateTime> date{};  // now when none
  std::string measuredBy{};             // the signed-in user's name when empty
  std::string title{};
};

// What is stored of one employee, as digests: of the master record and of
// each month's times (months as year * 100 + month). Saves compare against
// it, so that a cached instance a caller edited in place is still written.
struct EmployeeDigest {
  std::uint64_t master = 0;
  std::map<int, std::uint64_t> months{};
};
// The digest of the employee's times and of `storedMaster`, its master
// record as stored.
EmployeeDigest digestOf(const Employee& employee, const Json& storedMaster);
// The digest of one month's times.
std::uint64_t monthDigest(const std::vector<WorkTime>& times);

// One record of a store that its type could not read while loading; it
// stays in the database untouched.
struct UnreadableRecord {
  std::string store{};
  std::string key{};
  std::string message{};
};

// What datevBookings gathers beside the period.
struct DatevBookingOptions {
  std::set<std::string> expensesWithFile{};  // their receipts go along as files
  bool linkDocuments = false;
  bool withOpening = false;  // opening bookings of a fiscal year
};

struct TransferOrder;
// How a sync run checks the versions of what it pulled.
struct SyncPullCheck;
struct DbCryptStatus;

class Store {
 public:
  using Database = std::shared_ptr<mervask::MervaskDatabase>;
  using Client = mervask::DatabaseClient;
  using Listener = std::function<void()>;
  using ErrorSink = std::function<void(const std::string&)>;

  // Construction reads nothing; `_load` fills the lists.
  explicit Store(Database db);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Builds the repository on an open database and loads it. `errorSink`
  // receives one line per unreadable record.
  // `secrets` holds the SMTP password; without one no password is touched.
  static std::unique_ptr<Store> _load(Database db, ErrorSink errorSink = {},
                                      CredentialStore* secrets = nullptr);
  // Opens the application's database file (set-up needed, key missing or
  // wrong, a damaged file pass to the caller, DbDamaged leaving the file
  // unchanged) and loads it; unreadable records go to the error log.
  static std::unique_ptr<Store> open(CredentialStore& secrets = defaultCredentialStore());
  // Goes on with what a damaged database held (DbDamaged::db): the file is
  // mended, its copy as it was kept beside it, logged, and loaded. A failed
  // repair leaves the file as it was and the repair pending.
  static std::unique_ptr<Store> openRepaired(Database db,
                                             CredentialStore& secrets = defaultCredentialStore());
  void close();
  // When the opening left the database unencrypted without the user's
  // choice: a note for the shell's banner, once for each reason.
  void _noteWithoutEncryption(const DbCryptStatus& status);

  // ---- core ----
  Role role() const;
  bool can(Permission p) const;
  void _require(Permission p) const;
  void _readAll();
  // Adds a listener; it is called once at the end of every changing
  // operation. Dropping the handle unsubscribes.
  [[nodiscard]] std::shared_ptr<void> listen(Listener listener);
  void _notify();

  void _put(const std::string& store, const std::string& key, const Json& record,
            std::optional<Client> txn = std::nullopt);
  void _del(const std::string& store, const std::string& key,
            std::optional<Client> txn = std::nullopt);
  std::int64_t _log(const std::string& area, const std::string& entityId, const std::string& action,
                    const std::string& detail, std::optional<Client> txn = std::nullopt);
  // The stored map of a record, straight from the database.
  std::optional<Json> _read(const std::string& store, const std::string& key) const;
  std::int64_t pendingChanges() const;
  // Every business store and the audit as one JSON text (one blank per
  // level); no settings, files, outbox or device records, so no key or token.
  // Unencrypted, with payroll and bank data: needs settingsWrite.
  std::string exportAll() const;
  void _requeueNewEntities();

  // ---- sync ----
  // One sync run; its notes also go to syncNotes. A call while a run is
  // under way waits for that run and gives its notes. Failures of the server
  // end the run (syncError); other failures pass on.
  QCoro::Task<std::vector<std::string>> sync();
  // Stores the server's changes and updates what depends on them.
  void _apply(const std::vector<SyncChange>& changes, std::vector<std::string>& notes);
  // The session's client: end-to-end wrapped while a firm key is held.
  std::unique_ptr<SyncApi> _api();
  std::optional<FirmKey> _loadFirmKey();
  // The owner's first connection to an empty server sends nothing before
  // the firm's mode is chosen: `mode`, else later through chooseSyncMode
  // (syncChoicePending until then).
  QCoro::Task<void> connect(std::string address, std::string email, std::string password,
                            std::optional<std::string> code,
                            std::optional<SyncMode> mode = std::nullopt);
  QCoro::Task<std::vector<std::string>> chooseSyncMode(SyncMode mode);
  // Refused while changes wait for the server, unless `discardPending`.
  void disconnect(bool discardPending = false);
  QCoro::Task<void> changeServerUrl(std::string address);
  QCoro::Task<void> refreshUser();
  void clearSyncNotes();
  // The whole log again, taken as the server holds it: offered once the
  // server could not give changes it had left out (syncGapOffered).
  QCoro::Task<std::vector<std::string>> compareWithServer();
  QCoro::Task<std::vector<std::string>> enableE2e();
  void unlockE2eWithCode(const std::string& code);
  // Gives the sender's name.
  QCoro::Task<std::string> fetchKeyShare(SealedIdentity identity, ConfirmSender confirm);
  QCoro::Task<void> shareFirmKey(SealedIdentity identity, SealedPublicKey recipient);
  std::optional<std::string> firmRecoveryCode();
  void _saveFirmKey(const FirmKey& key);
  void _dropFirmKey();
  void _checkAndStoreKey(const FirmKey& key, const std::vector<SyncChange>* serverChanges);

  // ---- period ----
  void _requireOpen(const LocalDateTime& date, std::string_view subject) const;
  void lockUntil(const LocalDateTime& date, bool autoLock = false);
  // The same with a session: a sync before the journal is fixed, so that the
  // other devices' bookings are in it, and one after; their failures are
  // left to syncError.
  QCoro::Task<void> lockUntilSynced(LocalDateTime date, bool autoLock = false);
  std::optional<Date> applyAutoLock(const LocalDateTime& now = LocalDateTime::now());

  // ---- bookings and journal ----
  // Validated against the chart (FormatError), accounts normalised, the user
  // set when empty; a reversed booking stays as it is.
  ManualBooking& saveManualBooking(ManualBooking& booking);
  // Without a date on the booking's own, or after the lock when that is locked.
  ManualBooking reverseManualBooking(const std::string& id, std::optional<Date> date = std::nullopt,
                                     const LocalDateTime& now = LocalDateTime::now());
  void deleteManualBooking(const std::string& id);
  struct OpeningImport {
    AdvisorBalanceImport read;
    std::size_t bookings = 0;
    Decimal difference;
  };
  // The consultant's balance-sheet balances as opening bookings of `date`:
  // every booking is checked first, then all are written in one transaction,
  // so a refusal leaves none behind to block the retry.
  OpeningImport importOpeningBalances(std::string_view bytes, const Date& date);
  // The closing proposals of the fiscal year that begins in `year`; the
  // employees go in only for a user who may read personnel data.
  std::vector<ClosingProposal> closingProposalsFor(std::int64_t year);
  // Every booking is checked (permission, validation, period) before any is
  // written; then all are written in one transaction. Gives their number.
  std::size_t bookClosing(const std::vector<ClosingProposal>& proposals);
  // Checked like saveManualBooking (accounts normalised, user set), then
  // written together with their audit entries; a refusal writes none.
  void _saveBookingsAtOnce(std::vector<ManualBooking>& made);
  bool _isReversed(const std::string& id) const;
  // The generated bookings of `from` to the day before `to`, then the manual
  // bookings of those days.
  std::vector<DatevBooking> datevBookings(const Date& from, const Date& to,
                                          const DatevBookingOptions& options = {});
  // The same with the opening bookings.
  std::vector<DatevBooking> periodBookings(const Date& from, const Date& to);
  // Commits the bookings from the last batch to the lock date into the next
  // batch; none when there is nothing to commit. StateError when the batch
  // would not follow on from what is stored.
  std::optional<JournalBatch> ensureJournal();
  const JournalCheck& journalCheck() const;
  AccountChart accountChart() const;
  // The committed bookings of the journal's run of batches and the bookings
  // of the records from the day after it on. Built on first use, then kept:
  // a write replaces the bookings of the records it touched; a new batch or
  // a change of the company settings builds it anew.
  const Ledger& ledger();
  void saveLedgerAccount(const LedgerAccount& account);
  struct LedgerAccountImport {
    AccountImport read;
    std::size_t added = 0;
    std::size_t renamed = 0;
  };
  // The consultant's account list into the firm's own accounts; the settings
  // are saved only when an account was added or renamed.
  LedgerAccountImport importLedgerAccounts(std::string_view bytes);
  // Every contact gets the personal accounts it lacks; all changed contacts
  // with their audit entries in one transaction. Gives their number.
  std::size_t assignAllPersonalAccounts();

  // ---- settings ----
  void saveCompany();
  // The firm's booking rules onto the settings as stored, so that nothing
  // else edited in memory goes along; memory takes them once written.
  void saveBankRules(const std::vector<BankRule>& rules);
  // Writes the device preferences; the local API token goes to the
  // credential store, never into the record.
  // Refused while the stored record could not be read at start, so that no
  // automatic save (backup mark, shared mail settings) replaces it.
  void saveUi();
  // The user's explicit choice to replace an unreadable preferences record
  // with the preferences now shown.
  void replaceUnreadableUi();
  bool uiUnreadable() const { return uiUnreadable_; }
  Json _mailSettings() const;
  void _shareMailSettings();
  // Takes the firm's shared mail settings into this device's preferences.
  // When host, user or security change, the stored SMTP password is dropped
  // so the user is asked again; the security is never lowered this way.
  void _applyMailSettings();

  // ---- documents ----
  SalesDoc* doc(const std::optional<std::string>& id) const;
  SalesDoc& saveDoc(SalesDoc& doc, const std::string& action = "gespeichert");
  // Local numbering only; with a sync session the number must come from the
  // server, which this build does not reach (ServerUnreachable).
  SalesDoc& finalizeDoc(SalesDoc& doc);
  // With a sync session the server numbers the document (sealed while a
  // firm key is held): a sync first, then the server's changes applied and
  // number, time, status, due and validity dates copied into `doc`, which
  // must outlive the wait. ServerUnreachable when no answer came. Without a
  // session as finalizeDoc.
  QCoro::Task<void> finalizeDocAsync(SalesDoc& doc);
  // Works off the queue through the server; gives its notes.
  QCoro::Task<std::vector<std::string>> _runFinalizeQueue();
  // With a sync session the server numbers the cancellation (prepared and
  // sealed here while a firm key is held); `doc` is marked cancelled and must
  // outlive the wait. Without a session as cancelDoc. Gives the cached
  // cancellation document.
  QCoro::Task<SalesDoc*> cancelDocAsync(SalesDoc& doc);
  // Local numbering only, like finalizeDoc; gives the cancellation document.
  SalesDoc& cancelDoc(SalesDoc& doc);
  void deleteDraft(SalesDoc& doc);
  void addReminder(SalesDoc& doc, const ReminderEntry& entry);
  void addPayment(SalesDoc& doc, const Payment& payment);
  void removePayment(SalesDoc& doc, const Payment& payment);
  void saveSentMail(SalesDoc& doc, std::string_view bytes, const std::string& subject,
                    const std::string& to, const std::string& via = "SMTP");
  void queueFinalize(const std::string& id, bool on);
  void _requireStoredDraft(const std::string& id) const;
  std::string nextContactNumber(ContactRole role) const;
  // Served from an index of audit keys by record id, built on the first call.
  std::vector<AuditEntry> auditFor(const std::string& id) const;
  std::vector<AuditEntry> auditAll() const;
  // The stored maps behind auditAll, newest first. The records are immutable,
  // so a worker may read them while the repository goes on.
  std::vector<mervask::MervaskRecordSnapshot> auditSnapshots() const;

  // ---- master data ----
  ContactRecord* contact(const std::optional<std::string>& id) const;
  Article* article(const std::optional<std::string>& id) const;
  Project* project(const std::optional<std::string>& id) const;
  Employee* employee(const std::optional<std::string>& id) const;
  // Costs the same for 1,000 contacts as for 100,000: numbers, accounts,
  // the duplicate test and the list's order come from an index of the others.
  ContactRecord& saveContact(ContactRecord& contact);
  void deleteContact(const ContactRecord& contact);
  // A contact of that role whose name equals the name ignoring case, the
  // first in the list's order; none when there is none.
  ContactRecord* contactNamed(ContactRole role, std::string_view name);
  Article& saveArticle(Article& article);
  void deleteArticle(const Article& article);
  void deleteProject(const Project& project);
  Employee& saveEmployee(Employee& employee, const std::string& action = "gespeichert");
  // Several employees with one audit entry each ("angelegt" for a new one),
  // checked first and written in one transaction, with one change notice; a
  // refusal stores none. The given instances get the saved records.
  void saveEmployees(std::vector<Employee>& list, const std::string& action);
  void deleteEmployee(const Employee& employee);
  // Writes the employee inside `txn` against `was`, the digest of what is
  // stored of it (none: nothing known): the master record when it changed,
  // and the records of the months whose times changed; a month left without
  // times is deleted. Gives the digest of what is stored then, for
  // _keepDigest once the transaction holds.
  EmployeeDigest _putEmployee(Client txn, const Employee& next, const EmployeeDigest* was);
  EmployeeDigest _putEmployee(Client txn, const Employee& next) {
    return _putEmployee(txn, next, _heldDigest(next.id));
  }
  const EmployeeDigest* _heldDigest(const std::string& id) const;
  void _keepDigest(const std::string& id, EmployeeDigest digest);
  // The employee as stored, its times gathered from the month records.
  std::optional<Employee> _storedEmployee(const std::string& id) const;
  // Employee records of the older form, which carried all times, are split
  // into master and month records, all in one transaction. Gives their ids.
  std::vector<std::string> _splitEmployeeTimes();
  // Puts the stored records of these employees, master and months, into
  // the outbox while a session is held.
  void _queueEmployees(const std::vector<std::string>& ids);
  // Gives the loaded employees their times from the month records.
  void _loadEmployeeTimes();
  void saveCostCenters(const std::vector<CostCenter>& list);
  // A new staff calculator for the firm's federal state.
  Staff staff() const;
  // Stores the plan of its year under settings "plan-" + year.
  void saveBudget(const BudgetPlan& plan);
  // Ordered but not yet invoiced, net, over the projects where that is above zero.
  Decimal orderBacklog();

  // ---- projects and measurement sheets ----
  // Writes the project with its audit entry; a new project joins the list.
  // The cached instance becomes the saved one; on refusal it goes back to
  // what is stored.
  Project& saveProject(Project& project, const std::string& action);
  // The sheet operations below change a copy of the project and write it in
  // one transaction with the files they add or delete, then put it into the
  // cache; a refusal leaves project, sheets, files and documents as stored.
  // References into the project's sheets do not survive a call: look the
  // sheet up again by its id.
  MeasurementSheet& createSheet(Project& project, const NewSheet& sheet = {});
  void saveSheet(Project& project, const MeasurementSheet& sheet, const std::string& action);
  void _requireSheetDraft(const MeasurementSheet& sheet);
  void releaseSheet(Project& project, const MeasurementSheet& sheet);
  void reopenSheet(Project& project, const MeasurementSheet& sheet, const std::string& reason);
  void deleteSheet(Project& project, const MeasurementSheet& sheet);
  SheetState sheetState(const MeasurementSheet& sheet);
  // The new draft and the project whose chosen sheets it bills, in one transaction.
  SalesDoc& createSheetInvoice(Project& project, const std::set<std::string>& sheetIds,
                               bool isFinal);
  SheetPhoto addSheetPhoto(Project& project, const MeasurementSheet& sheet, const std::string& name,
                           std::string_view bytes);
  void removeSheetPhoto(Project& project, const MeasurementSheet& sheet, const SheetPhoto& photo);
  SheetPlan addSheetPlan(Project& project, const MeasurementSheet& sheet, const std::string& name,
                         std::string_view bytes);
  // The file goes only with the last page of it that the sheet shows.
  void removeSheetPlan(Project& project, const MeasurementSheet& sheet, const SheetPlan& plan);
  // The bytes of a photo or plan, by attachment id.
  std::optional<std::string> sheetFile(const std::string& attachmentId) const;
  // The project and its sheet of that id, or two nulls.
  std::pair<Project*, MeasurementSheet*> _sheet(const std::string& sheetId);
  // The bill-of-quantities file a project was imported from.
  void saveProjectFile(const std::string& projectId, std::string_view bytes);
  std::optional<std::string> projectFile(const std::string& projectId) const;

  // ---- project hours, hours invoices and inspection offers ----
  // Appends the rows as time entries, skipping those the project has
  // already (date, hours, person, activity); gives (added, skipped).
  std::pair<int, int> addTimeEntries(Project& project, const std::vector<TimeSheetRow>& rows,
                                     const std::string& source = "");
  // Refused while an existing document bills the entry.
  void removeTimeEntry(Project& project, const TimeEntry& entry);
  // A draft invoice of the project's open hours and, with the right to
  // write personnel data, of the staff's open working times on it. Draft,
  // hours marks, employees, project and audit entries go into one
  // transaction.
  SalesDoc& createHoursInvoice(Project& project);
  // A draft offer of the contact's inspections, written together with the
  // contact whose items then name it.
  SalesDoc& createInspectionOffer(ContactRecord& contact, const std::vector<InspectionItem>& items);

  // ---- attachments and DATEV marks ----
  Attachment addAttachment(const std::string& owner, const std::string& ownerId,
                           const std::string& name, std::string_view bytes,
                           const std::string& note = "");
  void deleteAttachment(const Attachment& attachment);
  std::optional<std::string> attachmentBytes(const Attachment& attachment) const;
  // Served from an index of file keys by owner, built on the first call and
  // kept up by every `_put` of an "att-" record.
  std::vector<Attachment> attachments(const std::string& owner, const std::string& ownerId) const;
  std::string _attachmentLogId(const std::string& owner, const std::string& ownerId) const;
  void markDatevUploaded(const std::string& kind, const std::string& refId,
                         const std::string& fileName, const std::string& to,
                         const std::string& via);
  struct DatevUpload {
    LocalDateTime at{};
    std::string to{};
    std::string via{};
  };
  std::map<std::string, DatevUpload> datevUploads() const;

  // ---- SEPA transfers ----
  // Marks every expense an order pays as prepared for its transfer (the
  // order's share, or the whole amount when it pays that expense alone) and
  // gives it the order's IBAN and BIC where it has none; a supplier whose
  // IBAN differs takes the order's, when the user may edit contacts. All
  // orders in one transaction.
  void markTransfersPrepared(const std::vector<TransferOrder>& orders,
                             const LocalDateTime& now = LocalDateTime::now());

  // ---- tasks and recurring plans ----
  ManualTask& saveTask(ManualTask& task);
  void deleteTask(const ManualTask& task);
  RecurringPlan& savePlan(RecurringPlan& plan);
  void deletePlan(const RecurringPlan& plan);
  // Creates the documents that plans have due; each document is written in
  // one transaction with its advanced plan. A second run while one is
  // running (from inside the callback) creates nothing.
  std::vector<SalesDoc> generateDuePlans(
      const std::function<void(const RecurringPlan&, const SalesDoc&)>& callback = {},
      const LocalDateTime& now = LocalDateTime::now());

  // ---- bank and expenses ----
  // Each operation writes every record it touches, with their audit entries,
  // in one engine transaction; the cache follows after the commit.
  //
  // Stores the transactions not held yet (by id, and for file imports by
  // date, amount, counterparty IBAN and purpose), then applies the bank
  // rules and the automatic matching. Gives the number stored.
  std::int64_t importBank(const std::vector<BankTransaction>& transactions);
  // Transfer matches, then document and expense matches.
  std::vector<AutoMatch> autoMatchCandidates();
  // Books the unique matches, the reversal pairs and the rounding rests;
  // a refused one is skipped. Gives the number of transactions settled.
  std::int64_t autoMatchBank();
  // Books every open transaction a rule fits; gives their number.
  std::int64_t applyBankRules();
  std::vector<BankRuleSuggestion> ruleSuggestions();
  void dismissRuleSuggestion(const std::string& key);
  // Checks the split first (validateSplit); on refusal nothing changes.
  // A `discount` (cash discount) goes to the first allocation's document or
  // expense beside its payment, in the same transaction.
  void allocateBank(BankTransaction& transaction, const std::vector<BankAllocation>& allocations,
                    const std::optional<std::string>& how = std::nullopt,
                    const std::map<std::string, Decimal>& rounding = {},
                    const std::optional<Payment>& discount = std::nullopt);
  // Removes every payment the transaction made and its allocations.
  void unallocateBank(BankTransaction& transaction);
  // The document and the amount that close the transaction's rest within
  // the rounding limit, or none.
  std::optional<std::pair<SalesDoc*, Decimal>> roundingRest(const BankTransaction& transaction);
  std::vector<BankTransaction*> roundingRestCandidates();
  void bookRoundingRest(BankTransaction& transaction);
  std::vector<std::pair<BankTransaction*, BankTransaction*>> reversalCandidates();
  // Both sides to money transit, or neither.
  void bookReversalPair(BankTransaction& first, BankTransaction& second);
  void matchBank(BankTransaction& transaction, SalesDoc& doc);
  void matchBankExpense(BankTransaction& transaction, Expense& expense);
  void saveBank(BankTransaction& transaction);
  // `more` adds writes to the expense's transaction (its receipt file).
  Expense& saveExpense(Expense& expense, const std::function<void(Client)>& more = {});
  // The receipt beside the expense record, "expense-" + id in "files",
  // replacing an earlier one; no right checked and no audit entry (the
  // expense's save does both).
  void saveExpenseFile(const std::string& id, const std::string& name, std::string_view bytes,
                       std::optional<Client> txn = std::nullopt);
  // (file name, bytes) of the stored receipt, or none.
  std::optional<std::pair<std::string, std::string>> expenseFile(const std::string& id) const;
  // (file name, SHA-256 in hex) of the stored receipt, kept until it changes.
  std::optional<std::pair<std::string, std::string>> expenseFileSum(const std::string& id) const;
  // Refused while a bank allocation or a cash entry names the expense.
  void deleteExpense(const Expense& expense);

  // ---- recurring expenses and fixed assets ----
  // Creates the expenses the recurring expenses have due, each written in
  // one transaction with its advanced recurring expense; a refused one
  // becomes a sync note and keeps its recurring expense where it was.
  std::vector<Expense> generateDueExpenses(const LocalDateTime& now = LocalDateTime::now());
  RecurringExpense& saveRecurringExpense(RecurringExpense& recurring);
  void deleteRecurringExpense(const RecurringExpense& recurring);
  // Refused when it changes the depreciation of a locked month (the stored
  // schedule against the new one, up to the lock date).
  FixedAsset& saveAsset(FixedAsset& asset);
  void deleteAsset(const FixedAsset& asset);

  // ---- cash books ----
  CashBook& openCashBook(const std::string& name, const LocalDateTime& openingDate,
                         const Decimal& openingBalance);
  // The entry joins the book; one linked to an invoice or an expense pays it
  // in cash. Book, invoice or expense and audit entries in one transaction.
  CashEntry bookCash(CashBook& book, const CashEntry& entry);
  CashEntry reverseCash(CashBook& book, const CashEntry& entry,
                        const LocalDateTime& now = LocalDateTime::now());

  // ---- result report ----
  // From the cached records, first day to last day inclusive.
  ResultReport resultReport(const Date& firstDay, const Date& lastDay);

 private:
  struct BankBatch;
  // Runs `work` on a batch and commits it; a refusal puts the given cached
  // transactions back to what is stored. The given instances get the result.
  void _bankOperation(std::initializer_list<BankTransaction*> given,
                      const std::function<void(BankBatch&)>& work);
  void _requireFinanceOpen(const LocalDateTime& date, std::string_view subject) const;
  void _allocate(BankBatch& batch, const std::string& txId,
                 const std::vector<BankAllocation>& allocations,
                 const std::optional<std::string>& how,
                 const std::map<std::string, Decimal>& rounding,
                 const std::optional<Payment>& discount = std::nullopt);
  void _bookReversal(BankBatch& batch, const BankTransaction& first, const BankTransaction& second);
  void _bookRoundingRest(BankBatch& batch, const BankTransaction& transaction);
  void _checkExpense(const Expense& expense) const;
  bool _locked(const LocalDateTime& date) const;
  // Writes the book with the payment its entry makes and the audit entries.
  CashEntry _writeCash(CashBook& given, CashBook next, const CashEntry& entry,
                       const std::string& action, const std::string& detail);
  // The payment of a cash entry on its invoice or expense, on copies.
  void _applyCashPayment(const CashEntry& entry, std::optional<SalesDoc>& doc,
                         std::optional<Expense>& expense);
  // ---- the kept ledger ----
  void _ledgerTouched(const std::string& store, const std::string& key);
  void _ledgerFlush();
  void _ledgerBuild();
  // Moves the lock and logs it; the journal is the caller's.
  void _movePeriodLock(const LocalDateTime& date, bool autoLock);

 public:
  // The document books over the company settings and all documents, built
  // on first use and kept up to date by every document write.
  Books& books();
  // The search texts of the document lists; every change of a cached
  // document forgets its text.
  DocSearchTexts& docSearchTexts() { return docSearchTexts_; }

  // ---- state ----
  const Database& database() const { return db_; }
  const CompanySettings& company() const;
  CompanySettings& company();

  RecordList<ContactRecord> contacts;
  RecordList<Article> articles;
  RecordList<SalesDoc> docs;
  RecordList<Project> projects;
  RecordList<Expense> expenses;
  RecordList<BankTransaction> bankTx;
  RecordList<RecurringPlan> plans;
  RecordList<CashBook> cashBooks;
  RecordList<ManualTask> tasks;
  RecordList<RecurringExpense> recurringExpenses;
  RecordList<FixedAsset> assets;  // by number as text
  RecordList<Employee> employees;
  RecordList<ManualBooking> bookings;          // by date, oldest first
  std::vector<Json> journal;                   // stored batch maps by their end
  std::map<std::int64_t, BudgetPlan> budgets;  // by year

  UiPrefs ui;
  std::optional<SyncSession> session;
  SyncApiFactory apiFactory;
  bool syncing = false;
  bool e2eLocked = false;                  // the server is encrypted, this device lacks the key
  std::optional<std::string> syncError;    // of the last run; none after a successful one
  std::vector<std::string> finalizeQueue;  // in insertion order
  std::map<std::string, std::string> finalizeErrors;
  bool finalizeRunning = false;
  std::vector<std::string> syncNotes;
  // The note of a save whose API token the credential store could not take.
  static constexpr std::string_view kApiTokenNotKept =
      "Einstellungen gespeichert. Den Zugangsschlüssel der lokalen Schnittstelle kann "
      "dieses Gerät ohne Schlüsselbund nicht aufbewahren: er gilt bis zum Beenden.";
  // The owner connected to an empty server and has not chosen the mode yet:
  // runs send nothing.
  bool syncChoicePending = false;
  // Changes of the server this device did not take (not readable, not
  // sealed, not opening), each until a good version of its record comes.
  std::vector<SetAside> syncSetAside;
  // The server left changes out and could not give them when asked again:
  // the devices may differ until compareWithServer.
  bool syncGapOffered = false;
  // Changes received so far by the pull under way; none between runs.
  std::optional<std::int64_t> syncReceived;
  // Of the changes waiting when the push under way began, those the server
  // has taken so far; none between pushes.
  struct SyncSent {
    std::size_t sent = 0;
    std::size_t of = 0;
  };
  std::optional<SyncSent> syncSent;
  // Records skipped by the last `_readAll` because their type could not read
  // them; the shell shows a notice when this is not empty.
  std::vector<UnreadableRecord> unreadable;

 private:
  // The loading that open and openRepaired share.
  static std::unique_ptr<Store> _opened(Database db, CredentialStore& secrets);
  // Fills a list from a store; an unreadable record is skipped, kept and reported.
  template <class T>
  void loadList(const std::string& store, RecordList<T>& list);
  void unreadableRecord(const std::string& store, const std::string& key, const std::string& why);
  // Runs `write` in one transaction; the cache is changed by the caller only
  // after this returns.
  void _write(const std::function<void(Client)>& write);
  std::string sessionUser() const;
  // Puts the saved copy into the cache and hands it back to the caller's instance.
  template <class T>
  T& keep(RecordList<T>& list, T& given, T next);
  template <class T>
  void restore(RecordList<T>& list, const std::string& store, const std::string& id);
  void restoreCompany();
  // Refuses every write of "settings"/"company" while the stored one is unreadable.
  void _requireCompanyReadable() const;
  // After an older record's API token moved to the credential store.
  void _dropApiTokenFromFile();
  // New, changed and removed payments against the stored ones.
  void checkPaymentsOpen(const Json* stored, const std::vector<Payment>& payments) const;
  // A copy of the contact with a personal account of the side it lacks, the
  // way contacts are given one; none when it has one or there is no contact.
  // A document or expense of the contact writes it in its own transaction.
  std::optional<ContactRecord> _withPersonalAccount(const std::optional<std::string>& contactId,
                                                    bool debtor) const;
  void _writePersonalAccount(const ContactRecord& contact, Client txn);
  // Puts the saved contact where the German order of the names wants it;
  // `oldName` is the name it was ordered by, none for a new contact.
  void placeContact(const ContactRecord& kept, const std::optional<std::string>& oldName);
  SalesDoc& _saveDoc(SalesDoc& doc, const std::string& action,
                     const std::function<void(Client)>& more);
  SalesDoc& _finalizeDoc(SalesDoc& doc, const std::function<void(Client)>& more);
  void _noteSheets(const SalesDoc& doc, const std::string& action, const std::string& detail,
                   bool detach, std::vector<Project>& changed) const;
  void _requirePaymentOpen(const SalesDoc& d, const Payment& payment, std::string_view subject);
  // Checks and writes a copy of a record with its audit entry, then puts it
  // into the cache; on refusal the cached instance goes back to what is stored.
  template <class T>
  T& _saveRecord(RecordList<T>& list, const std::string& store, T& given,
                 const std::function<void(T&)>& check,
                 const std::function<void(Client, const T&, bool isNew)>& log);
  template <class T>
  void _deleteRecord(RecordList<T>& list, const std::string& store, const std::string& area,
                     const std::string& id, const std::string& name);
  void booksKeep(const SalesDoc& d);
  // Before the cached `d` changes in place: the books keep it as it was.
  void booksUnshare(const SalesDoc& d);
  SalesDocs::Shared sharedDocs() const;
  void booksDrop(const std::string& id);
  SalesDoc _storedOrCached(const SalesDoc& d) const;
  // Checks and writes a changed copy of a document with one audit entry,
  // then puts it into the cache; `more` adds writes to the same transaction.
  void _saveChanged(SalesDoc& d, SalesDoc next, const std::string& action,
                    const std::string& detail, Permission right,
                    const std::function<void(Client)>& more = {});

  // Saves a changed copy of the project: `change` edits it and gives the
  // audit action; `more` adds writes to the same transaction.
  Project& _changeProject(Project& given, const std::function<std::string(Project&)>& change,
                          const std::function<void(Client)>& more = {});
  // The copy's sheet of the given one's id.
  static MeasurementSheet& _sheetIn(Project& project, const MeasurementSheet& sheet);
  // A photo or plan: `add` enters it into the sheet and names it for the audit.
  void _addSheetFile(Project& project, const MeasurementSheet& sheet,
                     const std::string& attachmentId, const std::string& name,
                     std::string_view bytes,
                     const std::function<std::string(MeasurementSheet&)>& add);
  // Writes a new attachment record of that id with its audit entry inside `txn`.
  Attachment _putAttachment(Client txn, const std::string& id, const std::string& owner,
                            const std::string& ownerId, const std::string& name,
                            std::string_view bytes, const std::string& note);

  void noteAuditKey(const std::string& entityId, std::int64_t key) const;
  // Starts the audit index on a worker, from the entries stored now.
  void _buildAuditIndexLater();
  // Takes the worker's index once it is done, or, with `wait`, waits for it.
  void _takeAuditIndex(bool wait) const;
  void noteAttachmentKey(const std::string& key, const Json& record) const;

  QCoro::Task<std::vector<std::string>> _runSync();
  QCoro::Task<void> _push(SyncApi& api, std::vector<std::string>& notes);
  // Sends what a finalisation or cancellation fixed through the outbox at
  // once; what does not get through stays there for the next run.
  QCoro::Task<void> _publish(SyncApi& api, std::vector<SyncChange> changes);
  // A server busy for a while (SyncBusy): the note for the user, and a run
  // once the server's time has passed.
  void _syncLater(const SyncBusy& busy, std::vector<std::string>& notes);
  // `_apply` of a run's pull: with `check`, versions are checked (while
  // sealed) and what was not taken is gathered there.
  void _applyChanges(const std::vector<SyncChange>& changes, std::vector<std::string>& notes,
                     SyncPullCheck* check);
  // Takes this device's own changes come back out of a page of a sealed pull.
  void _keepEchoesAside(std::vector<SyncChange>& page, SyncPullCheck& check);
  // A record as the user knows it, for the notes ("Anhang „plan.pdf“");
  // `data` as it went out.
  std::string _recordLabel(const std::string& entity, const std::string& id,
                           const Json& data) const;
  // Fetches again the records in parts that came damaged in an earlier
  // run; they join the pull's changes and what it set aside.
  QCoro::Task<void> _fetchAgain(SyncApi& api, PullResult& pulled, const SyncPullCheck& check);
  // The records a push had refused as they stand (`now`) join those set
  // aside; those no longer refused (taken, or to go again) leave them.
  void _keepRefused(std::vector<SetAside> now, const std::set<std::string>& notRefused);
  void _writeSetAside();
  void _setChoicePending(bool pending);
  void _keepNotes(const std::vector<std::string>& notes);
  // Writes the session as "settings"/"sync" (never into the outbox), its
  // token into the credential store.
  void _writeSession();
  // The stored session and its token; an older record's token moves to the
  // credential store.
  void _loadSession();
  std::unique_ptr<SyncApi> _plainApi(const std::string& url,
                                     const std::optional<std::string>& token) const;
  // Every record of every synced store into the outbox, but those named.
  void _queueAll(const std::set<std::string>& except);
  // After a restored backup: into the outbox what this device holds and the
  // server's log up to `check.heldUpTo` lacks or holds otherwise, as far as
  // the user's role may write it.
  void _queueWhatTheBackupLacks(const std::vector<SyncChange>& changes, const SyncPullCheck& check);
  // Tells a server that asks (after a restore) the numbers of the finalised
  // documents this device carries beyond what `pulled` shows it holds.
  QCoro::Task<void> _reportNumbers(SyncApi& api, const std::vector<SyncChange>& pulled);
  // Keeps lists, books, search texts and indexes in step with one stored
  // change: reads it for `step`, which puts it into the cache once it is
  // stored; the reason when its type cannot read it.
  using CacheStep = std::function<void(std::set<std::string>& resort)>;
  std::optional<std::string> _readForCache(const SyncChange& change, CacheStep& step);

  Database db_;
  std::optional<FirmKey> firmKey_;
  bool firmKeyLoaded_ = false;
  // The next run pulls the whole log and takes it as the server holds it.
  bool fullComparison_ = false;
  // The run under way; later callers wait for its notes.
  std::optional<QFuture<std::vector<std::string>>> run_;
  // Starts the run a busy server asked for later.
  std::unique_ptr<QTimer> syncLater_;
  // Candidate keys only: a write rolled back or deleted later leaves its key
  // behind, so every lookup reads the record and checks it again. Built on
  // first use, dropped by `_readAll`.
  // Audit keys by a hash of their record id (ids that collide only cost a
  // read): the entries there were at the load, sorted, and those written
  // since, whose keys are all higher.
  struct AuditIndex {
    std::vector<std::pair<std::size_t, std::int64_t>> loaded;
    std::unordered_map<std::size_t, std::vector<std::int64_t>> later;
  };
  mutable std::optional<AuditIndex> auditIndex_;
  // The index as a worker builds it beside the load, and the keys written
  // meanwhile, noted into it when it is taken.
  mutable std::future<AuditIndex> auditBuild_;
  mutable std::vector<std::pair<std::string, std::int64_t>> auditSince_;
  mutable std::optional<std::unordered_map<std::string, std::set<mervask::Key, mervask::KeyLess>>>
      attachmentIndex_;  // owner, "\n", owner id to "att-" keys of "files"
  // Receipt checksums by expense id; every write of the file drops its entry.
  mutable std::unordered_map<std::string, std::pair<std::string, std::string>> receiptSums_;
  std::optional<CompanySettings> company_;
  // What a contact save needs of the other contacts, and the change count of
  // the "contacts" store it was made at: a write of contacts that does not
  // keep it in step makes the next save build it anew.
  std::optional<ContactIndex> contactIndex_;
  std::uint64_t contactIndexAt_ = 0;
  std::uint64_t contactsChangeCount() const;
  // The index, made anew when the contacts changed behind its back.
  ContactIndex& _contactIndex();
  std::unique_ptr<Books> books_;
  DocSearchTexts docSearchTexts_;
  mutable std::optional<JournalCheck> journalCheck_;  // dropped with every new batch
  std::unique_ptr<Ledger> ledger_;
  Date ledgerBegin_{};  // the first day the records' bookings count
  bool ledgerStale_ = false;
  bool ledgerSettingsChanged_ = false;  // written since the last query
  std::string ledgerSettings_;          // what the bookings read of them at the build
  std::set<std::pair<LedgerSource, std::string>> ledgerDirty_;
  std::set<std::string> ledgerContacts_, ledgerProjects_;  // changed since the last query
  ErrorSink errorSink_;
  CredentialStore* secrets_ = nullptr;
  std::vector<std::weak_ptr<Listener>> listeners_;
  bool companyUnreadable_ = false;
  // Employees whose older record the load split, for the outbox once the
  // session is known.
  std::vector<std::string> splitEmployees_;
  std::unordered_map<std::string, EmployeeDigest> employeeDigests_;
  bool uiUnreadable_ = false;                   // "local"/"ui" is kept untouched
  bool apiTokenUnread_ = false;                 // the credential store failed at start
  std::optional<std::string> apiTokenRefused_;  // the token the credential store last refused
  bool apiTokenNoted_ = false;                  // kApiTokenNotKept was noted in this run
  std::optional<std::string>
      apiTokenStored_;  // what the credential store holds, as last read or written
  bool generating_ = false;
};

template <class T>
T& Store::keep(RecordList<T>& list, T& given, T next) {
  T* cached = list.find(next.id);
  if constexpr (std::is_same_v<T, SalesDoc>)
    if (cached) booksUnshare(*cached);
  if (cached)
    *cached = std::move(next);
  else
    cached = &list.add(std::move(next));
  if (&given != cached) given = T(*cached);
  return *cached;
}

template <class T>
T& Store::_saveRecord(RecordList<T>& list, const std::string& store, T& given,
                      const std::function<void(T&)>& check,
                      const std::function<void(Client, const T&, bool isNew)>& log) {
  const std::string id = given.id;
  T next = given;
  const bool isNew = list.find(id) == nullptr;
  try {
    check(next);
    _write([&](Client t) {
      _put(store, id, next.toJson(), t);
      if (log) log(t, next, isNew);
    });
  } catch (...) {
    restore(list, store, id);
    throw;
  }
  T& kept = keep(list, given, std::move(next));
  _notify();
  return kept;
}

template <class T>
void Store::_deleteRecord(RecordList<T>& list, const std::string& store, const std::string& area,
                          const std::string& id, const std::string& name) {
  _write([&](Client t) {
    _del(store, id, t);
    if (!area.empty()) _log(area, id, "gelöscht", name, t);
  });
  list.remove(id);
  _notify();
}

template <class T>
void Store::restore(RecordList<T>& list, const std::string& store, const std::string& id) {
  // A search may have seen the caller's edits of the cached instance.
  if constexpr (std::is_same_v<T, SalesDoc>) docSearchTexts_.forget(id);
  T* cached = list.find(id);
  if (!cached) return;
  if constexpr (std::is_same_v<T, SalesDoc>) {
    // The books share the cached instance: they go on with the stored one.
    booksUnshare(*cached);
    if (auto stored = _read(store, id)) {
      *cached = T::fromJson(*stored);
      booksKeep(*cached);
    } else {
      list.remove(id);
      booksDrop(id);
    }
  } else if constexpr (std::is_same_v<T, Employee>) {
    if (auto stored = _storedEmployee(id))
      *cached = std::move(*stored);
    else
      list.remove(id);
  } else if (auto stored = _read(store, id)) {
    *cached = T::fromJson(*stored);
  } else {
    list.remove(id);
  }
}

// Dates inside repository messages and audit texts: day.month.year with
// two-digit day and month.
std::string _dmy(const LocalDateTime& date);

}  // namespace korvane

#include "data/src/store.h"

#include <QTimer>
#include <algorithm>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/src/base/de_format.h"
#include "core/src/base/text_case.h"
#include "data/src/db_encryption.h"
#include "data/src/db_location.h"
#include "data/src/error_log.h"
#include "data/src/sync_http_io.h"

namespace korvane {

namespace mv = mervask;

namespace {

// Stores that synced late and are queued once for a device already syncing.
constexpr std::array<const char*, 7> kRequeueStores{
    "tasks", "assets", "recurringExpenses", "employees", kEmployeeTimes, "journal", "bookings"};

// Device-only stores never travel to the sync server.
bool synced(const std::string& store) {
  return store != "outbox" && store != "local" && store != "audit";
}

// Names in German alphabetical order ("Öko-Bau" before "Schreinerei").
bool lowerNameLess(const std::string& a, const std::string& b) { return germanLess(a, b); }

}  // namespace

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  return std::stoll(std::string(text));
}

std::string _dmy(const LocalDateTime& date) { return dateDe(date); }

Store::Store(Database db) : db_(std::move(db)) {}
Store::~Store() = default;

std::unique_ptr<Store> Store::open(CredentialStore& secrets) {
  return _opened(openAppDatabase(secrets), secrets);
}

std::unique_ptr<Store> Store::openRepaired(Database db, CredentialStore& secrets) {
  if (db->repairPending()) {
    db->repair();
    const mervask::OpenReport& report = db->openReport();
    // Where every line read, nothing was removed and no copy is kept.
    ErrorLog::record("Datenbank",
                     "Mit den lesbaren Daten weitergearbeitet: " + lossText(*db) +
                         (report.keptCopyPath.empty() ? "; die Datei bleibt, wie sie ist."
                                                      : ". Die beschädigte Datei liegt unter " +
                                                            report.keptCopyPath + "."));
  }
  return _opened(std::move(db), secrets);
}

std::unique_ptr<Store> Store::_opened(Database db, CredentialStore& secrets) {
  auto store = _load(
      std::move(db), [](const std::string& line) { ErrorLog::record("Datenbank", line); },
      &secrets);
  store->apiFactory = httpSyncApiFactory();
  store->_noteWithoutEncryption(dbCryptStatus());
  return store;
}

void Store::_noteWithoutEncryption(const DbCryptStatus& status) {
  if (status.encrypted || status.byChoice || status.reason.empty()) return;
  // Said once for each reason; the encryption section shows it for good.
  constexpr const char* kMark = "hinweis-unverschluesselt";
  if (auto shown = _read("local", kMark); shown && readText(*shown, "grund") == status.reason)
    return;
  std::string note =
      "Die Firmendatenbank wird auf diesem Gerät ohne Verschlüsselung gespeichert: " +
      status.reason;
  if (status.reason.find("Schlüsselbund") != std::string::npos)
    note += " Sobald einer erreichbar ist, bietet Korvane beim Start die Verschlüsselung an.";
  note += " Datenbank und Sicherungen sind nur für dieses Benutzerkonto lesbar.";
  syncNotes.push_back(note);
  try {
    _put("local", kMark, Json{{"grund", status.reason}, {"am", LocalDateTime::now().toIso()}});
  } catch (const std::exception&) {
    // Then it is said again at the next start.
  }
}

std::unique_ptr<Store> Store::_load(Database db, ErrorSink errorSink, CredentialStore* secrets) {
  auto store = std::make_unique<Store>(std::move(db));
  store->errorSink_ = std::move(errorSink);
  store->secrets_ = secrets;
  store->_readAll();
  store->_loadSession();
  // Split before the session was known: the server gets the new records now.
  store->_queueEmployees(std::exchange(store->splitEmployees_, {}));
  if (auto prefs = store->_read("local", "ui")) {
    try {
      store->ui = UiPrefs::fromJson(*prefs);
    } catch (const std::exception& e) {
      // Defaults for this run; the stored record stays as it is. The token
      // is still read, so that replacing the record keeps it.
      store->unreadableRecord("local", "ui", e.what());
      store->uiUnreadable_ = true;
    }
    if (secrets) {
      try {
        if (store->ui.takeOverApiToken(*secrets)) store->_dropApiTokenFromFile();
        store->apiTokenStored_ = store->ui.apiToken;
      } catch (const std::exception& e) {
        // The token stays where it is; a save must not take an unread token for none.
        store->apiTokenUnread_ = true;
        if (store->errorSink_)
          store->errorSink_(
              "Der Zugangsschlüssel der lokalen Schnittstelle ist im Schlüsselbund nicht "
              "erreichbar: " +
              std::string(e.what()));
      }
    }
  }
  store->_requeueNewEntities();
  store->_applyMailSettings();
  if (store->session) store->_shareMailSettings();
  if (auto queue = store->_read("local", "finalizeQueue"))
    store->finalizeQueue = readTexts(*queue, "ids");
  return store;
}

void Store::_dropApiTokenFromFile() {
  _put("local", "ui", ui.toJson());
  // The older record's line still holds the token until the file is rewritten.
  db_->txnCompact();
}

void Store::close() {
  if (db_ && !db_->isClosed()) db_->close();
}

// ---- permissions ----

Role Store::role() const { return session ? session->user.role : Role::owner; }

bool Store::can(Permission p) const { return korvane::can(role(), p); }

void Store::_require(Permission p) const {
  if (!can(p))
    throw StateError("Keine Berechtigung: " + std::string(label(p)) + " (Rolle " +
                     std::string(label(role())) + ").");
}

std::string Store::sessionUser() const { return session ? session->user.email : std::string(); }

// ---- listeners ----

std::shared_ptr<void> Store::listen(Listener listener) {
  auto handle = std::make_shared<Listener>(std::move(listener));
  listeners_.push_back(handle);
  return handle;
}

void Store::_notify() {
  std::erase_if(listeners_, [](const std::weak_ptr<Listener>& l) { return l.expired(); });
  auto copy = listeners_;
  for (const auto& weak : copy)
    if (auto l = weak.lock()) (*l)();
}

// ---- primitives ----

std::optional<Json> Store::_read(const std::string& store, const std::string& key) const {
  auto snap = textStore(store).record(key).getSnapshot(Client(*db_));
  if (!snap) return std::nullopt;
  return snap->value();
}

void Store::_put(const std::string& store, const std::string& key, const Json& record,
                 std::optional<Client> txn) {
  Client target = txn ? *txn : Client(*db_);
  mv::inTransaction(target, [&](mv::MervaskTransaction& t) {
    textStore(store).record(key).put(Client(t), record);
    if (store == "files") noteAttachmentKey(key, record);
    if (store == "files" && key.starts_with("expense-")) receiptSums_.erase(key.substr(8));
    if (session && synced(store) && !(store == "settings" && key == "sync")) {
      Json entry = Json::object();
      entry["entity"] = store;
      entry["id"] = key;
      entry["data"] = record;
      textStore("outbox").record(store + "/" + key).put(Client(t), entry);
    }
  });
  _ledgerTouched(store, key);
}

void Store::_del(const std::string& store, const std::string& key, std::optional<Client> txn) {
  Client target = txn ? *txn : Client(*db_);
  mv::inTransaction(target, [&](mv::MervaskTransaction& t) {
    textStore(store).record(key).delete_(Client(t));
    if (store == "files" && key.starts_with("expense-")) receiptSums_.erase(key.substr(8));
    if (session && synced(store)) {
      Json entry = Json::object();
      entry["entity"] = store;
      entry["id"] = key;
      entry["data"] = nullptr;
      textStore("outbox").record(store + "/" + key).put(Client(t), entry);
    }
  });
  _ledgerTouched(store, key);
}

std::int64_t Store::_log(const std::string& area, const std::string& entityId,
                         const std::string& action, const std::string& detail,
                         std::optional<Client> txn) {
  AuditEntry e{.entity = area,
               .entityId = entityId,
               .action = action,
               .detail = detail,
               .user = sessionUser(),
               .at = LocalDateTime::now()};
  Client target = txn ? *txn : Client(*db_);
  const std::int64_t key = auditStore().add(target, e.toJson()).asInt();
  noteAuditKey(entityId, key);
  return key;
}

void Store::_write(const std::function<void(Client)>& write) {
  db_->transaction([&](mv::MervaskTransaction& t) { write(Client(t)); });
}

std::string Store::exportAll() const {
  // Payroll and bank data in the clear: only for who may change the settings.
  _require(Permission::settingsWrite);
  Json out = Json::object();
  out["format"] = "korvane-backup";
  out["version"] = 1;
  out["exportedAt"] = LocalDateTime::now().toIso();
  out["company"] = company().toJson();
  for (const char* name : {"contacts", "articles", "documents", "projects", "expenses", "bank",
                           "recurring", "tasks", "assets", "recurringExpenses", "employees",
                           kEmployeeTimes, "cashbooks", "journal", "bookings"}) {
    Json list = Json::array();
    for (const auto& snap : textStore(name).find(Client(*db_))) list.push_back(*snap.valuePtr());
    out[name] = std::move(list);
  }
  Json audit = Json::array();
  for (const auto& snap : auditStore().find(Client(*db_))) audit.push_back(*snap.valuePtr());
  out["audit"] = std::move(audit);
  return out.dump(1);
}

std::int64_t Store::pendingChanges() const {
  Client t(*db_);
  std::int64_t n = textStore("outbox").count(t);
  // What the server refused waits unsent until its record changes.
  for (const SetAside& a : syncSetAside)
    if (a.refused && textStore("outbox").record(a.name).getSnapshot(t)) --n;
  return n;
}

void Store::_requeueNewEntities() {
  if (!session || _read("local", "requeue-v1")) return;
  _write([&](Client t) {
    for (const char* name : kRequeueStores) {
      for (const auto& snap : textStore(name).find(t)) {
        Json entry = Json::object();
        entry["entity"] = name;
        entry["id"] = snap.key().text();
        entry["data"] = *snap.valuePtr();
        textStore("outbox").record(std::string(name) + "/" + snap.key().text()).put(t, entry);
      }
    }
    textStore("local").record("requeue-v1").put(t, Json{{"at", LocalDateTime::now().toIso()}});
  });
}

// ---- loading ----

void Store::unreadableRecord(const std::string& store, const std::string& key,
                             const std::string& why) {
  unreadable.push_back({store, key, why});
  if (errorSink_)
    errorSink_("Datensatz " + store + "/" + key +
               " ist nicht lesbar und wurde übersprungen: " + why);
}

namespace {

// The documents of the firm in one array, one after another, each read
// straight into its place: the books find a listed document's position
// there by subtraction, and no document is ever held twice while loading.
template <class T>
class DocArray {
 public:
  explicit DocArray(std::size_t n) : slots_(std::allocator<T>().allocate(n)), made_(n, 0) {}
  ~DocArray() {
    for (std::size_t i = 0; i < made_.size(); ++i)
      if (made_[i]) slots_[i].~T();
    std::allocator<T>().deallocate(slots_, made_.size());
  }
  DocArray(const DocArray&) = delete;
  DocArray& operator=(const DocArray&) = delete;

  // Each slot is set once, by one reader.
  void set(std::size_t i, T&& value) {
    ::new (static_cast<void*>(slots_ + i)) T(std::move(value));
    made_[i] = 1;
  }
  bool made(std::size_t i) const { return made_[i] != 0; }
  // Closes the gaps of unreadable records, keeping the order; the number kept.
  std::size_t close() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < made_.size(); ++i) {
      if (!made_[i]) continue;
      if (kept != i) {
        ::new (static_cast<void*>(slots_ + kept)) T(std::move(slots_[i]));
        made_[kept] = 1;
        slots_[i].~T();
        made_[i] = 0;
      }
      ++kept;
    }
    return kept;
  }
  T* at(std::size_t i) { return slots_ + i; }

 private:
  T* slots_;
  std::vector<char> made_;  // not bool: readers set neighbouring slots at once
};

}  // namespace

template <class T>
void Store::loadList(const std::string& store, RecordList<T>& list) {
  list.clear();
  const auto records = textStore(store).find(Client(*db_));
  // Each record is unpacked, read and its tree freed at once, so the list
  // never holds every tree. That costs microseconds a record: a long list is
  // read in parts side by side and added in its order, so the list and the
  // unreadable records come out as if read one by one.
  const std::size_t n = records.size();
  constexpr bool isDoc = std::is_same_v<T, SalesDoc>;
  std::shared_ptr<DocArray<T>> together;
  if constexpr (isDoc) together = std::make_shared<DocArray<T>>(n);
  std::vector<std::unique_ptr<T>> read(isDoc ? 0 : n);
  std::vector<std::string> why(n);
  auto readPart = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      try {
        T value = T::fromJson(*records[i].valuePtr());
        if constexpr (isDoc)
          together->set(i, std::move(value));
        else
          read[i] = std::make_unique<T>(std::move(value));
      } catch (const std::exception& e) {
        why[i] = e.what();
      }
    }
  };
  const std::size_t parts = std::clamp<std::size_t>(n / 4096, 1, 8);
  std::vector<std::future<void>> running;
  for (std::size_t p = 1; p < parts; ++p)
    running.push_back(std::async(std::launch::async, readPart, n * p / parts, n * (p + 1) / parts));
  readPart(0, n / parts);
  for (auto& part : running) part.get();
  list.reserve(n);
  if constexpr (isDoc) {
    std::vector<char> good(n);
    for (std::size_t i = 0; i < n; ++i) good[i] = together->made(i);
    together->close();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (good[i])
        list.add(std::shared_ptr<T>(together, together->at(kept++)));
      else
        unreadableRecord(store, records[i].key().text(), why[i]);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      if (read[i])
        list.add(std::move(read[i]));
      else
        unreadableRecord(store, records[i].key().text(), why[i]);
    }
  }
}

void Store::_readAll() {
  unreadable.clear();
  if (auditBuild_.valid()) auditBuild_.wait();
  auditBuild_ = {};
  auditSince_.clear();
  auditIndex_.reset();
  attachmentIndex_.reset();
  receiptSums_.clear();
  docSearchTexts_.clear();
  company_.reset();
  books_.reset();
  companyUnreadable_ = false;
  if (auto stored = _read("settings", "company")) {
    try {
      company_ = CompanySettings::fromJson(*stored);
    } catch (const std::exception& e) {
      // Defaults let the firm work on; the stored record is never overwritten.
      unreadableRecord("settings", "company", e.what());
      companyUnreadable_ = true;
    }
  }
  if (!company_) company_ = CompanySettings{};
  // The audit index is built on a worker while the lists load.
  _buildAuditIndexLater();

  loadList("contacts", contacts);
  loadList("articles", articles);
  loadList("documents", docs);
  // The books read the list's own documents.
  books_ = Books::sharing(company(), sharedDocs());
  loadList("projects", projects);
  loadList("expenses", expenses);
  loadList("bank", bankTx);
  loadList("recurring", plans);
  loadList("cashbooks", cashBooks);
  loadList("tasks", tasks);
  loadList("recurringExpenses", recurringExpenses);
  loadList("assets", assets);
  splitEmployees_ = _splitEmployeeTimes();
  loadList("employees", employees);
  _loadEmployeeTimes();
  loadList("bookings", bookings);
  journalCheck_.reset();
  ledger_.reset();
  ledgerDirty_.clear();
  ledgerContacts_.clear();
  ledgerProjects_.clear();
  journal.clear();
  for (const auto& snap : textStore("journal").find(Client(*db_)))
    journal.push_back(*snap.valuePtr());
  budgets.clear();
  for (const auto& snap : textStore("settings").find(Client(*db_))) {
    if (!snap.key().text().starts_with("plan-")) continue;
    try {
      BudgetPlan plan = BudgetPlan::fromJson(*snap.valuePtr());
      budgets[plan.year] = std::move(plan);
    } catch (const std::exception& e) {
      unreadableRecord("settings", snap.key().text(), e.what());
    }
  }

  std::stable_sort(journal.begin(), journal.end(), [](const Json& a, const Json& b) {
    return readText(a, "to") < readText(b, "to");
  });
  // What the first search needs, made now: the search texts of every
  // document, on several threads.
  docSearchTexts_.prime(books_->documents(), books_->grossAndNetOfAll());
  // By now the worker has had the whole load for the audit index.
  _takeAuditIndex(true);
  employees.sort(
      [](const Employee& a, const Employee& b) { return lowerNameLess(a.name, b.name); });
  bookings.sort([](const ManualBooking& a, const ManualBooking& b) { return a.date < b.date; });
  contacts.sort(
      [](const ContactRecord& a, const ContactRecord& b) { return lowerNameLess(a.name, b.name); });
  bankTx.sort([](const BankTransaction& a, const BankTransaction& b) {
    return LocalDateTime::compare(a.date, b.date) > 0;
  });
  assets.sort([](const FixedAsset& a, const FixedAsset& b) { return a.number < b.number; });
}

const CompanySettings& Store::company() const {
  if (!company_) throw StateError("Die Firmeneinstellungen sind noch nicht geladen.");
  return *company_;
}

CompanySettings& Store::company() {
  if (!company_) throw StateError("Die Firmeneinstellungen sind noch nicht geladen.");
  return *company_;
}

void Store::_requireCompanyReadable() const {
  if (companyUnreadable_)
    throw StateError(
        "Die gespeicherten Firmeneinstellungen sind nicht lesbar und werden nicht "
        "überschrieben.");
}

void Store::restoreCompany() {
  auto stored = _read("settings", "company");
  company_ = stored && !companyUnreadable_ ? CompanySettings::fromJson(*stored) : CompanySettings{};
  if (books_) books_->company = CompanySettings(*company_);
}

}  // namespace korvane

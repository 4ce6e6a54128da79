/*
 * Looks up, saves, deletes and imports master data: contacts, articles, projects and cost centers.
 * Contacts carry the densest rules, as each may hold a debtor and a creditor account, and saving
 * refuses an account that another contact holds. The contact index answers questions about
 * numbers, names and accounts, and counts as current only while contactIndexAt_ equals the change
 * count of the stored contacts. Saving and importing contacts work on copies, write them in one
 * transaction, and only then change the list in memory and notify. The imports check every row
 * before the first write.
 */
#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/src/base/text_case.h"
#include "data/src/store.h"
#include "data/src/store_import.h"

namespace korvane {

namespace {

std::string stripped(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

struct AccountRange {
  const char* kind;
  std::int64_t from;
  std::int64_t to;
  // Bookings of parties without a contact go here; no contact holds it.
  std::int64_t collective;
  const char* collectiveName;
};
constexpr AccountRange kDebtors{"Debitor ", 10000, 69999, 69999, "Diverse Debitoren"};
constexpr AccountRange kCreditors{"Kreditor ", 70000, 99999, 99999, "Diverse Kreditoren"};

// Empty passes, as an account may be assigned later. For kDebtors 10000 passes, 70000 is out of
// range, and 69999 is refused as the collective account.
void checkRange(const std::string& account, const AccountRange& range) {
  if (account.empty()) return;
  auto n = wholeNumber(account);
  if (!n || *n < range.from || *n > range.to)
    throw FormatError(range.kind + account + " liegt nicht im Bereich " +
                      std::to_string(range.from) + "–" + std::to_string(range.to) + ".");
  if (*n == range.collective)
    throw FormatError("Konto " + account + " ist das Sammelkonto „" + range.collectiveName +
                      "“ für Belege ohne Kontakt.");
}

// A number of the range that a contact may hold.
bool inRange(std::optional<std::int64_t> n, const AccountRange& range) {
  return n && *n >= range.from && *n <= range.to && *n != range.collective;
}

template <class Contacts>
std::set<std::int64_t> usedAccounts(const Contacts& all) {
  // Debtor and creditor accounts go into one set, so a number counts as used whichever kind holds
  // it.
  std::set<std::int64_t> used;
  for (const auto& c : all)
    for (const auto* a : {&c.debtorAccount, &c.creditorAccount})
      if (auto n = wholeNumber(*a)) used.insert(*n);
  return used;
}

// The lowest number of the range from `from` on that is neither used nor the
// collective account.
std::optional<std::int64_t> lowestFree(const std::set<std::int64_t>& used,
                                       const AccountRange& range, std::int64_t from) {
  // With 10000 and 10001 used, a search from 10000 gives 10002. Nothing comes back when the range
  // is full; the caller turns that into an error.
  for (std::int64_t n = from; n <= range.to; ++n)
    if (!used.count(n) && n != range.collective) return n;
  return std::nullopt;
}

// Names in German alphabetical order ("Öko-Bau" before "Schreinerei").
bool nameLess(const std::string& a, const std::string& b) { return germanLess(a, b); }

}  // namespace

// Null for no id as well as for an id that is not in the list. The pointer leads to the record in
// the list itself, so a change through it is a change in memory only.
ContactRecord* Store::contact(const std::optional<std::string>& id) const {
  return id ? contacts.find(*id) : nullptr;
}
Article* Store::article(const std::optional<std::string>& id) const {
  return id ? articles.find(*id) : nullptr;
}
Project* Store::project(const std::optional<std::string>& id) const {
  return id ? projects.find(*id) : nullptr;
}
Employee* Store::employee(const std::optional<std::string>& id) const {
  return id ? employees.find(*id) : nullptr;
}

// Gives a changed copy for the caller to write, or nothing when the contact is unknown or already
// holds an account of that kind.
std::optional<ContactRecord> Store::_withPersonalAccount(
    const std::optional<std::string>& contactId, bool debtor) const {
  const ContactRecord* c = contact(contactId);
  if (!c || !(debtor ? c->debtorAccount : c->creditorAccount).empty()) return std::nullopt;
  const std::set<std::int64_t> used = usedAccounts(contacts);
  const AccountRange& range = debtor ? kDebtors : kCreditors;
  std::optional<std::int64_t> n = wholeNumber(c->number);
  // The contact's own number is preferred: number 10025 becomes debtor account 10025 when free. A
  // number that is taken, out of range or not numeric falls back to the lowest free one.
  if (!inRange(n, range) || used.count(*n)) n = lowestFree(used, range, range.from);
  if (!n)
    throw StateError("Keine freie Kontonummer zwischen " + std::to_string(range.from) + " und " +
                     std::to_string(range.to) + ".");
  ContactRecord next = *c;
  (debtor ? next.debtorAccount : next.creditorAccount) = std::to_string(*n);
  return next;
}

// Runs inside the caller's transaction and leaves the list alone, so the caller has to update it
// after the write.
void Store::_writePersonalAccount(const ContactRecord& c, Client t) {
  _put("contacts", c.id, c.toJson(), t);
  std::string detail = c.debtorAccount;
  if (!c.creditorAccount.empty()) detail += (detail.empty() ? "" : ", ") + c.creditorAccount;
  _log("contact", c.id, "Personenkonto vergeben", detail, t);
}

std::uint64_t Store::contactsChangeCount() const {
  const mervask::MervaskStore* stored = db_->findStore("contacts");
  return stored ? stored->changeCount() : 0;
}

// Built at first use, and again when the change count or the number of contacts differs from what
// it was built on. Methods that keep it up to date themselves must set contactIndexAt_ after their
// write, or the next call builds it anew.
ContactIndex& Store::_contactIndex() {
  const std::uint64_t at = contactsChangeCount();
  if (!contactIndex_ || at != contactIndexAt_ || contactIndex_->size() != contacts.size()) {
    contactIndex_.emplace();
    for (const ContactRecord& c : contacts) contactIndex_->add(c);
    contactIndexAt_ = at;
  }
  return *contactIndex_;
}

ContactRecord* Store::contactNamed(ContactRole role, std::string_view name) {
  const std::string* id = _contactIndex().named(role, lowerText(name));
  return id ? contacts.find(*id) : nullptr;
}

// Puts one saved contact in its place without sorting the whole list. The contact must be in the
// list already: last when it is new (no oldName), otherwise somewhere among the rest, which must
// be in order.
void Store::placeContact(const ContactRecord& kept, const std::optional<std::string>& oldName) {
  // The list is in German alphabetical order of the names (as nameLess sorts).
  auto nameOf = [&](const ContactRecord& r, const std::string& forKept) -> const std::string& {
    return &r == &kept ? forKept : r.name;
  };
  std::optional<std::size_t> at;
  if (oldName) {
    // Before this save the list was in order by the names as they were.
    const std::size_t first = contacts.firstWhere(
        [&](const ContactRecord& r) { return !nameLess(nameOf(r, *oldName), *oldName); });
    at = contacts.positionOf(&kept, first);
    // If the caller edited the record in the list itself, oldName may already be the new name and
    // the search may start too late; then the whole list is searched.
    if (!at) at = contacts.positionOf(&kept);
  } else {
    at = contacts.size() - 1;  // appended
  }
  if (!at) return;
  // With the contact at the end the others stand in unbroken order and its place can be searched
  // among them. In Abel, Bach, Cramer, renaming Abel to Bauer gives Bach, Cramer, Bauer, and then
  // index 1 as the place.
  contacts.move(*at, contacts.size() - 1);
  // After its equals, as a stable sort of the appended record would put it.
  std::size_t to = contacts.firstWhere(
      [&](const ContactRecord& r) { return &r == &kept || nameLess(kept.name, r.name); });
  contacts.move(contacts.size() - 1, std::min(to, contacts.size() - 1));
}

// Fills in a missing number and missing accounts, writes, then updates list and index. From
// index.remove on the index lacks this contact, and both ways out put it back, so nothing in
// between may return early.
ContactRecord& Store::saveContact(ContactRecord& c) {
  const std::string id = c.id;
  ContactRecord next = c;
  std::vector<ContactRecord> others;
  bool isNew = contacts.find(id) == nullptr;
  ContactIndex& index = _contactIndex();
  std::optional<std::string> oldName;
  if (const ContactRecord* old = contacts.find(id)) oldName = old->name;
  // The others as they are; the saved one comes back in once it is written.
  index.remove(id);
  try {
    // Inside the try, so that a missing right also goes through restore and puts the contact back
    // into the index.
    _require(Permission::contactsWrite);
    if (next.number.empty()) next.number = index.nextNumber(next.role);
    checkRange(next.debtorAccount, kDebtors);
    checkRange(next.creditorAccount, kCreditors);
    for (const auto* account : {&next.debtorAccount, &next.creditorAccount}) {
      if (account->empty()) continue;
      if (const std::string* holder = index.accountHolder(*account, id)) {
        const ContactRecord* other = contacts.find(*holder);
        const std::string name = other ? other->name : std::string();
        throw FormatError("Konto " + *account + " gehört schon zu " +
                          (name.empty() ? std::string("(ohne Namen)") : name) + ".");
      }
    }
    // The cheap case: only this contact can need accounts, so the others need no copy.
    if (!index.othersLackAccounts(id)) {
      index.assignAccounts(next);
    } else {
      // Other contacts lack accounts too (taken over or synced without): the
      // assignment over all of them, on copies so that a failed write changes none.
      std::vector<ContactRecord> all;
      all.reserve(contacts.size() + 1);
      for (const auto& other : contacts)
        if (other.id != id) all.push_back(other);
      all.push_back(next);
      std::set<std::string> changed;
      // The pointers lead into all, whose elements are popped and moved from below, so only the
      // ids are kept.
      for (const ContactRecord* changedOne : assignPersonalAccounts(all))
        changed.insert(changedOne->id);
      next = all.back();
      all.pop_back();
      for (auto& o : all)
        if (changed.count(o.id)) others.push_back(std::move(o));
    }
    _write([&](Client t) {
      _put("contacts", id, next.toJson(), t);
      _log("contact", id, isNew ? "angelegt" : "geändert", next.name, t);
      for (const auto& o : others) _writePersonalAccount(o, t);
    });
  } catch (...) {
    // The index takes the restored record, not the refused one; a contact that was never stored is
    // not found and stays out.
    restore(contacts, "contacts", id);
    if (const ContactRecord* cached = contacts.find(id)) index.add(*cached);
    throw;
  }
  ContactRecord& kept = keep(contacts, c, std::move(next));
  index.add(kept);
  for (auto& o : others)
    if (auto* cached = contacts.find(o.id)) {
      *cached = std::move(o);
      index.add(*cached);
    }
  placeContact(kept, oldName);
  // Read after the write, so that this save's own change does not make the next _contactIndex call
  // rebuild everything.
  contactIndexAt_ = contactsChangeCount();
  _notify();
  return kept;
}

// Returns how many contacts got an account; with none, nothing is written or notified.
// contactIndexAt_ stays as it is, so a moved change count makes the next use rebuild the index.
std::size_t Store::assignAllPersonalAccounts() {
  _require(Permission::contactsWrite);
  // Over copies, so that a refusal or a failed write changes no contact.
  std::vector<ContactRecord> all(contacts.begin(), contacts.end());
  std::vector<ContactRecord> changed;
  for (const ContactRecord* c : assignPersonalAccounts(all)) changed.push_back(*c);
  if (changed.empty()) return 0;
  _write([&](Client t) {
    for (const ContactRecord& c : changed) _writePersonalAccount(c, t);
  });
  for (ContactRecord& c : changed)
    if (ContactRecord* cached = contacts.find(c.id)) *cached = std::move(c);
  _notify();
  return changed.size();
}

void Store::deleteContact(const ContactRecord& c) {
  _require(Permission::contactsWrite);
  // Only final documents hold their contact; others do not stand in the way of deleting it.
  for (const auto& d : docs)
    if (d.contactId == c.id && d.isFinal())
      throw StateError("Kontakt hat abgeschlossene Belege und kann nicht gelöscht werden.");
  ContactIndex& index = _contactIndex();
  // c may be the record in the list, which is gone after _deleteRecord, so the id is copied for
  // the index.
  const std::string id = c.id;
  _deleteRecord(contacts, "contacts", "contact", id, c.name);
  index.remove(id);
  contactIndexAt_ = contactsChangeCount();
}

Article& Store::saveArticle(Article& a) {
  return _saveRecord<Article>(
      articles, "articles", a,
      [&](Article& next) {
        _require(Permission::articlesWrite);
        if (!next.number.empty()) return;
        // The highest numeric number plus one, so a deleted article never
        // makes the next number collide with an existing one.
        std::int64_t highest = 1000;
        // Numbers such as "A-7" do not count. With 1001 and 1005 the next is 1006; an empty list
        // starts at 1001.
        for (const auto& other : articles)
          if (auto n = wholeNumber(other.number)) highest = std::max(highest, *n);
        next.number = std::to_string(highest + 1);
      },
      [&](Client t, const Article& next, bool isNew) {
        _log("article", next.id, isNew ? "angelegt" : "geändert", next.name, t);
      });
}

void Store::deleteArticle(const Article& a) {
  _require(Permission::articlesWrite);
  _deleteRecord(articles, "articles", "article", a.id, a.name);
}

void Store::deleteProject(const Project& p) {
  _require(Permission::projectsWrite);
  for (const auto& d : docs)
    if (d.projectId == p.id && d.isFinal())
      throw StateError("Projekt hat abgeschlossene Belege und kann nicht gelöscht werden.");
  // Copied because p may be the record in the list that is removed at the end.
  const std::string id = p.id;
  const std::string name = p.name;
  // The project's files go with it in one transaction: the one named after its id and those
  // attached to its sheets.
  std::vector<std::string> files{"gaeb-" + id};
  for (const auto& sheet : p.sheets)
    for (const auto& att : attachments("sheet", sheet.id)) files.push_back("att-" + att.id);
  _write([&](Client t) {
    _del("projects", id, t);
    for (const auto& f : files) _del("files", f, t);
    _log("project", id, "gelöscht", name, t);
  });
  projects.remove(id);
  _notify();
}

Staff Store::staff() const { return Staff{.state = company().state}; }

void Store::saveCostCenters(const std::vector<CostCenter>& list) {
  std::set<std::string> seen;
  for (const auto& c : list) {
    // Compared without blanks around them, so "100" and " 100" are the same number. The whole list
    // is checked before the settings change.
    std::string n = stripped(c.number);
    if (n.empty() || !seen.insert(n).second)
      throw FormatError("Jede Kostenstelle braucht eine eindeutige Nummer.");
  }
  company().costCenters = list;
  // saveCompany restores the stored settings when it refuses.
  saveCompany();
}

namespace {

// The highest numbers of the two ranges nextContactNumber reads.
struct ContactNumbers {
  std::int64_t customers = 0, suppliers = 0;
  void note(const std::string& number) {
    // A number that is empty or not numeric becomes 0 and falls into neither range.
    const std::int64_t n = wholeNumber(number).value_or(0);
    if (n >= 10000 && n < 70000) customers = std::max(customers, n);
    if (n >= 70000 && n < 130000) suppliers = std::max(suppliers, n);
  }
  std::string next(ContactRole role) const {
    const bool supplier = role == ContactRole::supplier;
    const std::int64_t best = supplier ? suppliers : customers;
    // Zero stands for a range without numbers. A highest customer number of 10412 gives 10413;
    // without any supplier the first gets 70000.
    return std::to_string(best ? best + 1 : supplier ? 70000 : 10000);
  }
};

// The line break keeps name and postcode apart, so that the end of one cannot pass for the start
// of the other.
std::string namePlace(const ContactRecord& c) { return lowerText(c.name) + '\n' + c.postcode; }

template <class Error>
[[noreturn]] void refuseRow(const ContactRecord& c, const Error& e) {
  // Throws the type that was caught, so callers can still tell FormatError from StateError; the
  // name shows which row to correct.
  throw Error("Kontakt „" + (c.name.empty() ? std::string("(ohne Namen)") : c.name) +
              "“: " + e.what());
}

void inOneTransaction(Store& store, const std::function<void(Store::Client)>& write) {
  store.database()->transaction([&](mervask::MervaskTransaction& t) { write(Store::Client(t)); });
}

// Personal accounts for contacts added one after another to a list whose
// contacts all hold theirs: what assignPersonalAccounts over the list and
// the new contact gives it (its own number when free and in range, else the
// lowest free one), without sorting the whole list for every contact.
class AccountPool {
 public:
  explicit AccountPool(const std::vector<ContactRecord>& contacts) {
    for (const ContactRecord& c : contacts) take(c);
  }
  // The name of the contact that holds the account, or null.
  const std::string* holder(const std::string& account) const {
    auto it = used_.find(account);
    return it == used_.end() ? nullptr : &it->second;
  }
  void give(ContactRecord& c) {
    // The contact's own number is tried first and serves one account at most, as the ranges do not
    // overlap. A contact whose role is neither customer nor supplier gets both: number 10020, if
    // free, gives debtor account 10020 and the lowest free creditor account. Accounts already set
    // stay.
    const std::optional<std::int64_t> own = accountInteger(c.number);
    if (own && !used_.count(std::to_string(*own))) {
      if (c.role != ContactRole::supplier && c.debtorAccount.empty() && inRange(own, kDebtors))
        c.debtorAccount = std::to_string(*own);
      else if (c.role != ContactRole::customer && c.creditorAccount.empty() &&
               inRange(own, kCreditors))
        c.creditorAccount = std::to_string(*own);
    }
    if (c.role != ContactRole::supplier && c.debtorAccount.empty())
      c.debtorAccount = nextFree(kDebtors, debtorFrom_);
    if (c.role != ContactRole::customer && c.creditorAccount.empty())
      c.creditorAccount = nextFree(kCreditors, creditorFrom_);
    // Registered with whatever it now holds, so that no later contact is given the same account.
    take(c);
  }

 private:
  void take(const ContactRecord& c) {
    for (const std::string* a : {&c.debtorAccount, &c.creditorAccount})
      if (!a->empty()) used_.emplace(*a, c.name);
  }
  // Numbers are only taken here, so the lowest free one never moves back.
  std::string nextFree(const AccountRange& range, std::int64_t& from) {
    // Steps over the collective account and the used ones. The start then moves past the number
    // given out: with 10000 used, this returns 10001 and stands at 10002.
    while (from <= range.to && (from == range.collective || used_.count(std::to_string(from))))
      ++from;
    if (from > range.to)
      throw StateError("Keine freie Kontonummer zwischen " + std::to_string(range.from) + " und " +
                       std::to_string(range.to) + ".");
    return std::to_string(from++);
  }
  std::unordered_map<std::string, std::string> used_;  // account to its holder's name
  std::int64_t debtorFrom_ = kDebtors.from, creditorFrom_ = kCreditors.from;
};

std::string accountsText(const ContactRecord& c) {
  std::string detail = c.debtorAccount;
  if (!c.creditorAccount.empty()) detail += (detail.empty() ? "" : ", ") + c.creditorAccount;
  return detail;
}

}  // namespace

// Rows are checked in the order given and gathered in fresh; a refusal there throws before
// anything is written or the list is touched.
ImportCount importContacts(Store& store, const std::vector<ContactRecord>& rows) {
  store._require(Permission::contactsWrite);
  ImportCount count;
  std::unordered_set<std::string> numbers, places;
  ContactNumbers highest;
  // Called for the stored contacts and for each new row, so that a row repeated in the file counts
  // as present and the numbers go on rising.
  auto note = [&](const ContactRecord& c) {
    if (!c.number.empty()) numbers.insert(c.number);
    places.insert(namePlace(c));
    highest.note(c.number);
  };
  RecordList<ContactRecord>& contacts = store.contacts;
  std::vector<ContactRecord> all(contacts.begin(), contacts.end());
  const std::size_t stored = all.size();
  for (const ContactRecord& c : all) note(c);
  std::vector<ContactRecord> fresh;
  std::set<std::string> changed;
  // Built with the first new row: saving it would give every stored contact
  // its missing accounts, after which each later row only takes its own.
  std::optional<AccountPool> pool;
  for (const ContactRecord& row : rows) {
    if ((!row.number.empty() && numbers.count(row.number)) || places.count(namePlace(row))) {
      ++count.present;
      continue;
    }
    ContactRecord next = row;
    try {
      if (next.number.empty()) next.number = highest.next(next.role);
      checkRange(next.debtorAccount, kDebtors);
      checkRange(next.creditorAccount, kCreditors);
      for (const auto* account : {&next.debtorAccount, &next.creditorAccount}) {
        if (account->empty()) continue;
        const std::string* holder = nullptr;
        if (pool) {
          holder = pool->holder(*account);
        } else {
          for (const ContactRecord& other : all)
            if (other.debtorAccount == *account || other.creditorAccount == *account)
              holder = &other.name;
        }
        if (holder)
          throw FormatError("Konto " + *account + " gehört schon zu " +
                            (holder->empty() ? std::string("(ohne Namen)") : *holder) + ".");
      }
      if (pool) {
        pool->give(next);
      } else {
        // The row is in all when the pool is built, so its accounts are taken from the start. It
        // is left out of changed, which names stored contacts only.
        all.push_back(next);
        for (const ContactRecord* c : assignPersonalAccounts(all))
          if (c != &all.back()) changed.insert(c->id);
        next = all.back();
        pool.emplace(all);
      }
    } catch (const FormatError& e) {
      refuseRow(row, e);
    } catch (const StateError& e) {
      refuseRow(row, e);
    }
    // After the numbering, so that the next row without a number gets a higher one: 10413, then
    // 10414.
    note(next);
    fresh.push_back(std::move(next));
    ++count.imported;
  }
  if (fresh.empty()) return count;
  std::vector<ContactRecord> others;
  for (std::size_t i = 0; i < stored; ++i)
    if (changed.count(all[i].id)) others.push_back(std::move(all[i]));
  inOneTransaction(store, [&](Store::Client t) {
    for (const ContactRecord& c : fresh) {
      store._put("contacts", c.id, c.toJson(), t);
      store._log("contact", c.id, "angelegt", c.name, t);
    }
    for (const ContactRecord& o : others) {
      store._put("contacts", o.id, o.toJson(), t);
      store._log("contact", o.id, "Personenkonto vergeben", accountsText(o), t);
    }
  });
  for (ContactRecord& o : others)
    if (ContactRecord* cached = contacts.find(o.id)) *cached = std::move(o);
  contacts.reserve(contacts.size() + fresh.size());
  for (ContactRecord& c : fresh) contacts.add(std::move(c));
  // One sort at the end instead of placing each contact. The index is not touched here; the longer
  // list makes _contactIndex build it anew.
  contacts.sort(
      [](const ContactRecord& a, const ContactRecord& b) { return nameLess(a.name, b.name); });
  store._notify();
  return count;
}

// Takes the same course as importContacts without the accounts: match and number the rows on
// copies, write them together, then extend the list.
ImportCount importArticles(Store& store, const std::vector<Article>& rows) {
  store._require(Permission::articlesWrite);
  ImportCount count;
  std::unordered_set<std::string> numbers, names;
  std::int64_t highest = 1000;  // as saveArticle numbers
  auto note = [&](const Article& a) {
    if (!a.number.empty()) numbers.insert(a.number);
    names.insert(lowerText(a.name));
    if (auto n = wholeNumber(a.number)) highest = std::max(highest, *n);
  };
  RecordList<Article>& articles = store.articles;
  for (const Article& a : articles) note(a);
  std::vector<Article> fresh;
  for (const Article& row : rows) {
    if ((!row.number.empty() && numbers.count(row.number)) || names.count(lowerText(row.name))) {
      ++count.present;
      continue;
    }
    Article next = row;
    // With 1005 as the highest, two rows without a number get 1006 and 1007, since note raises
    // highest in between.
    if (next.number.empty()) next.number = std::to_string(highest + 1);
    note(next);
    fresh.push_back(std::move(next));
    ++count.imported;
  }
  if (fresh.empty()) return count;
  inOneTransaction(store, [&](Store::Client t) {
    for (const Article& a : fresh) {
      store._put("articles", a.id, a.toJson(), t);
      store._log("article", a.id, "angelegt", a.name, t);
    }
  });
  articles.reserve(articles.size() + fresh.size());
  // Appended in the order of the rows; unlike the contacts, the articles are not sorted here.
  for (Article& a : fresh) articles.add(std::move(a));
  store._notify();
  return count;
}

}  // namespace korvane

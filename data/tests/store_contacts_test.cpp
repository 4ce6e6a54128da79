// Contact saves served from the index of the other contacts give what a
// save over all contacts gives: the same numbers, the same personal
// accounts, the list in order by name, also after changes the index did not
// see (another device's contacts, an import without accounts).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "core/src/base/text_case.h"
#include "core/src/ledger/ledger_accounts.h"
#include "data/tests/store_fixture.h"

namespace korvane::testing {
namespace {

using StoreContacts = StoreFixture;

// The rule of a save, over every contact, as the repository applied it
// before it kept an index: the next number over all, the accounts assigned
// over all, the saved one with the accounts it received.
std::map<std::string, ContactRecord> savedOverAll(const RecordList<ContactRecord>& cached,
                                                  ContactRecord next) {
  std::vector<ContactRecord> all;
  for (const ContactRecord& c : cached)
    if (c.id != next.id) all.push_back(c);
  if (next.number.empty()) {
    const std::int64_t base = next.role == ContactRole::supplier ? 70000 : 10000;
    std::int64_t best = 0;
    for (const ContactRecord& c : all) {
      const std::int64_t n = wholeNumber(c.number).value_or(0);
      if (n >= base && n < base + 60000) best = std::max(best, n);
    }
    next.number = std::to_string(best ? best + 1 : base);
  }
  all.push_back(next);
  assignPersonalAccounts(all);
  std::map<std::string, ContactRecord> out;
  for (ContactRecord& c : all) out.emplace(c.id, std::move(c));
  return out;
}

std::map<std::string, ContactRecord> byId(const RecordList<ContactRecord>& list) {
  std::map<std::string, ContactRecord> out;
  for (const ContactRecord& c : list) out.emplace(c.id, c);
  return out;
}

void expectSameContacts(const std::map<std::string, ContactRecord>& got,
                        const std::map<std::string, ContactRecord>& want, const std::string& step) {
  ASSERT_EQ(got.size(), want.size()) << step;
  for (const auto& [id, w] : want) {
    const ContactRecord& g = got.at(id);
    EXPECT_EQ(g.name, w.name) << step;
    EXPECT_EQ(g.number, w.number) << step << " " << w.name;
    EXPECT_EQ(g.debtorAccount, w.debtorAccount) << step << " " << w.name;
    EXPECT_EQ(g.creditorAccount, w.creditorAccount) << step << " " << w.name;
  }
}

// German alphabetical order: "Öztürk" with the O, before "zimmer".
void expectInNameOrder(const RecordList<ContactRecord>& list, const std::string& step) {
  for (std::size_t i = 1; i < list.size(); ++i)
    ASSERT_FALSE(germanLess(list[i].name, list[i - 1].name))
        << step << ": " << list[i - 1].name << " vor " << list[i].name;
}

TEST_F(StoreContacts, IndexedSavesGiveWhatASaveOverAllGives) {
  std::mt19937 random(4711);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  // Few names, so that equal names in other case meet.
  const char* kNames[] = {"Müller", "müller", "Bau AG", "Anna",
                          "Öztürk", "zimmer", "Bau ag", "Ede"};
  const ContactRole kRoles[] = {ContactRole::customer, ContactRole::supplier, ContactRole::both};
  int made = 0;
  for (int step = 0; step < 600; ++step) {
    const std::string what = "Schritt " + std::to_string(step);
    const int action = store_->contacts.empty() ? 0 : pick(10);
    if (action <= 4) {
      // A new contact, now and then with its own number or accounts.
      ContactRecord c;
      c.id = "k" + std::to_string(made++);
      c.name = std::string(kNames[pick(8)]) + " " + std::to_string(pick(5));
      c.role = kRoles[pick(3)];
      if (pick(6) == 0) c.number = std::to_string(10000 + pick(40));
      if (pick(8) == 0 && c.role != ContactRole::supplier)
        c.debtorAccount = std::to_string(10000 + pick(60));
      const auto want = savedOverAll(store_->contacts, c);
      const auto before = byId(store_->contacts);
      try {
        store_->saveContact(c);
      } catch (const FormatError&) {
        // An account that another holds: refused, and nothing changed.
        expectSameContacts(byId(store_->contacts), before, what);
        continue;
      }
      expectSameContacts(byId(store_->contacts), want, what);
    } else if (action <= 6) {
      // A rename or a new role of one that exists, on a copy.
      ContactRecord c = store_->contacts[pick(static_cast<int>(store_->contacts.size()))];
      if (pick(2))
        c.name = std::string(kNames[pick(8)]) + " neu";
      else
        c.role = kRoles[pick(3)];
      const auto want = savedOverAll(store_->contacts, c);
      store_->saveContact(c);
      expectSameContacts(byId(store_->contacts), want, what);
    } else if (action <= 8) {
      const ContactRecord gone = store_->contacts[pick(static_cast<int>(store_->contacts.size()))];
      store_->deleteContact(gone);
      EXPECT_FALSE(store_->contact(gone.id)) << what;
    } else {
      // Another device's contact without accounts, as the sync stores it.
      ContactRecord c;
      c.id = "fremd" + std::to_string(made++);
      c.name = kNames[pick(8)];
      c.role = kRoles[pick(3)];
      putRaw("contacts", c.id, c.toJson());
      store_->contacts.add(c);
      store_->contacts.sort([](const ContactRecord& x, const ContactRecord& y) {
        return germanLess(x.name, y.name);
      });
    }
    expectInNameOrder(store_->contacts, what);
    if (HasFatalFailure()) return;
  }
  // What is in memory is what is on disk.
  const auto held = byId(store_->contacts);
  reopen();
  expectSameContacts(byId(store_->contacts), held, "nach Neuöffnen");
}

// A number given back by a deletion is the lowest free one again.
TEST_F(StoreContacts, AccountsOfDeletedContactsAreGivenOutAgain) {
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) {
    ContactRecord c;
    c.name = "Lieferant " + std::to_string(i);
    c.role = ContactRole::supplier;
    ids.push_back(store_->saveContact(c).id);
  }
  EXPECT_EQ(store_->contact(ids[1])->creditorAccount, "70001");
  store_->deleteContact(*store_->contact(ids[1]));
  ContactRecord both;
  both.name = "Beides GmbH";
  both.role = ContactRole::both;
  const ContactRecord& saved = store_->saveContact(both);
  EXPECT_EQ(saved.number, "10000");
  EXPECT_EQ(saved.debtorAccount, "10000");
  EXPECT_EQ(saved.creditorAccount, "70001");
}

TEST_F(StoreContacts, TheDuplicateNameTestSeesEveryChange) {
  ContactRecord a;
  a.name = "Müller Bau";
  store_->saveContact(a);
  EXPECT_EQ(store_->contactNamed(ContactRole::customer, "MÜLLER BAU")->id, a.id);
  EXPECT_FALSE(store_->contactNamed(ContactRole::supplier, "müller bau"));
  ContactRecord renamed = *store_->contact(a.id);
  renamed.name = "Meier";
  store_->saveContact(renamed);
  EXPECT_FALSE(store_->contactNamed(ContactRole::customer, "Müller Bau"));
  // Written behind the repository's back, as the sync does.
  ContactRecord synced;
  synced.id = "vom-server";
  synced.name = "Schulz";
  putRaw("contacts", synced.id, synced.toJson());
  store_->contacts.add(synced);
  EXPECT_EQ(store_->contactNamed(ContactRole::customer, "schulz")->id, "vom-server");
}

}  // namespace
}  // namespace korvane::testing

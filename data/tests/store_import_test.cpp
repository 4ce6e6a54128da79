// Contacts and articles of a file: whole or not at all, one transaction and
// one notice, and the same numbers and accounts as saving row by row.
#include <gtest/gtest.h>

#include <map>

#include "core/src/base/text_case.h"
#include "data/src/store_import.h"
#include "data/tests/store_fixture.h"

namespace korvane {
namespace {

using testing::StoreFixture;

class StoreImportTest : public StoreFixture {
 protected:
  static ContactRecord row(std::string name, std::string number = "", std::string postcode = "",
                           ContactRole role = ContactRole::customer) {
    ContactRecord c;
    c.name = std::move(name);
    c.number = std::move(number);
    c.postcode = std::move(postcode);
    c.role = role;
    return c;
  }
  static Article article(std::string name, std::string number = "") {
    Article a;
    a.name = std::move(name);
    a.number = std::move(number);
    return a;
  }
  // A stored contact without personal accounts, as a sync may bring one.
  static Json withoutAccounts() {
    Json j = row("Alt", "10003", "", ContactRole::both).toJson();
    j["id"] = "old";
    return j;
  }
};

// Saves the rows one after another, with the same presence rule.
void rowByRow(Store& s, const std::vector<ContactRecord>& rows) {
  for (const ContactRecord& r : rows) {
    bool present = false;
    for (const ContactRecord& c : s.contacts)
      present = present || (!r.number.empty() && r.number == c.number) ||
                (lowerText(r.name) == lowerText(c.name) && r.postcode == c.postcode);
    if (present) continue;
    ContactRecord copy = r;
    s.saveContact(copy);
  }
}

TEST_F(StoreImportTest, ContactsGetTheNumbersAndAccountsOfSavingRowByRow) {
  // Stored before: one contact still without a personal account, as after a sync.
  putRaw("contacts", "old", withoutAccounts());
  reopen();
  const std::vector<ContactRecord> rows = {
      row("Bau AG", "", "50667"),
      row("bau ag", "", "50667"),  // repeats the first row: present
      row("Bau AG", "", "10115"),  // another postcode: new
      row("Lieferant", "", "", ContactRole::supplier),
      row("Beide", "K-9", "", ContactRole::both),
      row("Eigene Nummer", "10010"),
      row("Doppelt", "10010"),  // the number of the row before: present
      row("Ohne Zahl", "K-12"),
      row("ALT", "", ""),  // the stored contact in other letters: present
  };
  const ImportCount count = importContacts(*store_, rows);
  EXPECT_EQ(count.imported, 6u);
  EXPECT_EQ(count.present, 3u);
  std::map<std::string, std::string> batch;
  for (const ContactRecord& c : reopen().contacts)
    batch[c.name + (c.postcode.empty() ? "" : " " + c.postcode)] =
        c.number + "/" + c.debtorAccount + "/" + c.creditorAccount;

  // The same rows saved one by one into a second firm.
  const auto other = path_.parent_path() / (path_.stem().string() + "-rows.db");
  std::filesystem::remove(other);
  auto db = factory_.openDatabase(other.string());
  textStore("contacts").record("old").put(mervask::DatabaseClient(*db), withoutAccounts());
  auto single = Store::_load(db);
  rowByRow(*single, rows);
  std::map<std::string, std::string> expected;
  for (const ContactRecord& c : single->contacts)
    expected[c.name + (c.postcode.empty() ? "" : " " + c.postcode)] =
        c.number + "/" + c.debtorAccount + "/" + c.creditorAccount;
  single->close();
  EXPECT_EQ(batch, expected);
  EXPECT_EQ(batch.size(), 7u);
  EXPECT_FALSE(batch["Alt"].ends_with("//"));  // the stored contact got its accounts too
}

TEST_F(StoreImportTest, ARefusedRowOrWriteStoresNothingAndSendsNoNotice) {
  ContactRecord kept = row("Schulz");
  store_->saveContact(kept);
  int notices = 0;
  auto handle = store_->listen([&notices] { ++notices; });
  const std::vector<ContactRecord> before(store_->contacts.begin(), store_->contacts.end());

  ContactRecord outOfRange = row("Falsch");
  outOfRange.debtorAccount = "5";
  ContactRecord taken = row("Zweiter");
  taken.debtorAccount = kept.debtorAccount;
  struct Case {
    std::vector<ContactRecord> rows;
    std::string message;
  };
  const Case cases[] = {
      {{row("Erster"), outOfRange},
       "Kontakt „Falsch“: Debitor 5 liegt nicht im Bereich 10000–69999."},
      {{row("Erster"), taken},
       "Kontakt „Zweiter“: Konto " + kept.debtorAccount + " gehört schon zu Schulz."},
  };
  for (const Case& c : cases) {
    try {
      importContacts(*store_, c.rows);
      ADD_FAILURE() << c.message;
    } catch (const FormatError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  // A disk that refuses the write.
  fs_.failWrites = true;
  EXPECT_ANY_THROW(importContacts(*store_, {row("Erster"), row("Zweiter")}));
  EXPECT_ANY_THROW(importArticles(*store_, {article("Fliese")}));
  fs_.failWrites = false;
  EXPECT_EQ(std::vector<ContactRecord>(store_->contacts.begin(), store_->contacts.end()), before);
  EXPECT_TRUE(store_->articles.empty());
  EXPECT_EQ(notices, 0);
  handle.reset();
  EXPECT_EQ(reopen().contacts.size(), 1u);
  EXPECT_TRUE(store_->articles.empty());

  // A role that may not write contacts.
  signInAs(Role::taxAdvisor);
  EXPECT_THROW(importContacts(*store_, {row("Neu")}), StateError);
  EXPECT_THROW(importArticles(*store_, {article("Neu")}), StateError);
  EXPECT_EQ(reopen().contacts.size(), 1u);
}

TEST_F(StoreImportTest, ManyRowsAreOneNoticeAndLandSorted) {
  int notices = 0;
  auto handle = store_->listen([&notices] { ++notices; });
  std::vector<ContactRecord> rows;
  for (const char* name : {"Zimmer", "anton", "Mitte"}) rows.push_back(row(name));
  EXPECT_EQ(importContacts(*store_, rows).imported, 3u);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(store_->contacts[0].name, "anton");
  EXPECT_EQ(store_->contacts[2].name, "Zimmer");
  EXPECT_EQ(importContacts(*store_, rows).present, 3u);
  EXPECT_EQ(notices, 1);  // nothing new, nothing written
  EXPECT_EQ(store_->auditFor(store_->contacts[0].id).size(), 1u);
}

TEST_F(StoreImportTest, ArticlesArePresentByNumberOrNameAndNumberedAsSaving) {
  Article stored = article("Fliese", "1005");
  store_->saveArticle(stored);
  int notices = 0;
  auto handle = store_->listen([&notices] { ++notices; });
  const ImportCount count =
      importArticles(*store_, {
                                  article("FLIESE", "X-1"),  // the stored name in other letters
                                  article("Fuge", "1005"),   // the stored number
                                  article("Kleber", "A-7"),
                                  article("Spachtel", "A-7"),  // the number of the row before
                                  article("Silikon"),
                                  article("Grundierung"),
                              });
  EXPECT_EQ(count.imported, 3u);
  EXPECT_EQ(count.present, 3u);
  EXPECT_EQ(notices, 1);
  std::map<std::string, std::string> numbers;
  for (const Article& a : reopen().articles) numbers[a.name] = a.number;
  EXPECT_EQ(
      numbers,
      (std::map<std::string, std::string>{
          {"Fliese", "1005"}, {"Kleber", "A-7"}, {"Silikon", "1006"}, {"Grundierung", "1007"}}));
}

}  // namespace
}  // namespace korvane

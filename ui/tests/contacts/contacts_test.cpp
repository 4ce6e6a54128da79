// The contact editor's rules and its working copy over a real repository.
#include <gtest/gtest.h>

#include "ui/contacts/contacts.h"
#include "ui/tests/documents/doc_fixture.h"

namespace korvane::ui {
namespace {

// Checks the rules as plain functions on records, without a repository or an editor model.
TEST(ContactRules, TagsVatIdsPersonsAndDefaults) {
  using V = std::vector<std::string>;
  // An entry of blanks and the empty one after the last comma are dropped, and the blank before a
  // tag is trimmed.
  EXPECT_EQ(tagsOf("Rahmenvertrag, ,Privatkunde,"), (V{"Rahmenvertrag", "Privatkunde"}));
  EXPECT_EQ(tagsOf(""), V{});
  EXPECT_EQ(vatIdOf("de 123 456 789"), "DE123456789");

  ContactRecord legacy;
  legacy.contactPerson = "  Frau Meier ";
  // The record has a contact person as text but no list of persons. addPerson first turns that
  // text into a trimmed, primary person and then appends the new one, which makes two. The old
  // text field keeps its blanks.
  addPerson(legacy);
  ASSERT_EQ(legacy.persons.size(), 2u);
  EXPECT_EQ(legacy.persons[0].lastName, "Frau Meier");
  EXPECT_TRUE(legacy.persons[0].isPrimary);
  EXPECT_FALSE(legacy.persons[1].isPrimary);
  EXPECT_EQ(legacy.contactPerson, "  Frau Meier ");
  ContactRecord fresh;
  // With no text to take over, the added person is the first one and so becomes primary.
  addPerson(fresh);
  EXPECT_TRUE(fresh.persons[0].isPrimary);
  // Making one person primary takes the mark from the other.
  setPrimaryPerson(legacy, 1, true);
  EXPECT_FALSE(legacy.persons[0].isPrimary);
  EXPECT_TRUE(legacy.persons[1].isPrimary);

  ContactRecord c;
  // Entries 0 and 2 are delivery addresses, entry 1 is a postal address. Making entry 2 the
  // default must clear entry 0, since there is one default per kind.
  c.addresses = {{.kind = AddressKind::delivery, .isDefault = true},
                 {.kind = AddressKind::postal, .isDefault = true},
                 {.kind = AddressKind::delivery}};
  setDefaultAddress(c, 2, true);
  EXPECT_FALSE(c.addresses[0].isDefault);
  EXPECT_TRUE(c.addresses[1].isDefault);  // another kind keeps its default
  EXPECT_TRUE(c.addresses[2].isDefault);
}

// Adds nothing to the base; it only gives these tests a suite name of their own.
class ContactEditor : public testing::DocScreens {};

TEST_F(ContactEditor, InputRulesAndTheWorkingCopy) {
  ContactEditorModel m;
  m.setStoreContext(context.get());
  m.start("");
  EXPECT_EQ(m.title(), "Neuer Kontakt");
  EXPECT_TRUE(m.isNew());
  // Values are tidied as they are set, not at saving: the checks further down read them from the
  // working copy before save() is called for the first time.
  m.set("countryCode", " at ");
  m.set("vatId", "atu 1234 5678");
  m.set("website", " www.meier.at ");
  // A discount of zero is kept as no discount at all.
  m.setDiscount("0");
  // The role decides which parts of the form appear: a supplier gets the creditor fields, but
  // neither the debtor fields nor the inspections.
  m.setRole("supplier");
  EXPECT_FALSE(m.form()["showDebtor"].toBool());
  EXPECT_TRUE(m.form()["showCreditor"].toBool());
  EXPECT_FALSE(m.form()["showInspections"].toBool());
  m.setCompany(false);
  EXPECT_EQ(m.form()["nameLabel"].toString(), "Name *");
  EXPECT_FALSE(m.form()["showContactPerson"].toBool());
  EXPECT_EQ(m.working().countryCode, "AT");
  EXPECT_EQ(m.working().vatId, "ATU12345678");
  EXPECT_EQ(m.working().website, "www.meier.at");
  EXPECT_FALSE(m.working().discountPercent);
  // Blanks do not count as a name, so save() refuses and no contact is stored.
  m.set("name", "   ");
  EXPECT_FALSE(m.save());
  EXPECT_EQ(notices->last(), "Name fehlt");
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_TRUE(store().contacts.empty());
}

TEST_F(ContactEditor, SavingGivesTheStoredContactAndARefusalChangesNoList) {
  ContactRecord& taken = customer("Schulz");
  const std::string takenAccount = taken.debtorAccount;
  ContactEditorModel m;
  m.setStoreContext(context.get());
  // Starts with a value that is no id, so a finished signal that never came would show in the
  // lookup below.
  QString saved = "-";
  QObject::connect(&m, &ContactEditorModel::finished, &m, [&](const QString& id) { saved = id; });
  m.start("");
  m.set("name", "Meier");
  ASSERT_TRUE(m.save());
  const ContactRecord* stored = store().contact(saved.toStdString());
  ASSERT_NE(stored, nullptr);
  EXPECT_FALSE(stored->number.empty());  // numbered by the repository
  const std::string number = stored->number;

  ContactEditorModel edit;
  edit.setStoreContext(context.get());
  edit.start(saved);
  EXPECT_EQ(edit.title().toStdString(), "Kontakt " + number);
  // Changes only the working copy; the title must not follow it.
  edit.set("number", "99999");
  EXPECT_EQ(edit.title().toStdString(), "Kontakt " + number);  // the number it was opened with
  // An account can belong to one contact only. Taking the one of Schulz makes save() fail with a
  // message that names the owner.
  edit.set("debtorAccount", QString::fromStdString(takenAccount));
  // A copy of all the records, so the later comparison would notice a change in any field and not
  // just in the number of contacts.
  const std::vector<ContactRecord> before(store().contacts.begin(), store().contacts.end());
  EXPECT_FALSE(edit.save());
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(notices->last(), "Konto " + takenAccount + " gehört schon zu Schulz.");
  EXPECT_EQ(std::vector<ContactRecord>(store().contacts.begin(), store().contacts.end()), before);
  EXPECT_EQ(edit.working().number, "99999");  // the working copy stays as typed
}

TEST_F(ContactEditor, DeletingAsksAndARefusalKeepsTheDialog) {
  ContactRecord& c = customer();
  const std::string id = c.id;
  SalesDoc d = draft();
  d.contactId = id;
  store().saveDoc(d);
  // The finalised invoice is what stands in the way of deleting this contact.
  store().finalizeDoc(d);
  ContactEditorModel m;
  m.setStoreContext(context.get());
  int finished = 0;
  QObject::connect(&m, &ContactEditorModel::finished, &m, [&](const QString&) { ++finished; });
  m.start(QString::fromStdString(id));
  m.remove();
  ASSERT_EQ(m.question().kind, "confirm");
  EXPECT_EQ(m.question().content["message"].toString(), "Bauherr Meier wird gelöscht.");
  // The refusal comes only after the question was answered with yes. finished is not sent, so the
  // dialog has no signal to close on, and the contact is still in the store.
  m.answer(m.question().id, true);
  EXPECT_EQ(notices->last(), "Kontakt hat abgeschlossene Belege und kann nicht gelöscht werden.");
  EXPECT_EQ(finished, 0);
  EXPECT_NE(store().contact(id), nullptr);
}

}  // namespace
}  // namespace korvane::ui

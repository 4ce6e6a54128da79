// The contacts page over a real repository: its filters, open amounts,
// vCard export and the CSV import, whole or not at all.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <filesystem>

#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "ui/contacts/contacts.h"
#include "ui/tests/documents/doc_fixture.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;

// Built from the source directory, so the tests find their files whatever the working directory
// is.
fs::path fixture(const std::string& name) {
  return fs::path(KORVANE_SOURCE_DIR) / "testdata/contacts" / name;
}
QByteArray bytesOf(const std::string& name) {
  const std::string b = testing::fileBytes(fixture(name));
  return QByteArray(b.data(), static_cast<qsizetype>(b.size()));
}

// The helpers store contacts through the repository and build a page on the same context; names()
// turns the ids the page lists back into names for comparison.
class ContactsPage : public testing::DocScreens {
 protected:
  // The context has to be set before componentComplete(), as it would be when QML creates the
  // model.
  std::unique_ptr<ContactsPageModel> page() {
    auto m = std::make_unique<ContactsPageModel>();
    m->setStoreContext(context.get());
    m->componentComplete();
    return m;
  }
  // Gives back the stored record, from which a test can read the number the repository assigned.
  ContactRecord& contact(const std::string& name, ContactRole role, std::vector<std::string> tags,
                         const std::string& city = "", const std::string& postcode = "") {
    ContactRecord c;
    c.name = name;
    c.role = role;
    c.tags = std::move(tags);
    c.city = city;
    c.postcode = postcode;
    return store().saveContact(c);
  }
  // Looks each listed id up in the store and keeps the page's order. The result of the lookup is
  // used unchecked, which relies on the page listing only contacts of this store.
  std::vector<std::string> names(const ContactsPageModel& m) {
    std::vector<std::string> out;
    for (const std::string& id : m.listedIds()) out.push_back(store().contact(id)->name);
    return out;
  }
};

using Names = std::vector<std::string>;

TEST_F(ContactsPage, RoleCategoryAndSearchFilters) {
  contact("Beide GmbH", ContactRole::both, {"Rahmenvertrag"}, "Bonn", "53111");
  // Only the number is kept, as a copy, so nothing here refers to the stored record while more
  // contacts are saved. The search cases below are built from it.
  const std::string kunde = contact("Kunde KG", ContactRole::customer, {"Privat"}, "Köln").number;
  contact("Lieferant AG", ContactRole::supplier, {"Rahmenvertrag", "Baustoffe"});
  auto m = page();
  struct Case {
    const char* role;
    const char* category;
    std::string search;
    Names listed;
  };
  // Role, category and search must all match. A contact with the role "both" passes the customer
  // and the supplier filter alike. "customer" with "Baustoffe" gives nothing, because the one
  // contact with that tag is a supplier.
  const Case cases[] = {
      {"", "", "", {"Beide GmbH", "Kunde KG", "Lieferant AG"}},
      {"customer", "", "", {"Beide GmbH", "Kunde KG"}},
      {"supplier", "", "", {"Beide GmbH", "Lieferant AG"}},
      {"", "Rahmenvertrag", "", {"Beide GmbH", "Lieferant AG"}},
      {"customer", "Baustoffe", "", {}},        // the chip stays offered, the list is empty
      {"", "", kunde + " KÖLN", {"Kunde KG"}},  // number, blank, city in any case
      {"", "", "köln " + kunde, {}},            // not the other way round
      {"", "", "baustoffe", {"Lieferant AG"}},  // the tags are searched too
      {"", "", " bonn", {"Beide GmbH"}},        // not trimmed: the blank before the city
  };
  for (const Case& c : cases) {
    // All three filters are set in every round, so nothing is left over from the case before.
    m->setRoleFilter(c.role);
    m->setCategory(c.category);
    m->setSearchText(QString::fromStdString(c.search));
    EXPECT_EQ(names(*m), c.listed) << c.role << "/" << c.category << "/" << c.search;
    // The label counts the listed contacts and not the stored ones, down to "vCard (0)" for an
    // empty list.
    EXPECT_EQ(m->vcardLabel().toStdString(), "vCard (" + std::to_string(c.listed.size()) + ")");
  }
  // Every tag of every contact, sorted by character code, whatever is listed.
  QStringList tags;
  // The last case left a single contact listed, yet all three tags are offered. "Rahmenvertrag" is
  // on two contacts and appears once.
  for (const QVariant& v : m->categories()) tags << v.toMap()["tag"].toString();
  EXPECT_EQ(tags, (QStringList{"Baustoffe", "Privat", "Rahmenvertrag"}));
}

TEST_F(ContactsPage, RowsShowNumberPlaceTagsAndOpenAmounts) {
  ContactRecord& c = customer();
  c.leitwegId = "04011000-1234512345-06";
  c.tags = {"Stammkunde"};
  store().saveContact(c);
  // Copied because the id is needed again after further saves.
  const std::string id = c.id;
  ContactRecord nameless;
  nameless.isCompany = false;
  store().saveContact(nameless);
  // Two finalised invoices for the same contact, 595 each: the first stays open, the second is
  // paid in full by one payment. The row must therefore show 595 and not 1190.
  SalesDoc d = draft();
  d.contactId = id;
  store().saveDoc(d);
  SalesDoc& open = store().finalizeDoc(d);  // 595,00 € open
  SalesDoc paid = draft();
  paid.contactId = id;
  store().saveDoc(paid);
  SalesDoc& settled = store().finalizeDoc(paid);
  store().addPayment(settled,
                     Payment{.date = LocalDateTime::now(), .amount = Decimal::parse("595")});
  (void)open;

  auto m = page();
  ASSERT_EQ(m->count(), 2);
  auto row = [&](int i, int role) { return m->data(m->index(i), role); };
  // Sorted by lower-case name: "" comes first.
  EXPECT_EQ(row(0, ContactsPageModel::TitleRole).toString(), "(ohne Namen)");
  EXPECT_FALSE(row(0, ContactsPageModel::CompanyRole).toBool());
  // With nothing open the text is empty, not an amount of zero.
  EXPECT_EQ(row(0, ContactsPageModel::OpenRole).toString(), "");
  // The parts are joined in a fixed order: number, postcode and city, the mere word "Leitweg-ID"
  // in place of the id itself, then the tag.
  EXPECT_EQ(row(1, ContactsPageModel::SubtitleRole).toString().toStdString(),
            store().contact(id)->number + " · 50733 Köln · Leitweg-ID · Stammkunde");
  EXPECT_EQ(row(1, ContactsPageModel::OpenRole).toString(), "offen 595,00 €");
}

TEST_F(ContactsPage, VcardOfTheListedContacts) {
  contact("Anna Berg", ContactRole::customer, {});
  contact("Lieferant AG", ContactRole::supplier, {});
  auto m = page();
  m->setRoleFilter("supplier");
  // The export follows the filter: two contacts are stored, one is listed, and so one card is
  // written.
  const QString vcf = QString::fromUtf8(m->vcardBytes());
  EXPECT_EQ(vcf.count("BEGIN:VCARD"), 1);
  EXPECT_TRUE(vcf.contains("Lieferant AG"));
  EXPECT_EQ(m->vcardFileName(), "Kontakte_Korvane.vcf");
}

TEST_F(ContactsPage, ImportCountsPresentRowsAndRowsWithoutNames) {
  contact("Bauhaus Meier GmbH", ContactRole::customer, {}, "Köln", "50733");
  int changes = 0;
  // Connected after the first contact was saved, so the counter sees only what the import sends.
  QObject::connect(context.get(), &StoreContext::changed, context.get(), [&] { ++changes; });
  auto m = page();
  ASSERT_TRUE(m->importBytes(bytesOf("kontakte-gut.csv")));
  EXPECT_EQ(changes, 1);  // one notice for the whole file
  EXPECT_EQ(notices->last(),
            "3 Kontakte importiert, 2 bereits vorhanden, 1 Zeile ohne Namen übersprungen");
  EXPECT_FALSE(notices->lastIsError());
  // One contact from before plus the three imported ones; the two rows already present and the row
  // without a name add nothing.
  EXPECT_EQ(m->count(), 4);

  struct Case {
    const char* file;
    std::string summary;
  };
  // importBytes gets no file name, so encoding and separator have to be found in the bytes. The
  // summary says "Zeilen" for two skipped rows and leaves that part out when no row was skipped.
  const Case files[] = {
      {"kontakte-bom-komma.csv",
       "2 Kontakte importiert, 0 bereits vorhanden, 2 Zeilen ohne Namen übersprungen"},
      {"kontakte-latin1-tab.txt", "2 Kontakte importiert, 0 bereits vorhanden"},
  };
  for (const Case& f : files) {
    EXPECT_TRUE(m->importBytes(bytesOf(f.file))) << f.file;
    EXPECT_EQ(notices->last(), f.summary) << f.file;
  }
  // Two columns are enough for an import, and the summary uses the singular for one contact.
  EXPECT_TRUE(m->importBytes("Firma;Ort\nZimmerei Holm;Bonn\n"));
  EXPECT_EQ(notices->last(), "1 Kontakt importiert, 0 bereits vorhanden");
  // Both pointers lead into the store's list. They are taken after the last import, so no later
  // insertion can move the records they point to.
  const ContactRecord* gross = nullptr;
  const ContactRecord* mueller = nullptr;
  for (const ContactRecord& c : store().contacts) {
    // The comma is part of the name and also this file's separator, so the name arrives whole only
    // if the quotes around it are respected.
    if (c.name == "Ingenieurbüro Groß, Bauleitung") gross = &c;
    if (c.name == "Jürgen Müller") mueller = &c;
  }
  ASSERT_NE(gross, nullptr);  // UTF-8 with BOM, "," and quotes
  EXPECT_EQ(gross->number, "10100");
  ASSERT_NE(mueller, nullptr);  // Latin-1 and tabs
  // This row is stored as a person and not as a company.
  EXPECT_FALSE(mueller->isCompany);
}

// A code typed with blanks around it, or a no-break space copied along, is
// stored as the code alone, from the editor as from a file.
TEST_F(ContactsPage, CountryCodesAreStoredTrimmedFromTheEditorAndTheImport) {
  // The second row has a no-break space in front and an em space behind. Both take several bytes
  // in UTF-8, so trimming ASCII blanks alone would leave them in. Lower case is raised too: "at"
  // with a tab in front becomes "AT". "CH" is already in the stored form and must pass unchanged.
  const struct {
    std::string typed, stored;
  } rows[] = {{" DE ", "DE"}, {"\u00A0de\u2003", "DE"}, {"\tat", "AT"}, {"CH", "CH"}};
  auto m = page();
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    // Every round uses new names, such as "Firma 1" for the editor and "Datei Firma 1" for the
    // file, because the import skips a name that is already present.
    const std::string name = "Firma " + std::to_string(++n);
    ContactEditorModel editor;
    editor.setStoreContext(context.get());
    editor.start("");
    editor.set("name", QString::fromStdString(name));
    editor.set("countryCode", QString::fromStdString(row.typed));
    ASSERT_TRUE(editor.save());
    const std::string csv = "Firma;Land\nDatei " + name + ";" + row.typed + "\n";
    ASSERT_TRUE(m->importBytes(QByteArray::fromStdString(csv)));
    // Looks up both records of this round, so the editor and the import are held to the same
    // result.
    for (const std::string& stored : {name, "Datei " + name}) {
      const auto it = std::find_if(store().contacts.begin(), store().contacts.end(),
                                   [&](const ContactRecord& c) { return c.name == stored; });
      // Has to be an ASSERT: the next line dereferences the iterator.
      ASSERT_NE(it, store().contacts.end()) << stored;
      EXPECT_EQ(it->countryCode, row.stored) << stored;
    }
  }
}

TEST_F(ContactsPage, ARefusedFileStoresNothing) {
  customer("Schulz");
  auto m = page();
  // Schulz is included in the count, so the comparison at the end also shows that a refused file
  // removes nothing.
  const std::size_t before = store().contacts.size();
  struct Case {
    QByteArray bytes;
    const char* message;
  };
  // Four reasons for a refusal: a quote left open, a header without any name column, control
  // characters, and a header with no rows below it. Where one line is to blame, the message gives
  // its number.
  const Case cases[] = {
      {bytesOf("kontakte-fehlerhaft.csv"), "CSV: Anführungszeichen ab Zeile 3 nicht geschlossen"},
      {bytesOf("kontakte-ohne-name.csv"),
       "CSV: Die Kopfzeile (Zeile 1) hat keine Spalte für den Namen („Firma“, „Name“, "
       "„Vorname“ oder „Nachname“)."},
      {bytesOf("kontakte-binaer.csv"),
       "CSV: Zeile 2 enthält Steuerzeichen – ist das eine Textdatei?"},
      {"Firma;Ort\n", "CSV enthält keine Datenzeilen"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(m->importBytes(c.bytes)) << c.message;
    EXPECT_EQ(notices->last(), c.message);
    EXPECT_TRUE(notices->lastIsError());
  }
  EXPECT_EQ(store().contacts.size(), before);
  // Opens the repository again and counts there, so the check covers what was stored and not only
  // the list in memory.
  EXPECT_EQ(repo->open()->contacts.size(), before);
}

TEST_F(ContactsPage, AReadOnlyRoleGetsTheRepositorysRefusal) {
  // The role is switched and the context reopened before the page is made, so the page works under
  // the read-only role from the start.
  repo->signInAs(Role::taxAdvisor);
  repo->reopen(*context);
  auto m = page();
  // The same file is imported without complaint in another test, so the refusal here is due to the
  // role and not to the content.
  EXPECT_FALSE(m->importBytes(bytesOf("kontakte-gut.csv")));
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(notices->last(),
            "Keine Berechtigung: Kontakte bearbeiten (Rolle Steuerberater (nur lesen)).");
  EXPECT_TRUE(store().contacts.empty());
}

// The files of the import as a user would hand them over, the vCard of what
// they brought and the firm database after both.
TEST_F(ContactsPage, OutputFilesOfTheImport) {
  const fs::path out = testing::testOutDir("contacts");
  // Without overwrite_existing, copy_file would fail on a second run, when the copies are already
  // in the output directory.
  for (const char* name : {"kontakte-gut.csv", "kontakte-fehlerhaft.csv"})
    fs::copy_file(fixture(name), out / name, fs::copy_options::overwrite_existing);
  auto m = page();
  EXPECT_TRUE(m->importBytes(bytesOf("kontakte-gut.csv")));
  EXPECT_FALSE(m->importBytes(bytesOf("kontakte-fehlerhaft.csv")));
  // The counting test got three new contacts from this file, with Bauhaus Meier GmbH stored
  // beforehand. Here the store starts empty, so that contact is new as well: 3 + 1 = 4. The other
  // row reported as present there repeats a name within the file.
  EXPECT_EQ(m->count(), 4);
  // No filter is set, so the export holds all four contacts.
  const QByteArray vcf = m->vcardBytes();
  const fs::path card =
      testing::writeOut(out / "Kontakte_Korvane.vcf", std::string(vcf.constData(), vcf.size()));
  // The address books' own reader takes every card.
  const testing::ToolResult read = testing::runTool(
      testing::debianPython() +
      " -c 'import sys, vobject; print(len(list(vobject.readComponents(open(sys.argv[1], "
      "encoding=\"utf-8\").read()))))' " +
      testing::shellQuote(card.string()));
  EXPECT_EQ(read.exitCode, 0);
  // The Python line prints the number of cards it could read; the line break comes from print.
  EXPECT_EQ(read.output, "4\n");
  // The context lets go of the store before the database file is copied.
  context->setStore(nullptr);
  fs::copy_file(repo->path(), out / "firma-nach-import.db", fs::copy_options::overwrite_existing);
  const std::string db = testing::fileBytes(out / "firma-nach-import.db");
  // Searches the raw bytes of the database file. Finding a name from the accepted file shows that
  // names can be found this way, which is what gives the missing name in the next check its
  // meaning.
  EXPECT_NE(db.find("Dachdeckerei Schulz"), std::string::npos);
  EXPECT_EQ(db.find("Gerüstbau Lenz"), std::string::npos);  // the refused file left nothing
}

}  // namespace
}  // namespace korvane::ui

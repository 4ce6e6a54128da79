// The chart of accounts page and the account dialog over a real repository.
#include <gtest/gtest.h>

#include "ui/books/accounts_ui.h"
#include "ui/tests/books/books_fixture.h"

namespace korvane::ui {
namespace {

// Puts the page and the dialog on the same store context, so an account saved in the dialog can be
// looked up in the page's list.
class AccountsScreens : public testing::BooksScreens {
 protected:
  void SetUp() override {
    // Must run first, because the lines below use the context that the base fixture provides.
    testing::BooksScreens::SetUp();
    page = std::make_unique<AccountsPageModel>();
    page->setStoreContext(context.get());
    // QML calls this once an element's properties are set. The page is created from C++ here, so
    // the test calls it, after the store context is in place.
    page->componentComplete();
    dialog.setStoreContext(context.get());
  }
  // Reads the chart member, which lets a derived fixture run the same set-up under another chart.
  CompanySettings firm() const override {
    CompanySettings f = testing::completeFirm();
    f.chartOfAccounts = chart;
    return f;
  }
  int rowOf(const std::string& number) const {
    // Held in a local so that begin and end belong to the same container. A missing number gives
    // -1, which is why tests check the result before passing it to row().
    const auto listed = page->listed();
    auto it = std::find(listed.begin(), listed.end(), number);
    return it == listed.end() ? -1 : static_cast<int>(it - listed.begin());
  }
  ContactRecord& contact(const char* name, ContactRole role, const char* debtor) {
    ContactRecord c;
    c.name = name;
    c.role = role;
    c.debtorAccount = debtor;
    return s().saveContact(c);
  }
  std::string chart = "SKR03";
  std::unique_ptr<AccountsPageModel> page;
  LedgerAccountDialogModel dialog;
};

class Skr04Accounts : public AccountsScreens {
 protected:
  void SetUp() override {
    // Assigned before the base set-up, so firm() already answers SKR04 if it is asked during it.
    chart = "SKR04";
    AccountsScreens::SetUp();
  }
};

TEST_F(AccountsScreens, FiltersSearchAndRows) {
  ContactRecord& meier = contact("Meier Bau", ContactRole::customer, "10001");
  EXPECT_EQ(page->title(), "Kontenplan SKR03");
  EXPECT_TRUE(page->canEdit());
  EXPECT_EQ(rowOf("10001"), -1);  // "Sachkonten" leaves personal accounts out
  ASSERT_GE(rowOf("1200"), 0);
  page->setFilter("debtors");
  for (const std::string& n : page->listed()) EXPECT_GE(n, "10000");
  // ASSERT ends the test here, as the next line would otherwise ask for row -1.
  ASSERT_GE(rowOf("10001"), 0);
  const BookRow debtor = page->row(rowOf("10001"));
  EXPECT_EQ(debtor.title.toStdString(), meier.name);
  EXPECT_EQ(debtor.subtitle, "Debitor");  // no source label
  EXPECT_FALSE(debtor.tappable);
  page->setFilter("all");
  // Upper case on purpose: titles written "Bank" must still be found.
  page->setQuery("BANK");
  for (const std::string& n : page->listed()) {
    const BookRow r = page->row(rowOf(n));
    EXPECT_TRUE(r.title.contains("Bank", Qt::CaseInsensitive) || r.subtitle.contains("Bank")) << n;
  }
  EXPECT_GE(rowOf("1200"), 0);
  page->setQuery("nichts dergleichen");
  EXPECT_EQ(page->count(), 0);
}

TEST_F(AccountsScreens, TheDialogTakesTheKindFromTheNumberAndTheRepositoryJudges) {
  dialog.start("");
  EXPECT_EQ(dialog.title(), "Sachkonto anlegen");
  EXPECT_TRUE(dialog.isNew());
  // The blanks around the number must not keep the kind from being derived from it.
  dialog.setNumber(" 8400 ");
  EXPECT_EQ(dialog.form()["kind"], "revenue");
  EXPECT_TRUE(dialog.form()["showRate"].toBool());
  // A kind picked by hand overrides the derived one, and the rate field goes away with revenue.
  dialog.setKind("asset");
  EXPECT_FALSE(dialog.form()["showRate"].toBool());
  dialog.setKind("debtor");  // not offered: the kind stays
  EXPECT_EQ(dialog.form()["kind"], "asset");
  EXPECT_EQ(dialog.functions()[0].toMap()["label"], "– keine –");
  EXPECT_EQ(dialog.kinds().size(), 6);
  struct Case {
    const char* number;
    const char* name;
    const char* rate;
    const char* message;
  };
  const Case refused[] = {
      {"10005", "Kunde", "", "Personenkonten (ab 10000) entstehen aus den Kontakten."},
      {"12a", "Sonder", "", "Kontonummer muss eine Zahl sein."},
      {"4711", "  ", "", "Bezeichnung fehlt."},
      // A minus would book negative VAT on every posting.
      {"8401", "Erlöse Sonder", "-19", "Steuersatz ungültig."},
  };
  // Each case starts a new dialog, so nothing typed for the previous one carries over. The kind is
  // set after the number and is the same for all four, which leaves number, name or rate as the
  // reason for the refusal.
  for (const Case& c : refused) {
    dialog.start("");
    dialog.setNumber(c.number);
    dialog.setName(c.name);
    dialog.setKind("revenue");
    dialog.setRate(c.rate);
    EXPECT_FALSE(dialog.save()) << c.message;
    EXPECT_EQ(notices->last(), c.message);
    EXPECT_TRUE(notices->lastIsError());
  }
  dialog.start("");
  // The same number and name were refused above with the rate -19, so the rate alone made the
  // difference.
  dialog.setNumber("8401");
  dialog.setName("Erlöse Sonder");
  dialog.setKind("revenue");
  dialog.setRate("19");
  // An inactive account stays in the list and is shown struck through.
  dialog.setActive(false);
  EXPECT_TRUE(dialog.save());
  const int row = rowOf("8401");
  ASSERT_GE(row, 0);
  const BookRow r = page->row(row);
  // Three parts: the kind, the automatic tax rate, and the mark of an account the firm added
  // itself.
  EXPECT_EQ(r.subtitle, "Ertrag · Automatik 19 % · eigenes");
  EXPECT_TRUE(r.struck);
  // An existing account: its number is kept, the title names it.
  dialog.start("8401");
  EXPECT_EQ(dialog.title(), "Sachkonto 8401");
  EXPECT_FALSE(dialog.isNew());
  dialog.setName("Erlöse anders");
  EXPECT_EQ(s().accountChart()["8401"]->name, "Erlöse Sonder");  // a copy until saved
  EXPECT_TRUE(dialog.save());
  EXPECT_EQ(s().accountChart()["8401"]->name, "Erlöse anders");
}

TEST_F(Skr04Accounts, RevenueLiesElsewhere) {
  dialog.start("");
  // Under SKR03 the revenue example was 8400; here 4400 must give the same kind, so the derivation
  // has to depend on the firm's chart.
  dialog.setNumber("4400");
  EXPECT_EQ(dialog.form()["kind"], "revenue");
}

TEST_F(AccountsScreens, PersonalAccountsMissingAndShared) {
  // Contacts as another device or an older version left them.
  auto raw = [&](const char* id, const char* name, const char* debtor) {
    ContactRecord c;
    c.id = id;
    c.name = name;
    c.debtorAccount = debtor;
    // Written with put and not saveContact, so a missing or shared account number stays exactly as
    // given.
    repo->put("contacts", id, c.toJson());
  };
  raw("c-1", "Ohne Konto", "");
  repo->reopen(*context);
  EXPECT_EQ(page->assignLabel(), "1 Kontakt ohne Personenkonto: vergeben");
  // Gives c-1 a number, so it no longer counts in the checks further down.
  page->assignAll();
  EXPECT_EQ(notices->last(), "1 Kontakt hat ein Personenkonto bekommen.");
  EXPECT_TRUE(page->assignLabel().isEmpty());
  raw("c-2", "Schmidt", "10100");
  raw("c-3", "", "10100");
  raw("c-4", "Zweiter ohne", "");
  raw("c-5", "Dritter ohne", "");
  repo->reopen(*context);
  // c-2 and c-3 share 10100, and the contact without a name still has to be identifiable in the
  // message.
  EXPECT_EQ(page->duplicates(),
            "Doppelt vergeben: 10100 ((ohne Namen), Schmidt). Im Kontakt eine andere Nummer "
            "eintragen.");
  // Only c-4 and c-5 are left without a number, which also brings the plural wording.
  EXPECT_EQ(page->assignLabel(), "2 Kontakte ohne Personenkonto: vergeben");
  // Without the rights, neither the button nor the dialog.
  repo->signInAs(Role::taxAdvisor);
  repo->reopen(*context);
  // c-4 and c-5 still lack a number, so the empty label comes from the role and not from the data.
  EXPECT_TRUE(page->assignLabel().isEmpty());
  EXPECT_FALSE(page->canEdit());
  EXPECT_FALSE(page->row(0).tappable);
}

TEST_F(AccountsScreens, TheConsultantsChartComesInOrSaysWhyNot) {
  // 1200 and 4711 count as new, although the chart lists 1200 from the start; "abc" is no number
  // and is the skipped line.
  page->importBytes("Konto;Bezeichnung\n1200;Hausbank\n4711;Sonderkonto\nabc;Fehler\n");
  EXPECT_EQ(notices->last(), "Liste: 2 neu, 0 Bezeichnungen geändert, 1 Zeile übersprungen.");
  EXPECT_EQ(s().accountChart()["1200"]->name, "Hausbank");
  // Now 1200 has a stored name that differs, while 4711 is unchanged and is counted nowhere. With
  // nothing skipped, that part of the notice is left out.
  page->importBytes("Konto;Bezeichnung\n1200;Hausbank Köln\n4711;Sonderkonto\n");
  EXPECT_EQ(notices->last(), "Liste: 0 neu, 1 Bezeichnung geändert.");
  // The third header field is the data category: 21 is refused because account labels need 20.
  page->importBytes("EXTF;700;21;Buchungsstapel;7\nKonto;Beschriftung\n");
  EXPECT_EQ(
      notices->last(),
      "Keine Konten gelesen: Keine DATEV-Kontenbeschriftungen (Datenkategorie 21, erwartet 20)");
  EXPECT_TRUE(notices->lastIsError());
  const auto path = file("gross.csv", "Konto;Bezeichnung\n");
  // Extends the small file to one byte over the limit, the smallest size that must be refused,
  // without the test building that much content.
  std::filesystem::resize_file(path, kChosenFileLimit + 1);
  page->importFile(QUrl::fromLocalFile(QString::fromStdString(path.string())));
  EXPECT_EQ(notices->last(), "Die Datei ist zu groß (höchstens 64 MiB).");
  // Removed at once because of its size.
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace korvane::ui

// Text templates and payment terms: one default per group, the dialogs'
// input rules, and a save that touches nothing but the two lists.
#include <gtest/gtest.h>

#include "ui/documents/templates.h"
#include "ui/tests/documents/doc_fixture.h"

namespace korvane::ui {
namespace {

// Fields not named here keep the defaults of TextTemplate. An empty types list makes a general
// template, which is how the "Alle" entries below are built.
TextTemplate tmpl(const char* name, TextKind kind, std::vector<DocType> types, bool isDefault) {
  TextTemplate t;
  t.name = name;
  t.kind = kind;
  t.types = std::move(types);
  t.isDefault = isDefault;
  return t;
}

// Names come out in list order, so one comparison shows which defaults survived and that the list
// was not reordered.
std::vector<std::string> defaults(const CompanySettings& s) {
  std::vector<std::string> out;
  for (const auto& t : s.textTemplates)
    if (t.isDefault) out.push_back(t.name);
  return out;
}

TEST(Templates, OneDefaultPerKindAndTypes) {
  using V = std::vector<std::string>;
  CompanySettings s;
  s.textTemplates = {tmpl("Rechnung", TextKind::head, {DocType::invoice}, true),
                     tmpl("Angebot", TextKind::head, {DocType::offer}, true)};
  // The second argument is an element of the very list being worked on: it is the template that
  // keeps its flag, and others give way to it.
  onlyOneDefault(s, s.textTemplates[1]);
  EXPECT_EQ(defaults(s), (V{"Rechnung", "Angebot"}));  // disjoint types: both stay
  s.textTemplates.push_back(tmpl("Alle", TextKind::head, {}, true));
  // Taken anew through back() because push_back may move the elements; a reference from before it
  // could dangle.
  onlyOneDefault(s, s.textTemplates.back());
  EXPECT_EQ(defaults(s), (V{"Rechnung", "Angebot", "Alle"}));  // general beside chosen types
  s.textTemplates.push_back(tmpl("Alle 2", TextKind::head, {}, true));
  // Same kind and same empty types list as "Alle", so the newer one wins and "Alle" loses its
  // flag. The templates with chosen types are untouched.
  onlyOneDefault(s, s.textTemplates.back());
  EXPECT_EQ(defaults(s), (V{"Rechnung", "Angebot", "Alle 2"}));

  CompanySettings t;
  t.textTemplates = {tmpl("RE+GU", TextKind::head, {DocType::invoice, DocType::creditNote}, true),
                     tmpl("Fuß", TextKind::foot, {DocType::creditNote}, true),
                     tmpl("GU", TextKind::head, {DocType::creditNote}, true)};
  // One shared type is enough to displace: "GU" and "RE+GU" are both head texts and meet in
  // creditNote, so "RE+GU" loses the flag for invoices too. "Fuß" has the same type but another
  // kind and stays.
  onlyOneDefault(t, t.textTemplates[2]);
  EXPECT_EQ(defaults(t), (V{"Fuß", "GU"}));
}

TEST(Templates, OneDefaultTermAndTheTermDialog) {
  CompanySettings s;
  s.paymentTerms.resize(3);
  // Starting with three flags shows that entries before and after the chosen one are both cleared.
  for (auto& t : s.paymentTerms) t.isDefault = true;
  onlyOneDefaultTerm(s, s.paymentTerms[1]);
  EXPECT_FALSE(s.paymentTerms[0].isDefault);
  EXPECT_TRUE(s.paymentTerms[1].isDefault);
  EXPECT_FALSE(s.paymentTerms[2].isDefault);

  TermEdit edit;
  PaymentTerm start;
  start.days = 30;
  edit.begin(start);
  edit.setDays("dreißig");  // letters keep the days
  EXPECT_EQ(edit.value().days, 30);
  // Unlike letters, zero is a real entry; the summary words it as immediate payment.
  edit.setDays("0");
  EXPECT_EQ(edit.summary(), "sofort ohne Abzug");
  edit.setSkonto("2");
  EXPECT_EQ(edit.summary(), "sofort ohne Abzug");  // no discount days: no discount
  // The net days are still 0 here, yet the 10 is kept, as the summary below shows. The setters
  // take the fields in any order, and check() is what compares them.
  edit.setSkontoDays("10");
  edit.setDays("30");
  EXPECT_EQ(edit.summary(), "30 Tage netto, 2 % Skonto bei Zahlung in 10 Tagen");
  // Zero percent counts as no discount, even with 10 discount days still entered.
  edit.setSkonto("0");
  EXPECT_FALSE(edit.value().skontoPercent);
}

TEST(Templates, PreviewAndPlaceholderHelp) {
  // The line break turns into a single space, so the preview stays on one line.
  EXPECT_EQ(templatePreview("Guten Tag,\nanbei"), "Guten Tag, anbei");
  // Just the two ends are pinned; placeholders between them can change without touching this test.
  EXPECT_TRUE(placeholderHelp().starts_with("Platzhalter: {Kunde}  {Ansprechpartner}  {Anrede}"));
  EXPECT_TRUE(placeholderHelp().ends_with("{Kontaktperson}  {IBAN}"));
}

TEST(Templates, TakenOnlyWithWhatTheyNeed) {
  struct Case {
    const char* name;
    const char* text;
    const char* nameError;
    const char* textError;
  };
  // Blanks and line breaks alone count as empty, for the name as for the text. The first row
  // expects both messages from one check(), so the name's error must not hide the text's.
  const Case cases[] = {
      {"", "", "Bitte einen Namen eingeben.", "Bitte den Text der Vorlage eingeben."},
      {"  ", "Guten Tag", "Bitte einen Namen eingeben.", ""},
      {"Kopf", " \n ", "", "Bitte den Text der Vorlage eingeben."},
      {"Kopf", "Guten Tag", "", ""},
  };
  for (const Case& c : cases) {
    TemplateEdit edit;
    // A fresh edit for each row, so no message carries over from the row before.
    edit.begin(TextTemplate{});
    edit.setName(c.name);
    edit.setText(c.text);
    // An empty expected message means no error: the first character is then the terminating zero.
    // check() must be true exactly when both are empty.
    EXPECT_EQ(edit.check(), *c.nameError == 0 && *c.textError == 0) << c.name << "/" << c.text;
    EXPECT_EQ(edit.nameError(), c.nameError);
    EXPECT_EQ(edit.textError(), c.textError);
  }
}

TEST(Templates, CashDiscountDaysWithinTheNetDays) {
  struct Case {
    const char* days;
    const char* skontoDays;
    bool taken;
  };
  // The limit is inclusive: 30 of 30 days is taken, 21 of 14 is not. With 0 net days there is no
  // room for 7. An empty field sets no period and passes, while a negative one is refused.
  const Case cases[] = {{"30", "10", true}, {"30", "30", true}, {"14", "21", false},
                        {"0", "7", false},  {"14", "", true},   {"14", "-2", false}};
  for (const Case& c : cases) {
    TermEdit edit;
    edit.begin(PaymentTerm{});
    edit.setDays(c.days);
    edit.setSkonto("2");
    edit.setSkontoDays(c.skontoDays);
    EXPECT_EQ(edit.check(), c.taken) << c.days << "/" << c.skontoDays;
    EXPECT_EQ(edit.skontoDaysError().isEmpty(), c.taken);
  }
  TermEdit edit;
  edit.begin(PaymentTerm{});
  // No percent is typed this time; the period is still compared, and the message names the net
  // days entered.
  edit.setDays("14");
  edit.setSkontoDays("21");
  edit.check();
  EXPECT_EQ(edit.skontoDaysError(),
            "Die Skonto-Frist darf nicht länger sein als das Zahlungsziel (14 Tage).");
}

// Adds nothing to the fixture; gtest takes the suite name from the class.
class TemplatesSection : public testing::DocScreens {};

TEST_F(TemplatesSection, DialogsEditTheSettingsPageCopyThatOnlyItsSaveStores) {
  SettingsModel page;
  page.setStoreContext(context.get());
  TemplatesModel m;
  // The dialogs' model works on the host page's copy of the settings, so the page must have its
  // store context first.
  m.setHost(&page);
  EXPECT_EQ(m.templatesTitle(), "Textvorlagen (0)");
  EXPECT_EQ(m.noTermsText(),
            "Noch keine. Es gilt das Zahlungsziel von 14 Tagen aus den Firmendaten.");
  // An index of -1 starts a new template; 0 and up opens the one at that place.
  m.editTemplate(-1);
  m.templateEdit()->setName("Kopf Rechnung");
  m.templateEdit()->setText("Sehr geehrte Damen und Herren,");
  m.templateEdit()->toggleType("invoice");
  m.templateEdit()->setDefault(true);
  m.applyTemplate();
  EXPECT_EQ(m.groups().size(), 1);
  EXPECT_EQ(m.groups()[0].toMap()["label"].toString(), "Kopftext");
  // Editing works on a copy: without "Übernehmen" nothing changes.
  m.editTemplate(0);
  m.templateEdit()->setName("Verworfen");
  EXPECT_EQ(m.settings().textTemplates[0].name, "Kopf Rechnung");
  // Without a name it is not taken over.
  m.editTemplate(-1);
  m.templateEdit()->setText("Ohne Namen");
  m.applyTemplate();
  EXPECT_EQ(m.settings().textTemplates.size(), 1u);
  EXPECT_EQ(m.templateEdit()->nameError(), "Bitte einen Namen eingeben.");
  m.editTerm(-1);
  // A new term starts with the same 14 days that the empty list's text names.
  EXPECT_EQ(m.termEdit()->value().days, 14);
  m.termEdit()->setDefault(true);
  m.applyTerm();
  // The page is changed; nothing is stored before its "Speichern".
  EXPECT_TRUE(page.dirty());
  EXPECT_TRUE(store().company().textTemplates.empty());

  // Meanwhile a document was finalised: its number must survive the save.
  SalesDoc d = finalised();
  const auto next = store().company().nextNumbers;
  // Without any numbers the comparisons after the save would hold for the wrong reason.
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(m.settings().textTemplates.size(), 1u);  // the notice kept the page's edits
  // The page's copy was made before the document got its number. Writing that copy back whole
  // would reset nextNumbers, so the save may carry over just the edited lists.
  ASSERT_TRUE(page.save());
  EXPECT_EQ(store().company().nextNumbers, next);
  EXPECT_EQ(store().company().textTemplates.size(), 1u);
  EXPECT_EQ(store().company().paymentTerms.size(), 1u);
  // Reads the stored record back, so the check covers what was written and not just the object in
  // memory.
  auto stored = CompanySettings::fromJson(*store()._read("settings", "company"));
  EXPECT_EQ(stored.nextNumbers, next);
  EXPECT_EQ(stored.textTemplates[0].name, "Kopf Rechnung");
  EXPECT_FALSE(page.dirty());
}

}  // namespace
}  // namespace korvane::ui

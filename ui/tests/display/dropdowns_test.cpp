// Every drop-down of the program worked from the keyboard on a real window.
// Each group walks pages of the dock and the dialogs a user opens from
// them; on each, the drop-downs are found by their type, so a new one is
// tried without a change here. Each is opened and answered with a letter
// and Space, with the arrows and Enter, with Escape, and the arrows move its
// choice while it is closed: the program has to live through all of it, and
// each box keeps what was picked. Two groups pick with the mouse, some with
// the next field typed into at once, and read the pick back from outside:
// the record saved and opened again, the list, the database, the journal.
// A row per drop-down goes to testout/display/dropdowns.json (the place,
// its objectName, the keys sent, each entry picked and what was held
// afterwards, whether all were kept, whether the program lived); each key is
// on record before it goes, so a crash leaves its row as not alive, with the
// key that ended the program last.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDate>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "data/tests/support/sync_test_server.h"
#include "ui/tests/display/display_app.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class DisplayDropDowns;
using Group = NamedRun<DisplayDropDowns>;
std::span<const Group> groups();

class DisplayDropDowns : public DisplayTest, public ::testing::WithParamInterface<Group> {
 public:
  // ---- The places ----
  // The pages of the dock, each as the dock's button or its menu "Mehr"
  // offers it.
  void pagesOfTheDock() {
    startProgram();
    firstStart();
    QStringList labels;
    for (QQuickItem* i : shownOf("QQuickItem"))
      if (i->objectName().startsWith("dock:")) labels << i->objectName().mid(5);
    if (item("dockMore")) {
      click("dockMore");
      waitFor([&] { return !shownOf("QQuickMenuItem").isEmpty(); }, 5000);
      for (QQuickItem* i : shownOf("QQuickMenuItem"))
        if (i->objectName().startsWith("dock:")) labels << i->objectName().mid(5);
      press(Qt::Key_Escape);
    }
    labels.removeDuplicates();
    labels.removeAll("Einklappen");  // the dock's own width, no page
    EXPECT_GE(labels.size(), 14) << labels.join(", ").toStdString();
    for (const QString& label : labels) {
      visit(label);
      tryHere("Seite " + label.toStdString(), {}, false);
      // The help covers the dock.
      if (item("helpBack")) click("helpBack");
    }

    // The firm's sync server, its owner logged in: "Benutzer anlegen".
    sync_ = std::make_unique<FirmServer>();
    visit("Einstellungen");
    // The page lays out its cards as they load: the field still once in sight.
    reveal(waitItem("syncAddress"));
    settle(500);
    fill("syncAddress", QString::fromStdString(sync_->server.url()));
    fill("syncEmail", "chefin@example.de");
    fill("syncPassword", "geheim");
    click("syncConnect");
    ASSERT_NE(waitItem("syncUsers"), nullptr) << textOf("noticeText").toStdString();
    click("syncUsers");
    click(waitItem("userNew"));
    tryHere("Einstellungen › Benutzer", "userSave");
    press(Qt::Key_Escape);
    closed("userSave");
  }

  // A customer with a delivery address and a contact person, the article,
  // the project with its billing terms, a measurement sheet's photo and plan.
  void contactsAndProjects() {
    newContactOnAFreshFirm("Müller Bau GmbH");
    ASSERT_FALSE(HasFatalFailure());
    click("addAddress");
    click("addAddress");
    click("addPerson");
    tryHere("Kontakte › Kontakt", "contactSave");
    click("inspectionAdd");
    tryHere("Kontakte › Kontakt › Prüfobjekt", "inspectionApply");
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitGone("inspectionApply"));
    // What was typed and chosen in the dialog is all still there to save.
    click("contactSave");
    ASSERT_TRUE(waitGone("contactSave"));
    ASSERT_TRUE(waitFor([&] { return database()["contacts"].size() == 1; }));
    const auto contact = database()["contacts"].begin()->second;
    EXPECT_EQ(contact.value("name", ""), "Müller Bau GmbH");
    EXPECT_EQ(contact["addresses"].size(), 2u) << contact.dump();

    go("Artikel");
    click("newArticle");
    tryHere("Artikel › Artikel", "articleSave");
    press(Qt::Key_Escape);
    closed("articleSave");

    go("LV-Projekte");
    click("newProject");
    ASSERT_NE(waitItem("projectTabs"), nullptr);
    click("newPosition");
    ASSERT_NE(waitItem("positionAccept"), nullptr);
    fill("positionOz", "01.0010");
    fill("positionShortText", "Fliesen verlegen");
    fill("positionQuantity", "20");
    click("positionAccept");
    ASSERT_TRUE(waitGone("positionAccept"));
    click("tab:Abrechnung");
    if (item("vobOff")) click("vobEnabled");
    tryTabs("LV-Projekte › Projekt");
    // With a project the invoices can be filtered by it.
    click("projectBack");
    go("Rechnungen");
    click("moreFilters");
    tryHere("Rechnungen › weitere Filter", {});
    go("LV-Projekte");
    QQuickItem* row = nullptr;
    for (QQuickItem* i : shownOf("QQuickItem"))
      if (i->objectName().startsWith("project:")) row = i;
    click(row);
    ASSERT_NE(waitItem("projectTabs"), nullptr);

    click("tab:Aufmaß");
    click("newSheet");
    ASSERT_NE(waitItem("sheetTitle"), nullptr);
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(QColor(120, 144, 156));
    ASSERT_TRUE(picture.save(QString::fromStdString((documents / "Schalung.png").string())));
    click("addPhotos");
    openFile(documents / "Schalung.png");
    click(waitItem("photoDescribe:0"));
    tryHere("LV-Projekte › Aufmaßblatt › Foto", "photoAccept");
    press(Qt::Key_Escape);
    closed("photoAccept");

    writePlan(documents / "Plan.pdf");
    click("addPlan");
    openFile(documents / "Plan.pdf");
    ASSERT_NE(waitItem("planBox"), nullptr);
    click("tool:pin");
    tryHere("LV-Projekte › Aufmaßblatt › Plan", {});
    // A pin set, and tapped in the view: its own dialog.
    QQuickItem* plan = item("planBox");
    const QPointF spot(plan->width() * 0.3, plan->height() * 0.3);
    click(plan, spot);
    click("tool:move");
    click(item("planBox"), spot);
    tryHere("LV-Projekte › Aufmaßblatt › Plan › Markierung", "markLabel");
    press(Qt::Key_Escape);
    closed("markLabel");
  }

  // A draft with its recipient's choices and lines, its recurring plan, a
  // final invoice's payment, the list's filters, the reminders, a template.
  void drafts() {
    startProgram();
    firstStart();
    ASSERT_TRUE(enterFirm());
    go("Kontakte");
    click("newContact");
    fill("contactName", "Hausverwaltung Lindner");
    fill("contactStreet", "Ringstraße 8");
    fill("contactPostcode", "50667");
    fill("contactCity", "Köln");
    click("addAddress");
    fillLast("Straße und Nr.", "Lagerweg 2");
    click("addPerson");
    fillLast("Nachname", "Lindner");
    click("contactSave");
    ASSERT_TRUE(waitGone("contactSave"));

    go("Rechnungen");
    click("newDocument");
    ASSERT_NE(waitItem("docTitle"), nullptr);
    click("pickContact");
    ASSERT_NE(waitItem("pickerList"), nullptr);
    type("Hausverwaltung");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitGone("pickerList"));
    tryHere("Rechnungen › Entwurf", {});
    click("docDraftMenu");
    chooseMenuEntry("Als wiederkehrende Rechnung anlegen");
    tryHere("Rechnungen › Entwurf › Wiederkehrend", "planSave");
    press(Qt::Key_Escape);
    closed("planSave");
    press(Qt::Key_Escape);
    closed("docTitle");

    newCustomer("Bauhaus Meier GmbH");
    // Two months old, it is overdue: the reminders propose it.
    const std::string number = finalInvoice("Bauhaus", "Wartung", "100,00", 2);
    ASSERT_FALSE(number.empty());
    click(QString::fromStdString("docTile:" + number + " · Bauhaus Meier GmbH"));
    click(waitItem("docPayment"));
    tryHere("Rechnungen › Rechnung › Zahlung", "paymentEnter");
    press(Qt::Key_Escape);
    closed("paymentEnter");
    press(Qt::Key_Escape);
    closed("docPayment");

    click("moreFilters");
    tryHere("Rechnungen › weitere Filter", {});
    click("dunningButton");
    ASSERT_NE(waitItem("createReminders"), nullptr);
    tryHere("Rechnungen › Mahnvorschläge", {});
    click("backButton");

    // A payment in, split: its shares go to the open invoices.
    importStatement("Hausverwaltung Lindner", "Abschlag Wartung", "50,00");
    trySplit("Eingang");

    visit("Einstellungen");
    click("newTemplate");
    tryHere("Einstellungen › Vorlage", "templateApply");
    press(Qt::Key_Escape);
    closed("templateApply");
  }

  // Expenses and transfers, the bank's rules, a split and connection, the
  // cash book, assets and recurring expenses.
  void finance() {
    startProgram();
    firstStart();
    ASSERT_TRUE(enterFirm());
    go("Ausgaben");
    click("newExpense");
    tryHere("Ausgaben › Ausgabe", "expenseSave");
    // Saved, it is open: the split and the cash book offer it.
    saveExpense("Holzhandel Berg", "100,00");
    click("prepareTransfers");
    tryHere("Ausgaben › Überweisungen", {});
    click("backButton");

    importStatement();
    trySplit("Ausgang");
    click("rulesButton");
    click(waitItem("newRule"));
    tryHere("Bank › Regeln › Regel", "ruleTake");
    choose("ruleKind", "Ausgabe anlegen (Beleg fehlt)");
    tryHere("Bank › Regeln › Regel › Ausgabe", "ruleTake", true,
            {"ruleDirection/dropdownBox", "ruleKind/dropdownBox"});
    press(Qt::Key_Escape);
    closed("ruleTake");
    click("backButton");

    openCash();
    for (auto [button, what, kind] :
         {std::tuple{"cashIncome", "Einnahme", "Sonstige Einnahme (Barverkauf)"},
          std::tuple{"cashExpense", "Ausgabe", "Sonstige Ausgabe"}}) {
      click(button);
      tryHere(std::string("Kasse › ") + what, "cashBook");
      choose("cashKind", kind);
      tryHere(std::string("Kasse › ") + kind, "cashBook", true, {"cashKind/dropdownBox"});
      press(Qt::Key_Escape);
      closed("cashBook");
    }
    // A second cash book: the page chooses between them.
    click("cashMenuButton");
    chooseMenuEntry("Weitere Kasse eröffnen");
    fill("cashBookName", "Baustellenkasse");
    fill("cashBookBalance", "50,00");
    click("cashBookOpen");
    ASSERT_TRUE(waitGone("cashBookOpen"));
    tryHere("Kasse mit zwei Kassenbüchern", {});

    go("Anlagen");
    for (auto [button, what, save] :
         {std::tuple{"newAsset", "Anlage", "assetSave"},
          std::tuple{"newRecurring", "Wiederkehrende Ausgabe", "recurringSave"}}) {
      click(button);
      tryHere(std::string("Anlagen › ") + what, save);
      press(Qt::Key_Escape);
      closed(save);
    }

    visit("Einstellungen");
    click("bankConnectionAdd");
    tryHere("Einstellungen › Bankverbindung", "bcSave");
    click("bcCancel");  // the dialog does not close on Escape
    closed("bcSave");
  }

  // The ledger and its booking, the accounts, controlling, the audit log;
  // a staff member's master data, times, absences and payslips.
  void booksAndStaff() {
    startProgram();
    firstStart();
    go("Auswertungen");
    click("ledger");
    ASSERT_NE(waitItem("ledgerTabs"), nullptr);
    tryHere("Auswertungen › Hauptbuch", {});
    click("ledgerTab:3");
    click(waitItem("newBooking"));
    tryHere("Auswertungen › Hauptbuch › Buchung", "bookingSave");
    press(Qt::Key_Escape);
    closed("bookingSave");
    click("backButton");
    click(waitItem("controlling"));
    tryHere("Auswertungen › Controlling", {});
    // The cost centres, for the expenses.
    click("editCenters");
    click(waitItem("centersSave"));  // the proposed ones
    ASSERT_TRUE(waitGone("centersSave"));
    click("backButton");
    click(waitItem("auditLog"));
    tryHere("Auswertungen › Änderungsprotokoll", {});
    click("backButton");

    // An expense with a cost centre, the wages paid to the staff member of
    // below: her payslip links it.
    go("Ausgaben");
    click("newExpense");
    tryHere("Ausgaben › Ausgabe mit Kostenstelle", "expenseSave", true,
            {"lineRate/dropdownBox", "lineCategory/dropdownBox"});
    saveExpense("Jana Köhler", "2400,00");

    go("Mitarbeiter");
    click("newEmployee");
    tryHere("Mitarbeiter › Stammdaten", "masterSave");
    press(Qt::Key_Escape);
    closed("masterSave");
    click("newEmployee");
    fill("masterName", "Jana Köhler");
    click("masterSave");
    ASSERT_TRUE(waitGone("masterSave"));
    ASSERT_NE(waitItem("employeeTabs"), nullptr);
    for (auto [tab, button, what, save] :
         {std::tuple{"tab:Zeiten", "addTime", "Arbeitszeit", "timeSave"},
          std::tuple{"tab:Abwesenheiten", "addAbsence", "Abwesenheit", "absenceSave"},
          std::tuple{"tab:Lohn", "addPayslip", "Lohnabrechnung", "payslipSave"}}) {
      if (item(tab)) click(tab);
      click(waitItem(button));
      tryHere(std::string("Mitarbeiter › ") + what, save);
      press(Qt::Key_Escape);
      closed(save);
    }
    tryTabs("Mitarbeiter › Mitarbeiter");
    click("employeeBack");

    visit("Einstellungen");
    click("openAccounts");
    click(waitItem("newAccount"));
    tryHere("Einstellungen › Konten › Konto", "accountSave");
    press(Qt::Key_Escape);
    closed("accountSave");
  }

  // The contact editor's drop-downs picked with the mouse, some with the
  // next field typed into right after the click, as a quick hand does.
  // Saved and opened again, the contact shows each pick and holds it.
  void contactByMouse() {
    newContactOnAFreshFirm("Müller Bau GmbH");
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 3; ++i) click("addAddress");
    ASSERT_TRUE(waitFor([&] { return shownNamed("addressKind").size() == 3; }));
    struct Pick {
      QString box;  // "#n": the n-th of that name
      QString entry;
      QString typedAfter;   // into the field Tab leads to, right after the click
      const char* pointer;  // where the contact holds the pick
      const char* stored;
    };
    const Pick picks[] = {
        {"contactLanguage", "Englisch", "", "/language", "en"},
        {"contactSyntax", "UBL (z. B. PEPPOL)", "14", "/xrechnungSyntax", "ubl"},
        {"contactTaxKey", "7 %", "", "/defaultTaxKey", "reduced7"},
        {"addressKind#1", "Postanschrift", "Lager Nord", "/addresses/0/kind", "postal"},
        {"addressKind#2", "Abholanschrift", "", "/addresses/1/kind", "pickup"},
        {"addressKind#3", "Lieferanschrift", "", "/addresses/2/kind", "delivery"},
    };
    const std::string place = "Kontakte › Kontakt mit der Maus";
    std::vector<std::size_t> rows;
    for (const Pick& p : picks) {
      rows.push_back(pickByMouse(place, p.box, p.entry, p.typedAfter));
      if (HasFatalFailure()) return;
    }
    click("contactSave");
    ASSERT_TRUE(waitGone("contactSave"));
    const Json contact = theOne("contacts").second;
    ASSERT_FALSE(contact.is_null());
    // What was typed right after a click is there as well.
    EXPECT_EQ(contact.value("paymentDays", 0), 14) << contact.dump();
    EXPECT_EQ(contact.value(nlohmann::ordered_json::json_pointer("/addresses/0/name"), ""),
              "Lager Nord")
        << contact.dump();
    click("contactRow");
    ASSERT_NE(waitItem("contactSave"), nullptr);
    settle(300);
    for (std::size_t i = 0; i < std::size(picks); ++i) {
      const auto at = nlohmann::ordered_json::json_pointer(picks[i].pointer);
      const std::string stored = contact.contains(at) ? contact[at].get<std::string>() : "";
      held(
          rows[i], [&] { return shownBy(nth(picks[i].box)); }, picks[i].entry,
          "Speichern, wieder geöffnet");
      storedAs(rows[i], stored, picks[i].stored);
    }
    press(Qt::Key_Escape);
    closed("contactSave");
  }

  // The cash book's kinds, one after another, and its categories picked with
  // the mouse, the amount or text typed right after the click as a quick
  // hand does. Each dialog opens showing the kind it holds, with the fields
  // of that kind; each pick brings the fields of its kind; each entry is
  // booked as what was picked, listed so, and on the accounts of its pick.
  void cashByMouse() {
    startProgram();
    firstStart();
    ASSERT_TRUE(enterFirm());
    newCustomer("Bauhaus Meier GmbH");
    const std::string number = finalInvoice("Bauhaus", "Wartung", "100,00");
    ASSERT_FALSE(number.empty());

    // An open expense for material, its category picked with the mouse.
    go("Ausgaben");
    click("newExpense");
    ASSERT_NE(waitItem("expenseSave"), nullptr);
    fill("expenseSupplier", "Holzhandel Berg");
    press(Qt::Key_Tab);
    fill("lineNet", "50,00");
    press(Qt::Key_Tab);
    const std::size_t material =
        pickByMouse("Ausgaben › Ausgabe mit der Maus", "lineCategory", "Wareneingang / Material");
    ASSERT_FALSE(HasFatalFailure());
    click("expenseSave");
    ASSERT_TRUE(waitGone("expenseSave"));
    const std::string expenseId = theOne("expenses").first;
    ASSERT_FALSE(expenseId.empty());
    click(QString::fromStdString("expenseRow:" + expenseId));
    ASSERT_NE(waitItem("expenseSave"), nullptr);
    held(
        material, [&] { return shownBy(nth("lineCategory")); }, "Wareneingang / Material",
        "wieder geöffnet");
    press(Qt::Key_Escape);
    closed("expenseSave");

    // Each entry: the dialog as it opens, its picks (the next field typed
    // into at once), then the open item it settles, the kind the page lists
    // and the booking in the journal, found there by its text.
    openCash();
    struct Entry {
      const char* button;
      QString kind;
      QString typedAfterKind;  // the amount: Tab, Tab and these keys
      QString amount;          // else typed into the amount
      QString taxRate;
      QString category;    // with the booking text typed after it
      QString text;        // else typed into the booking text, unless an open item gives it
      QString settles;     // the open invoice or expense, by its start
      std::string stored;  // the kind the entry is booked as
      QString journal;     // its line there: search, amount, accounts
      QString gross;
      QString accounts;
    };
    const QString invoice = QString::fromStdString(number);
    const Entry entries[] = {
        {"cashIncome", "Einnahme zu Rechnung", "50", "", "", "", "", invoice, "sale",
         "Zahlung Bauhaus", "119,00", "1000 an 10000"},
        {"cashIncome", "Sonstige Einnahme (Barverkauf)", "", "21,40", "7 %", "", "Fliesenreste", "",
         "income", "Fliesenreste", "21,40", "1000 an 8300"},
        {"cashIncome", "Privateinlage", "", "300,00", "", "", "Einlage", "", "privateIn", "Einlage",
         "300,00", "1000 an 1890"},
        {"cashIncome", "Geldtransit: von der Bank", "", "150,00", "", "", "Vom Konto", "",
         "transitIn", "Vom Konto", "150,00", "1000 an 1360"},
        {"cashExpense", "Ausgabe zu Beleg", "119", "", "", "", "", "Holzhandel Berg", "purchase",
         "Zahlung Holzhandel", "59,50", "99999 an 1000"},
        {"cashExpense", "Sonstige Ausgabe", "", "10,70", "7 %", "Wareneingang / Material",
         "Fliesenkleber", "", "expense", "Fliesenkleber", "10,70", "3400 an 1000"},
        {"cashExpense", "Privatentnahme", "", "40,00", "", "", "Entnahme", "", "privateOut",
         "Entnahme", "40,00", "1800 an 1000"},
        {"cashExpense", "Geldtransit: zur Bank", "", "60,00", "", "", "Zum Konto", "", "transitOut",
         "Zum Konto", "60,00", "1360 an 1000"},
    };
    std::optional<std::size_t> category;  // the row of the material bought in cash
    std::vector<std::pair<std::size_t, const Entry*>> booked;
    for (const Entry& e : entries) {
      const bool taking = std::string_view(e.button) == "cashIncome";
      const std::string place = std::string("Kasse › ") + e.button + " mit der Maus";
      click(e.button);
      ASSERT_NE(waitItem("cashBook"), nullptr);
      // As it opens: the kind it holds, with that kind's fields and choices.
      const std::size_t opening = shownFirst(
          place, "cashKind", taking ? "Sonstige Einnahme (Barverkauf)" : "Sonstige Ausgabe");
      fieldsFollow(opening, taking ? "income" : "expense");
      shownFirst(place, "cashTaxRate", "19 %");
      if (!taking) shownFirst(place, "cashCategory", "Sonstiges");
      // The kind that opens with the dialog is picked after another one.
      const QString initial = shownBy(nth("cashKind"));
      if (e.kind == initial)
        pickByMouse(place, "cashKind", taking ? "Privateinlage" : "Privatentnahme");
      const std::size_t kind = pickByMouse(place, "cashKind", e.kind, e.typedAfterKind, 2);
      ASSERT_FALSE(HasFatalFailure());
      fieldsFollow(kind, e.stored);
      if (!e.amount.isEmpty()) fill("cashAmount", e.amount);
      if (!e.taxRate.isEmpty()) pickByMouse(place, "cashTaxRate", e.taxRate);
      if (!e.category.isEmpty())
        category = pickByMouse(place, "cashCategory", e.category, e.text);
      else if (!e.text.isEmpty())
        fill("cashText", e.text);
      if (!e.settles.isEmpty()) {
        // Shown only for the kind that settles it, with none chosen yet:
        // without it, nothing to book.
        const QString box = e.stored == "sale" ? "cashInvoice" : "cashExpenseChoice";
        if (!waitFor([&] { return item(box) != nullptr; }, 5000)) {
          ADD_FAILURE() << place << ": " << box.toStdString() << " fehlt";
          press(Qt::Key_Escape);
          closed("cashBook");
          continue;
        }
        shownFirst(place, box, "");
        clickEntryStarting(itemIn(item(box), "dropdownBox"), e.settles);
      }
      ASSERT_FALSE(HasFatalFailure());
      const int before = static_cast<int>(cashEntries().size());
      click("cashBook");
      ASSERT_TRUE(waitGone("cashBook")) << place;
      ASSERT_TRUE(waitFor([&] { return static_cast<int>(cashEntries().size()) == before + 1; }));
      const nlohmann::ordered_json entry = cashEntries().back();
      const std::string row = "cashEntry:" + std::to_string(entry.value("number", 0));
      held(
          kind, [&] { return listedKind(item(QString::fromStdString(row))); }, e.kind,
          "gebucht, in der Liste");
      storedAs(kind, entry.value("kind", ""), e.stored);
      booked.emplace_back(kind, &e);
      // What each kind carries, and nothing of the others (empty: none).
      const auto field = [&](const char* key) {
        return entry.contains(key) && entry[key].is_string() ? entry[key].get<std::string>()
                                                             : std::string();
      };
      EXPECT_EQ(field("expenseId"), e.stored == "purchase" ? expenseId : "") << entry.dump();
      EXPECT_EQ(!field("docId").empty(), e.stored == "sale") << entry.dump();
      EXPECT_EQ(field("taxRate"), e.taxRate.section(' ', 0, 0).toStdString()) << entry.dump();
      EXPECT_EQ(field("category"), e.category.isEmpty() ? "" : "material") << entry.dump();
      if (!e.text.isEmpty()) {
        EXPECT_EQ(field("text"), e.text.toStdString()) << entry.dump();
      }
    }
    // Each entry in the journal, on the accounts of its kind: material
    // bought in cash on 3400 against the cash account 1000.
    go("Auswertungen");
    click("ledger");
    ASSERT_NE(waitItem("ledgerTabs"), nullptr);
    click("ledgerTab:0");
    ASSERT_NE(waitItem("journalSearch"), nullptr);
    for (const auto& [kind, e] : booked) {
      fill("journalSearch", e->journal);
      QString accounts;
      waitFor([&] {
        for (QQuickItem* i : shownOf("QQuickItem"))
          if (i->objectName().startsWith("bookRow:") &&
              i->property("title").toString().endsWith("  " + e->gross + " €") &&
              i->property("subtitle").toString().contains(e->journal))
            accounts = i->property("title").toString().section("  ", 1, 1);
        return accounts == e->accounts;
      });
      nlohmann::ordered_json& r = rows_[kind];
      holds(r, "journal", accounts.toStdString(), e->accounts.toStdString(),
            r["place"].get<std::string>() + " › " + e->kind.toStdString() + ": im Journal");
      if (e->stored == "expense") {
        ASSERT_TRUE(category);
        rows_[*category]["expected"] = e->accounts.toStdString();
        held(
            *category, [&] { return accounts; }, e->accounts, "im Journal");
      }
    }
  }

 protected:
  // ---- By mouse ----
  // The shown box of that name, or the n-th of it ("addressKind#2"); the
  // drop-down inside a labelled one (FinanceDropdown).
  QQuickItem* nth(const QString& key) const {
    const QString name = key.section('#', 0, 0);
    const int n = key.contains('#') ? key.section('#', 1).toInt() : 1;
    const QList<QQuickItem*> all = shownNamed(name);
    QQuickItem* box = n >= 1 && n <= all.size() ? all[n - 1] : nullptr;
    if (box && !box->inherits("QQuickComboBox")) box = itemIn(box, "dropdownBox");
    return box;
  }
  // The entry of the box's open list that `is` finds, scrolled into sight
  // with the mouse where the list is longer than its room.
  QQuickItem* entryIn(QQuickItem* box, const std::function<bool(const QString&)>& is) {
    QObject* list = listOf(box);
    if (!list || !waitFor([&] { return list->property("opened").toBool(); }, 5000)) return nullptr;
    auto find = [&]() -> QQuickItem* {
      for (QQuickItem* i : shownOf("QQuickAbstractButton"))
        if (popupOf(i) == list && is(i->property("text").toString())) return i;
      return nullptr;
    };
    QQuickItem* view = list->property("contentItem").value<QQuickItem*>();
    for (int turn = 0; view && turn < 30; ++turn) {
      QQuickItem* entry = find();
      if (entry && inSight(entry)) return entry;
      // Towards the entry where it is made already, else down first, then up.
      const QRectF room = sceneRect(view);
      const bool up = entry ? sceneRect(entry).top() < room.top() : turn >= 10;
      // Dragged: in a dialog the list does not follow the suite's wheel events.
      const QPointF from = room.center();
      drag(from, from + QPointF(0, (up ? 1 : -1) * room.height() / 3));
      settle(60);
    }
    return find();
  }
  void clickEntryStarting(QQuickItem* box, const QString& start) {
    ASSERT_NE(box, nullptr);
    const QPointer<QObject> list = listOf(box);
    click(box);
    QQuickItem* entry = entryIn(box, [&](const QString& t) { return t.startsWith(start); });
    ASSERT_NE(entry, nullptr) << "kein Eintrag " << start.toStdString();
    click(entry);
    waitFor([&] { return !list || !list->property("visible").toBool(); }, 5000);
  }
  // Clicks the box open and its entry; with `typedAfter`, Tab (`tabs` times)
  // and those keys reach the program right after the click, before it is back
  // in its loop. A row for the pick; what the program holds comes later.
  std::size_t pickByMouse(const std::string& place, const QString& key, const QString& entry,
                          const QString& typedAfter = {}, int tabs = 1) {
    QQuickItem* box = nth(key);
    const std::size_t row = newRow(place, key, box);
    rows_[row]["keys"] =
        nlohmann::ordered_json::array({"Klick", "Klick auf " + entry.toStdString()});
    rows_[row]["picked"] = nlohmann::ordered_json::array({entry.toStdString()});
    rows_[row]["kept"] = false;
    save();
    EXPECT_NE(box, nullptr) << place << ": kein " << key.toStdString();
    if (!box) return row;
    const QPointer<QObject> list = listOf(box);
    click(box);
    QQuickItem* at = entryIn(box, [&](const QString& t) { return t == entry; });
    EXPECT_NE(at, nullptr) << place << ": kein Eintrag " << entry.toStdString();
    if (!at) return row;
    if (typedAfter.isEmpty()) {
      click(at);
    } else {
      for (int i = 0; i < tabs; ++i) rows_[row]["keys"].push_back("sofort Tab");
      rows_[row]["keys"].push_back("sofort " + typedAfter.toStdString());
      clickAtOnce(at);
      for (int i = 0; i < tabs; ++i) pressAtOnce(Qt::Key_Tab);
      typeAtOnce(typedAfter);
      settle();
    }
    // The box and its list may be made anew by the choice.
    waitFor([&] { return !list || !list->property("visible").toBool(); }, 5000);
    rows_[row]["alive"] = windowOpen();
    rows_[row]["kept"] = true;
    held(
        row, [&] { return shownBy(nth(key)); }, entry, "Liste zu");
    return row;
  }
  // The kind a row of the cash book lists: its line below the text reads
  // "date · kind · ...".
  static QString listedKind(QQuickItem* row) {
    QList<QQuickItem*> items{row};
    for (int i = 0; i < items.size(); ++i) {
      if (!items[i]) continue;
      const QString text =
          items[i]->inherits("QQuickText") ? items[i]->property("text").toString() : QString();
      if (QDate::fromString(text.section(" · ", 0, 0), "dd.MM.yyyy").isValid())
        return text.section(" · ", 1, 1);
      items << items[i]->childItems();
    }
    return {};
  }
  // A row for the box: where it stands, nothing tried yet.
  std::size_t newRow(const std::string& place, const QString& key, QQuickItem* box) {
    rows_.push_back({{"group", GetParam().name},
                     {"place", place},
                     {"objectName", key.toStdString()},
                     {"box", box ? box->objectName().toStdString() : ""},
                     {"in", declaredIn(box).toStdString()},
                     {"keys", nlohmann::ordered_json::array()},
                     {"picked", nlohmann::ordered_json::array()},
                     {"held", nlohmann::ordered_json::array()},
                     {"kept", true},
                     {"alive", false}});
    return rows_.size() - 1;
  }
  // A box of the cash dialog before any pick of its own: a row for what it
  // shows, which is what the dialog holds.
  std::size_t shownFirst(const std::string& place, const QString& key, const QString& shown) {
    const std::size_t row = newRow(place, key, nth(key));
    rows_[row]["alive"] = windowOpen();
    held(
        row, [&] { return shownBy(nth(key)); }, shown, "vor jeder Wahl");
    return row;
  }
  // The fields of the cash dialog that come with a kind, by the kind's name.
  static std::vector<std::string> fieldsOfKind(const std::string& kind) {
    if (kind == "sale") return {"cashInvoice"};
    if (kind == "purchase") return {"cashExpenseChoice"};
    if (kind == "income") return {"cashTaxRate"};
    if (kind == "expense") return {"cashTaxRate", "cashCategory"};
    if (kind == "privateIn" || kind == "privateOut") return {"cashGmbhNote"};
    return {};
  }
  // The fields the dialog shows now follow the kind the row's box shows: on
  // the row, which is not kept where they belong to another kind.
  void fieldsFollow(std::size_t row, const std::string& kind) {
    const std::vector<std::string> expected = fieldsOfKind(kind);
    std::vector<std::string> shown;
    waitFor(
        [&] {
          shown.clear();
          for (const char* name :
               {"cashInvoice", "cashExpenseChoice", "cashTaxRate", "cashCategory", "cashGmbhNote"})
            if (item(name)) shown.push_back(name);
          return shown == expected;
        },
        5000);
    nlohmann::ordered_json& r = rows_[row];
    r["fields"] = shown;
    if (shown != expected) r["kept"] = false;
    save();
    EXPECT_EQ(shown, expected) << r["place"].get<std::string>() << " › "
                               << r["objectName"].get<std::string>() << ": Felder zu " << kind;
  }
  // The one record of a store, its key and value, once it is written.
  std::pair<std::string, Json> theOne(const std::string& store) const {
    std::pair<std::string, Json> one;
    EXPECT_TRUE(waitFor([&] {
      Records db = database();
      if (db[store].size() == 1) one = *db[store].begin();
      return !one.first.empty();
    })) << store;
    return one;
  }
  // The entries of the firm's cash book as the database holds them.
  std::vector<Json> cashEntries() const {
    std::vector<Json> out;
    Records db = database();
    for (const auto& [key, book] : db["cashbooks"])
      for (const Json& e : book.value("entries", Json::array())) out.push_back(e);
    return out;
  }
  // What the database holds for the pick.
  void storedAs(std::size_t row, const std::string& stored, const std::string& expected) {
    nlohmann::ordered_json& r = rows_[row];
    r["stored"] = nullptr;
    holds(r, "stored", stored, expected,
          r["place"].get<std::string>() + " › " + r["objectName"].get<std::string>());
  }
  // What the program shows for the pick afterwards, read from outside by
  // `read`, given the time a busy machine takes to show it.
  void held(std::size_t row, const std::function<QString()>& read, const QString& expected,
            const char* how) {
    QString shown;
    waitFor([&] { return (shown = read()) == expected; }, 5000);
    nlohmann::ordered_json& r = rows_[row];
    r["heldAfter"].push_back(how);
    holds(r, "held", shown.toStdString(), expected.toStdString(),
          r["place"].get<std::string>() + " › " + r["objectName"].get<std::string>() + ": " + how);
  }
  // A reading of what the program holds for a pick, on the row (added to a
  // list, else set); the row is not kept, and the group fails, where it is
  // not what was picked.
  void holds(nlohmann::ordered_json& r, const char* field, const std::string& value,
             const std::string& expected, const std::string& what) {
    if (r[field].is_array())
      r[field].push_back(value);
    else
      r[field] = value;
    if (value != expected) r["kept"] = false;
    save();
    EXPECT_EQ(value, expected) << what;
  }

 protected:
  // ---- Trying ----
  // Every drop-down shown on the page (no dialog named) or in the dialog
  // that holds the item `dialogItem`; those that turn up after a choice
  // (a kind that asks for more) are tried in a further round.
  void tryHere(const std::string& place, const QString& dialogItem, bool expectSome = true,
               const std::set<QString>& skip = {}) {
    QObject* scope = nullptr;
    if (!dialogItem.isEmpty()) {
      QQuickItem* inDialog = waitItem(dialogItem);
      ASSERT_NE(inDialog, nullptr) << place;
      scope = popupOf(inDialog);
      ASSERT_NE(scope, nullptr) << place << ": " << dialogItem.toStdString() << " in keinem Dialog";
    }
    settle(300);
    before_.clear();
    for (QQuickItem* i : shownOf("QQuickPopupItem")) before_ << i->parent();
    std::set<QString> tried = skip;
    // A list makes its rows as they scroll into sight: screen by screen down.
    QQuickItem* list = longestList(scope);
    for (int screen = 0; screen < 30; ++screen) {
      for (int round = 0; round < 4; ++round) {
        bool more = false;
        for (const auto& [key, box] : boxesIn(scope)) {
          // One an earlier choice has hidden may come back in the next round.
          if (tried.count(key) || !boxOf(key, scope)) continue;
          tried.insert(key);
          more = true;
          tryBox(place, key, scope);
          if (!windowOpen()) return;
        }
        if (!more) break;
      }
      if (!list) break;
      const double y = list->property("contentY").toDouble();
      const QRectF at = sceneRect(list);
      wheel(QPointF(at.left() + 6, at.center().y()), -5);
      settle(300);
      if (list->property("contentY").toDouble() <= y + 1) break;
    }
    if (expectSome) {
      EXPECT_GT(tried.size(), skip.size()) << place << ": kein Drop-down gefunden";
    }
  }

  // The page's or dialog's list or scrolled area that holds more than it shows.
  QQuickItem* longestList(QObject* scope) const {
    QQuickItem* longest = nullptr;
    for (QQuickItem* f : shownOf("QQuickFlickable")) {
      if (popupOf(f) != scope || !inSight(f)) continue;
      if (f->property("contentHeight").toDouble() <= f->height() + 1) continue;
      if (!longest || f->height() * f->width() > longest->height() * longest->width()) longest = f;
    }
    return longest;
  }

  // The shown drop-downs of a page or dialog, in the order of the item tree,
  // each by its objectName; where several share one, by the named item
  // around it too, and numbered where that is shared as well.
  std::vector<std::pair<QString, QQuickItem*>> boxesIn(QObject* scope) const {
    std::vector<std::pair<QString, QQuickItem*>> boxes;
    for (QQuickItem* box : shownOf("QQuickComboBox")) {
      if (popupOf(box) != scope) continue;
      if (box->objectName().isEmpty())
        ADD_FAILURE() << "Drop-down ohne objectName bei "
                      << box->property("displayText").toString().toStdString();
      boxes.emplace_back(box->objectName(), box);
    }
    // Several of one name: told apart by the named item around each, where
    // that differs between them (the fields of a form), else numbered (the
    // rows of a list).
    auto around = [](QQuickItem* box) {
      for (QQuickItem* up = box->parentItem(); up; up = up->parentItem())
        if (!up->objectName().isEmpty()) return up->objectName() + "/" + box->objectName();
      return box->objectName();
    };
    std::map<QString, std::set<QString>> arounds;
    for (const auto& [key, box] : boxes) arounds[key].insert(around(box));
    std::map<QString, int> seen;
    for (auto& [key, box] : boxes) {
      if (arounds[key].size() > 1) key = around(box);
      if (const int n = ++seen[key]; n > 1) key += "#" + QString::number(n);
    }
    return boxes;
  }

  QQuickItem* boxOf(const QString& key, QObject* scope) const {
    for (const auto& [k, box] : boxesIn(scope))
      if (k == key) return box;
    return nullptr;
  }

  static QObject* listOf(QQuickItem* box) {
    return box ? box->property("popup").value<QObject*>() : nullptr;
  }

  // Opens the box's list with a click; false (and a failure) when it stays shut.
  bool openList(QQuickItem* box, const std::string& what) {
    sending("Klick");
    click(box);
    QObject* list = listOf(box);
    const bool open = waitFor([&] { return list && list->property("opened").toBool(); }, 5000);
    if (!open) ADD_FAILURE() << what << ": die Liste öffnete sich nicht";
    return open;
  }

  // The first letter of an entry of the open list other than the one shown.
  QString initialOfAnother(QQuickItem* box) const {
    const QString shown = box->property("displayText").toString();
    QObject* list = listOf(box);
    QString fallback = shown.left(1);
    for (QQuickItem* entry : shownOf("QQuickMenuItem")) {
      if (popupOf(entry) != list) continue;
      const QString text = entry->property("text").toString();
      if (!text.isEmpty() && text != shown && text.front().isLetterOrNumber())
        return text.left(1).toLower();
    }
    return fallback.toLower();
  }

  // After the keys: the box's list closed, and any other window the choice
  // opened (a question) named and closed again. True when such a question
  // was closed, so that the choice it asked about was declined.
  bool afterKeys(const QString& key, QObject* scope, nlohmann::ordered_json& row) {
    settle(200);
    QQuickItem* box = boxOf(key, scope);
    QObject* list = listOf(box);
    if (list && !waitFor([&] { return !list->property("visible").toBool(); }, 3000)) {
      sending("Escape");
      press(Qt::Key_Escape);
    }
    bool declined = false;
    for (int turn = 0; turn < 3; ++turn) {
      QQuickItem* other = nullptr;
      for (QQuickItem* i : shownOf("QQuickPopupItem")) {
        QObject* popup = i->parent();
        if (popup != scope && !before_.contains(popup) && popup->property("modal").toBool() &&
            popup->property("opened").toBool())
          other = i;
      }
      if (!other) break;
      row["opened"].push_back(other->parent()->objectName().toStdString());
      press(Qt::Key_Escape);
      settle(300);
      declined = true;
    }
    return declined;
  }

  // ---- Picking ----
  static QString shownBy(QQuickItem* box) {
    return box ? box->property("displayText").toString() : QString();
  }
  // An entry's text as the box's list holds it; empty for none.
  static QString entryText(QQuickItem* box, int index) {
    QString text;
    if (box && index >= 0 && index < box->property("count").toInt())
      QMetaObject::invokeMethod(box, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, index));
    return text;
  }
  // The entry the open list marks, which Space or Enter takes.
  static QString marked(QQuickItem* box) {
    return entryText(box, box ? box->property("highlightedIndex").toInt() : -1);
  }
  // The entry an arrow on the closed box moves to: the next or the one
  // before, the shown one at either end.
  static QString besideShown(QQuickItem* box, int step) {
    const QString beside = entryText(box, box->property("currentIndex").toInt() + step);
    return beside.isEmpty() ? shownBy(box) : beside;
  }
  // A pick done: what the keys chose and what the box shows once its list
  // has closed and the program has answered. A choice whose question was
  // declined leaves what was shown before.
  void picked(nlohmann::ordered_json& row, QObject* scope, const std::string& what,
              const QString& chose, const QString& before, bool declined) {
    const QString key = QString::fromStdString(row["objectName"].get<std::string>());
    row["picked"].push_back(chose.toStdString());
    // A choice that hides the box itself leaves nothing to read here.
    if (!boxOf(key, scope)) return;
    const QString expected = declined ? before : chose;
    QString held;
    waitFor([&] { return (held = shownBy(boxOf(key, scope))) == expected; }, 3000);
    holds(row, "held", held.toStdString(), expected.toStdString(),
          what + ": gewählt mit " + row["keys"].back().get<std::string>());
  }

  // The box's own name and that of the nearest named object it is declared
  // in (the component it is part of) tell which declaration in the QML it is.
  static QString declaredIn(QQuickItem* box) {
    QString around;
    for (QObject* up = box ? box->parent() : nullptr; up && around.isEmpty(); up = up->parent())
      around = up->objectName();
    return around;
  }

  void tryBox(const std::string& place, const QString& key, QObject* scope) {
    const std::string what = place + " › " + key.toStdString();
    QQuickItem* box = boxOf(key, scope);
    newRow(place, key, box);
    save();
    nlohmann::ordered_json& row = rows_.back();
    if (!box) return gone(row, scope, what);
    if (!box->isEnabled()) {
      row["note"] = "gesperrt";
      return finish(row, scope, what);
    }
    // A letter, then Space takes the entry it found.
    QString before = shownBy(box);
    if (openList(box, what)) {
      const QString letter = initialOfAnother(box);
      sending(letter.toStdString());
      type(letter);
      const QString chose = marked(box);
      sending("Leertaste");
      press(Qt::Key_Space);
      picked(row, scope, what, chose, before, afterKeys(key, scope, row));
    } else {
      afterKeys(key, scope, row);
    }
    // The arrows in the open list, Enter (both keys) takes the entry.
    for (auto [arrow, enter] :
         {std::pair{Qt::Key_Down, Qt::Key_Return}, std::pair{Qt::Key_Up, Qt::Key_Enter}}) {
      if (!(box = boxOf(key, scope))) return gone(row, scope, what);
      before = shownBy(box);
      if (openList(box, what)) {
        sending(arrow == Qt::Key_Down ? "Pfeil runter" : "Pfeil hoch");
        press(arrow);
        const QString chose = marked(box);
        sending(enter == Qt::Key_Return ? "Eingabe" : "Enter");
        press(enter);
        picked(row, scope, what, chose, before, afterKeys(key, scope, row));
      } else {
        afterKeys(key, scope, row);
      }
    }
    // Escape closes the list and leaves the box as it was, with the focus.
    if (!(box = boxOf(key, scope))) return gone(row, scope, what);
    before = shownBy(box);
    if (openList(box, what)) {
      sending("Escape");
      press(Qt::Key_Escape);
      afterKeys(key, scope, row);
      picked(row, scope, what, before, before, false);
    } else {
      afterKeys(key, scope, row);
    }
    // The arrows on the closed box, one pick each.
    if (!(box = boxOf(key, scope))) return gone(row, scope, what);
    if (box->hasActiveFocus()) {
      for (Qt::Key arrow : {Qt::Key_Down, Qt::Key_Up}) {
        if (!(box = boxOf(key, scope))) return gone(row, scope, what);
        if (!box->hasActiveFocus()) break;  // made anew by its choice
        before = shownBy(box);
        const QString chose = besideShown(box, arrow == Qt::Key_Down ? 1 : -1);
        sending(arrow == Qt::Key_Down ? "Pfeil runter" : "Pfeil hoch");
        press(arrow);
        picked(row, scope, what, chose, before, afterKeys(key, scope, row));
      }
    }
    box = boxOf(key, scope);
    row["shown"] = box ? box->property("displayText").toString().toStdString() : "";
    finish(row, scope, what);
  }

  // The key about to go to the box, on record before it goes: a crash leaves
  // the row with the key that ended the program last.
  void sending(const std::string& key) {
    rows_.back()["keys"].push_back(key);
    save();
  }

  // The row done: the program alive, the dialog still open.
  void finish(nlohmann::ordered_json& row, QObject* scope, const std::string& what) {
    row["alive"] = windowOpen();
    save();
    EXPECT_TRUE(windowOpen()) << what;
    if (scope) {
      EXPECT_TRUE(scope->property("opened").toBool()) << what << ": der Dialog ging zu";
    }
  }
  // A choice that hides the box itself (a kind that needs no such entry).
  void gone(nlohmann::ordered_json& row, QObject* scope, const std::string& what) {
    row["note"] = "nach der Wahl nicht mehr zu sehen";
    finish(row, scope, what);
  }

  // The page's tabs one after the other, each tried as a page.
  void tryTabs(const std::string& place) {
    QStringList tabs;
    for (QQuickItem* i : shownOf("QQuickItem"))
      if (i->objectName().startsWith("tab:")) tabs << i->objectName();
    EXPECT_FALSE(tabs.isEmpty()) << place;
    for (const QString& tab : tabs) {
      click(tab);
      tryHere(place + " › " + tab.mid(4).toStdString(), {}, false);
    }
  }

  // ---- Going ----
  // The program on a fresh firm, "Kontakte" → a new contact of that name.
  void newContactOnAFreshFirm(const QString& name) {
    startProgram();
    firstStart();
    go("Kontakte");
    click("newContact");
    ASSERT_NE(waitItem("contactSave"), nullptr);
    fill("contactName", name);
  }
  // The dock's destination; changes left on the page before are discarded
  // when the program asks.
  void visit(const QString& label) {
    go(label);
    if (waitFor([&] { return item("leaveDiscard") != nullptr; }, 500)) click("leaveDiscard");
    settle(300);
  }
  // The dialog or editor gone after Escape, its changes discarded where the
  // program asks.
  void closed(const QString& name) {
    if (waitFor([&] { return item("leaveDiscard") != nullptr; }, 500)) click("leaveDiscard");
    EXPECT_TRUE(waitGone(name)) << name.toStdString();
  }
  // The open dialog given the file's full path and Enter.
  void openFile(const fs::path& file) {
    ASSERT_NE(waitItem("openFileName"), nullptr);
    type(QString::fromStdString(file.string()));
    press(Qt::Key_Return);
    EXPECT_TRUE(waitGone("openFileName"));
  }
  // The bank's one payment split in two shares: the split's dialog tried.
  void trySplit(const std::string& what) {
    click("rowMenuButton");
    chooseMenuEntry("Aufteilen (mehrere Belege/Konten) …");
    click(waitItem("splitAdd"));
    tryHere("Bank › Umsatz aufteilen › " + what, "splitSave");
    press(Qt::Key_Escape);
    closed("splitSave");
  }
  // The open expense dialog given a supplier and its line's net, saved: the
  // firm's one expense.
  void saveExpense(const QString& supplier, const QString& net) {
    fill("expenseSupplier", supplier);
    press(Qt::Key_Tab);
    fill("lineNet", net);
    press(Qt::Key_Tab);
    click("expenseSave");
    ASSERT_TRUE(waitGone("expenseSave"));
    EXPECT_TRUE(waitFor([&] { return database()["expenses"].size() == 1; }));
  }
  // The last shown field of that label filled, as a user fills the row just added.
  void fillLast(const QString& label, const QString& text) {
    QQuickItem* field = nullptr;
    for (QQuickItem* i : shownOf("QQuickItem"))
      if (i->property("label").toString() == label && inputOf(i) != i) field = i;
    ASSERT_NE(field, nullptr) << label.toStdString();
    click(inputOf(field));
    type(text);
    press(Qt::Key_Tab);
  }
  // A plan of one page as the client sends it.
  static void writePlan(const fs::path& file) {
    QPdfWriter pdf(QString::fromStdString(file.string()));
    QPainter paint(&pdf);
    paint.drawRect(QRect(500, 500, 6000, 4000));
    paint.drawText(QPoint(800, 1200), "Grundriss EG");
  }

  // ---- All of them ----
  // Once every group of this build has walked to its end, each drop-down the
  // QML declares has its row: the group that ends last names any missed.
  void everyDeclaredOneTried();

  // ---- The rows ----
  // This group's rows in its folder, and all groups' rows gathered in
  // testout/display/dropdowns.json (the groups run side by side).
  void save() {
    { std::ofstream(out() / "dropdowns.json") << nlohmann::ordered_json(rows_).dump(1) << '\n'; }
    const fs::path folder = out().parent_path();
    const fs::path all = folder / "dropdowns.json";
    const int lock = ::open((all.string() + ".lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    const nlohmann::ordered_json merged = allRows();
    const fs::path temp = all.string() + "." + std::to_string(::getpid());
    std::ofstream(temp) << merged.dump(1) << '\n';
    fs::rename(temp, all);
    if (lock >= 0) ::close(lock);
  }
  // A group's folder, beside this one.
  fs::path folderOf(const Group& g) const {
    return out().parent_path() / ("DisplayDropDowns-LiveThroughTheKeyboard-" + std::string(g.name));
  }
  // The rows of all groups, in the order of their names.
  nlohmann::ordered_json allRows() const {
    std::vector<fs::path> parts;
    for (const Group& g : groups())
      if (fs::exists(folderOf(g) / "dropdowns.json"))
        parts.push_back(folderOf(g) / "dropdowns.json");
    std::sort(parts.begin(), parts.end());
    nlohmann::ordered_json merged = nlohmann::ordered_json::array();
    for (const fs::path& part : parts) {
      std::ifstream in(part);
      const auto rows = nlohmann::ordered_json::parse(in, nullptr, false);
      if (rows.is_array())
        for (const auto& r : rows) merged.push_back(r);
    }
    return merged;
  }

  // The sync server over TLS with the firm's owner, its authority trusted
  // by this machine as a firm's own would be.
  struct FirmServer {
    TestCertificate certificate = makeTestCertificate();
    SyncTestServer server{certificate};
    QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    FirmServer() {
      server.rules().addUser("chefin@example.de", "owner");
      QSslConfiguration trusting = before;
      trusting.addCaCertificates(
          QSslCertificate::fromData(QByteArray::fromStdString(certificate.certPem), QSsl::Pem));
      QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~FirmServer() { QSslConfiguration::setDefaultConfiguration(before); }
  };
  std::unique_ptr<FirmServer> sync_;

  std::vector<nlohmann::ordered_json> rows_;
  // The windows open when a place was entered (the dialog below a dialog).
  QList<QObject*> before_;
};

// ---- What the QML declares ----
// A QML object: its type, the inline component it starts (if any), its own
// objectName's expression, the object it stands in (-1: the file's root).
struct QmlObject {
  QString type, component, name;
  int parent = -1;
};

// The objects of a QML file in their order; strings and comments are skipped
// when braces are counted, and a brace no object type opens is script.
std::vector<QmlObject> objectsOf(const QString& text) {
  static const QRegularExpression opens(R"((?:\bcomponent\s+(\w+)\s*:\s*)?\b([A-Z][\w.]*)\s*\{$)");
  static const QRegularExpression named(R"(^objectName\s*:\s*([^;\n]*))");
  std::vector<QmlObject> objects;
  std::vector<int> open;  // per brace: the object it opened, or -1
  auto current = [&] {
    for (auto it = open.rbegin(); it != open.rend(); ++it)
      if (*it >= 0) return *it;
    return -1;
  };
  qsizetype lineStart = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == '\n') {
      lineStart = i + 1;
    } else if (text.mid(i, 2) == "//") {
      i = text.indexOf('\n', i) - 1;
      if (i < 0) break;
    } else if (text.mid(i, 2) == "/*") {
      i = text.indexOf("*/", i) + 1;
      if (i <= 0) break;
    } else if (c == '"' || c == '\'' || c == '`') {
      for (++i; i < text.size() && text[i] != c; ++i)
        if (text[i] == '\\') ++i;
    } else if (c == '{') {
      const auto m = opens.match(text.mid(lineStart, i - lineStart + 1));
      if (m.hasMatch()) {
        objects.push_back({m.captured(2), m.captured(1), {}, current()});
        open.push_back(static_cast<int>(objects.size()) - 1);
      } else {
        open.push_back(-1);
      }
    } else if (c == '}') {
      if (!open.empty()) open.pop_back();
    } else if (c == 'o' && !open.empty() && open.back() >= 0 &&
               (i == 0 || !(text[i - 1].isLetterOrNumber() || text[i - 1] == '.'))) {
      const auto m = named.match(text.mid(i, 200));
      if (m.hasMatch())
        objects[static_cast<std::size_t>(open.back())].name = m.captured(1).trimmed();
    }
  }
  return objects;
}

// A drop-down the QML declares and the rows that would show it was tried:
// by the box's own objectName or by that of the component around it, the
// whole name or (made at run time) its start.
struct Declared {
  std::string where;  // file and name, for the message
  QString name;
  bool prefix = false;
  bool around = false;
  bool readable = true;
};

Declared declared(const std::string& file, const QString& expression, bool around) {
  static const QRegularExpression literal(R"re(^"([^"\\]*)"\s*(\+)?)re");
  const auto m = literal.match(expression);
  return {file + ": " + expression.toStdString(), m.captured(1), m.hasCaptured(2), around,
          m.hasMatch()};
}

// Every drop-down of the program's QML: each `DropDown` by its objectName;
// one that stands at the top of a component of its own (a file, or an inline
// `component`) is declared by each use of that component, by the use's
// objectName or, where it has none, by the box's.
std::vector<Declared> declaredDropDowns() {
  struct File {
    std::string path;
    std::vector<QmlObject> objects;
  };
  std::vector<File> files;
  const fs::path ui = fs::path(KORVANE_SOURCE_DIR) / "ui";
  for (const auto& e : fs::recursive_directory_iterator(ui)) {
    const fs::path relative = fs::relative(e.path(), ui);
    if (e.path().extension() != ".qml" || *relative.begin() == "tests") continue;
    QFile f(QString::fromStdString(e.path().string()));
    if (!f.open(QIODevice::ReadOnly)) continue;
    files.push_back({"ui/" + relative.string(), objectsOf(QString::fromUtf8(f.readAll()))});
  }
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.path < b.path; });
  // The components made around one drop-down: their type, the file that
  // alone may use them (inline ones), the box's name, where it stands.
  struct Wrapper {
    QString type;
    std::string onlyIn;
    QString boxName;
    std::string file;
  };
  std::vector<Wrapper> wrappers;
  std::vector<Declared> out;
  for (const File& f : files)
    for (const QmlObject& o : f.objects) {
      if (o.type != "DropDown") continue;
      const QmlObject* top =
          o.parent >= 0 ? &f.objects[static_cast<std::size_t>(o.parent)] : nullptr;
      if (top && top->parent < 0) {
        wrappers.push_back(
            {QString::fromStdString(fs::path(f.path).stem().string()), {}, o.name, f.path});
      } else if (top && !top->component.isEmpty()) {
        wrappers.push_back({top->component, f.path, o.name, f.path});
      } else {
        out.push_back(declared(f.path, o.name, false));
      }
    }
  for (const Wrapper& w : wrappers) {
    bool used = false;
    for (const File& f : files)
      for (const QmlObject& o : f.objects)
        if (o.type == w.type && o.component.isEmpty() && (w.onlyIn.empty() || w.onlyIn == f.path)) {
          used = true;
          out.push_back(o.name.isEmpty() ? declared(f.path, w.boxName, false)
                                         : declared(f.path, o.name, true));
        }
    // One shown by name (a page the program opens by its file) stands for itself.
    if (!used) out.push_back(declared(w.file, w.boxName, false));
  }
  return out;
}

bool triedIn(const Declared& d, const nlohmann::ordered_json& rows) {
  for (const auto& row : rows) {
    const QString name = QString::fromStdString(row.value(d.around ? "in" : "box", ""));
    if (d.prefix ? name.startsWith(d.name) : name == d.name) return true;
  }
  return false;
}

void DisplayDropDowns::everyDeclaredOneTried() {
  const fs::path lockFile = out().parent_path() / "dropdowns.json.lock";
  const int lock = ::open(lockFile.c_str(), O_CREAT | O_RDWR, 0644);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  std::ofstream(out() / "fertig") << GetParam().name << '\n';
  // A group of an earlier build does not count: what it walked may have changed.
  const auto built = fs::last_write_time(fs::read_symlink("/proc/self/exe"));
  bool all = true;
  for (const Group& g : groups()) {
    std::error_code e;
    const auto done = fs::last_write_time(folderOf(g) / "fertig", e);
    all = all && !e && done >= built;
  }
  const nlohmann::ordered_json rows = allRows();
  if (lock >= 0) ::close(lock);
  if (!all) return;
  std::set<std::string> missed, unreadable;
  for (const Declared& d : declaredDropDowns()) {
    if (!d.readable)
      unreadable.insert(d.where);
    else if (!triedIn(d, rows))
      missed.insert(d.where);
  }
  auto listed = [](const std::set<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += "\n  " + n;
    return text;
  };
  EXPECT_TRUE(missed.empty()) << "Drop-downs, die kein Fall erreicht:" << listed(missed);
  EXPECT_TRUE(unreadable.empty()) << "Drop-downs ohne festen objectName:" << listed(unreadable);
}

TEST_P(DisplayDropDowns, LiveThroughTheKeyboard) {
  (this->*GetParam().run)();
  if (!HasFatalFailure()) everyDeclaredOneTried();
}

const Group kGroups[] = {
    {"Seiten", &DisplayDropDowns::pagesOfTheDock},
    {"KontakteProjekte", &DisplayDropDowns::contactsAndProjects},
    {"Belege", &DisplayDropDowns::drafts},
    {"Finanzen", &DisplayDropDowns::finance},
    {"BuecherPersonal", &DisplayDropDowns::booksAndStaff},
    {"KontaktMitDerMaus", &DisplayDropDowns::contactByMouse},
    {"KasseMitDerMaus", &DisplayDropDowns::cashByMouse},
};

std::span<const Group> groups() { return kGroups; }

INSTANTIATE_TEST_SUITE_P(, DisplayDropDowns, ::testing::ValuesIn(kGroups),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::testing

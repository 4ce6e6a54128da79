// Every drop-down of the program worked from the keyboard on a real window.
// Each group walks pages of the dock and the dialogs a user opens from
// them; on each, the drop-downs are found by their type, so a new one is
// tried without a change here. Each is opened and answered with a letter
// and Space, with the arrows and Enter, with Escape, and the arrows move its
// choice while it is closed: the program has to live through all of it.
// A row per drop-down goes to testout/display/dropdowns.json (the place,
// its objectName, the keys sent, whether the program lived); each key is on
// record before it goes, so a crash leaves its row as not alive, with the
// key that ended the program last.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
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
    startProgram();
    firstStart();
    go("Kontakte");
    click("newContact");
    ASSERT_NE(waitItem("contactSave"), nullptr);
    fill("contactName", "Müller Bau GmbH");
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
  // opened (a question) named and closed again.
  void afterKeys(const QString& key, QObject* scope, nlohmann::ordered_json& row) {
    settle(200);
    QQuickItem* box = boxOf(key, scope);
    QObject* list = listOf(box);
    if (list && !waitFor([&] { return !list->property("visible").toBool(); }, 3000)) {
      sending("Escape");
      press(Qt::Key_Escape);
    }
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
    }
  }

  void tryBox(const std::string& place, const QString& key, QObject* scope) {
    const std::string what = place + " › " + key.toStdString();
    QQuickItem* box = boxOf(key, scope);
    // The box's own name and that of the nearest named object it is declared
    // in (the component it is part of) tell which declaration in the QML it is.
    QString around;
    for (QObject* up = box ? box->parent() : nullptr; up && around.isEmpty(); up = up->parent())
      around = up->objectName();
    rows_.push_back({{"group", GetParam().name},
                     {"place", place},
                     {"objectName", key.toStdString()},
                     {"box", box ? box->objectName().toStdString() : ""},
                     {"in", around.toStdString()},
                     {"keys", nlohmann::ordered_json::array()},
                     {"alive", false}});
    save();
    nlohmann::ordered_json& row = rows_.back();
    if (!box) return gone(row, scope, what);
    if (!box->isEnabled()) {
      row["note"] = "gesperrt";
      return finish(row, scope, what);
    }
    // A letter, then Space takes the entry it found.
    if (openList(box, what)) {
      const QString letter = initialOfAnother(box);
      sending(letter.toStdString());
      type(letter);
      sending("Leertaste");
      press(Qt::Key_Space);
    }
    afterKeys(key, scope, row);
    // The arrows in the open list, Enter (both keys) takes the entry.
    for (auto [arrow, enter] :
         {std::pair{Qt::Key_Down, Qt::Key_Return}, std::pair{Qt::Key_Up, Qt::Key_Enter}}) {
      if (!(box = boxOf(key, scope))) return gone(row, scope, what);
      if (openList(box, what)) {
        sending(arrow == Qt::Key_Down ? "Pfeil runter" : "Pfeil hoch");
        press(arrow);
        sending(enter == Qt::Key_Return ? "Eingabe" : "Enter");
        press(enter);
      }
      afterKeys(key, scope, row);
    }
    // Escape closes the list and leaves the box as it was, with the focus.
    if (!(box = boxOf(key, scope))) return gone(row, scope, what);
    if (openList(box, what)) {
      sending("Escape");
      press(Qt::Key_Escape);
    }
    afterKeys(key, scope, row);
    // The arrows on the closed box.
    if (!(box = boxOf(key, scope))) return gone(row, scope, what);
    if (box->hasActiveFocus()) {
      for (Qt::Key arrow : {Qt::Key_Down, Qt::Key_Up}) {
        sending(arrow == Qt::Key_Down ? "Pfeil runter" : "Pfeil hoch");
        press(arrow);
      }
      afterKeys(key, scope, row);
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
};

std::span<const Group> groups() { return kGroups; }

INSTANTIATE_TEST_SUITE_P(, DisplayDropDowns, ::testing::ValuesIn(kGroups),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::testing

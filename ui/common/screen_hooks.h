#pragma once

// Entry points into screens that later parts of the program bring: each stays
// empty until its screen exists, and the controls that lead to it are hidden
// while it is empty.

#include <QQuickItem>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "core/src/base/dates.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/expense.h"
#include "core/src/model/project.h"
#include "core/src/model/recurring_expense.h"
#include "core/src/model/recurring_plan.h"
#include "core/src/model/sales_doc.h"

namespace korvane::ui {

struct ScreenHooks {
  // The mail dialog for a document; a draft is shown, never sent.
  std::function<void(QQuickItem* page, const SalesDoc& doc)> sendDocumentMail;
  // The plan dialog for a new recurring plan; `closed` runs when it closes.
  std::function<void(QQuickItem* page, const RecurringPlan& plan, std::function<void()> closed)>
      editPlan;
  // The dunning page.
  std::function<void(QQuickItem* page)> openDunning;
  // The net amount of a measurement sheet billed with a document, and its page.
  std::function<Decimal(const Project& project, const MeasurementSheet& sheet)> sheetAmount;
  std::function<void(QQuickItem* page, const Project& project, const MeasurementSheet& sheet)>
      openSheet;
  std::function<void(QQuickItem* page, const Project& project, const SalesDoc& doc)>
      showInvoiceMpel;
  // The QML component of the contact editor's block "Wiederkehrende Prüfungen";
  // it gets `editor` (the ContactEditorModel) and `storeContext`.
  QString inspectionList;
  // The offer for a contact's due inspections (the dashboard's to-do).
  std::function<void(QQuickItem* page, const ContactRecord& contact)> openInspectionOffer;
  // The QML components of the project page's tabs "MPEL" and "Stunden und
  // Kalkulation"; each gets `storeContext` and `projectId`.
  QString mpelTab;
  QString projectHoursTab;
  // "Umsätze abrufen" of the bank page: every bank connection of this device.
  std::function<void(QQuickItem* page)> fetchAllBanks;
  // "Als Anlage erfassen" of the expense editor: a new fixed asset from the expense.
  std::function<void(QQuickItem* page, const Expense& fromExpense)> editAsset;

  // The sections of the settings page that later screens bring: the file
  // name of each one's QML in the Korvane.Shell module ("SyncSettings.qml"),
  // set by the screen's install function at start, before the first window:
  //   screenHooks().settings.syncSettings = "SyncSettings.qml";
  // The page loads each in its place and hides the places that stay empty.
  // It sets, where the section's root item declares them, the properties
  //   property StoreContext storeContext   (the repository)
  //   property SettingsModel settingsModel (the page's working copy)
  // A section that edits the firm's settings (layout, period lock, the
  // consultant's key) does so only through the page: in C++,
  // `settingsModel->copy()` reads the working copy and
  // `settingsModel->edit([&](CompanySettings& c) { ... })` changes it and
  // marks the page changed; "Speichern" stores it. Every other section acts
  // at once through its own operations.
  struct SettingsSections {
    QString apiSettings;      // 2 "Schnittstelle für Skripte und Claude Code (nur dieses Gerät)"
    QString bankConnections;  // 3 "Bankverbindungen (nur dieses Gerät)", the bank logins
    QString layoutEditor;     // 6 inside the card "Belegdesign (Layout)"
    QString periodLock;       // 11 PeriodLockSection
    QString sealedKeys;       // 13 at the end of the card "Steuerberater (DATEV)"
    QString syncSettings;     // 14 inside the card "Synchronisation und Benutzer"
    QString autoBackup;       // 15 top of the card "Datensicherung"
    QString dbCrypt;          // 15 middle of "Datensicherung"; reads the firm name of the copy
    QString update;           // 16 UpdateSection
    QString helpInfo;         // 17 HelpInfoSection
  } settings;
  // "Kontenplan" in the card "Steuern": the chart of accounts page, pushed
  // over the settings page; the button is hidden while this is empty.
  std::function<void(QQuickItem* page)> openAccounts;

  // The books: the ledger page and the audit log page as full pages over
  // the main window.
  std::function<void(QQuickItem* page)> openLedgerPage;
  std::function<void(QQuickItem* page)> openAuditLogPage;
  // The procedure documentation and the tax-audit export of [from, to),
  // each offered in the save dialog; `label` names the period ("Q2/2025").
  std::function<void(QQuickItem* page)> createProcedureDoc;
  std::function<void(QQuickItem* page, const Date& from, const Date& to, const std::string& label)>
      exportForTaxAudit;
  // The controlling screens: the liquidity forecast of eight weeks and the
  // controlling page, each a full page over the main window.
  std::function<void(QQuickItem* page)> openLiquidityPage;
  std::function<void(QQuickItem* page)> openControllingPage;
  // The editor of a recurring expense, or of a new one for none.
  std::function<void(QQuickItem* page, const std::optional<RecurringExpense>& expense)>
      editRecurringExpense;
};

// The hooks of this run; screens that provide an entry point fill theirs in.
inline ScreenHooks& screenHooks() {
  static ScreenHooks hooks;
  return hooks;
}

}  // namespace korvane::ui

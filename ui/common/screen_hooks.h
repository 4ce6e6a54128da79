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
#include "core/src/ledger/assets.h"
#include "core/src/ledger/recurring_expense.h"
#include "core/src/model/expense.h"
#include "core/src/model/project.h"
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
  // The QML component of the contact editor's block "Wiederkehrende Prüfungen".
  QString inspectionList;

  // The books: the ledger page, the audit log page and the chart of accounts
  // as full pages over the main window.
  std::function<void(QQuickItem* page)> openLedgerPage;
  std::function<void(QQuickItem* page)> openAuditLogPage;
  std::function<void(QQuickItem* page)> openAccountsPage;
  // The procedure documentation and the tax-audit export of [from, to),
  // each offered in the save dialog; `label` names the period ("Q2/2025").
  std::function<void(QQuickItem* page)> createProcedureDoc;
  std::function<void(QQuickItem* page, const Date& from, const Date& to, const std::string& label)>
      exportForTaxAudit;
  // The QML component of the settings' card "Festschreibung (GoBD)": it takes
  // `storeContext` and `autoLockDay` (0 for "aus") and reports a choice by
  // `autoLockDayChosen(day)`; the host keeps the choice in its working copy.
  QString periodLockSection;
  // The asset editor: an existing asset, or a new one (from an expense when given).
  std::function<void(QQuickItem* page, const std::optional<FixedAsset>& asset,
                     const std::optional<Expense>& fromExpense)>
      editAsset;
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

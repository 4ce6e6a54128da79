#pragma once

// Entry points into screens that later parts of the program bring: each stays
// empty until its screen exists, and the controls that lead to it are hidden
// while it is empty.

#include <QQuickItem>
#include <QString>
#include <functional>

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
  // The QML components of the project page's tabs "MPEL" and "Stunden und
  // Kalkulation"; each gets `storeContext` and `projectId`.
  QString mpelTab;
  QString projectHoursTab;
};

// The hooks of this run; screens that provide an entry point fill theirs in.
inline ScreenHooks& screenHooks() {
  static ScreenHooks hooks;
  return hooks;
}

}  // namespace korvane::ui

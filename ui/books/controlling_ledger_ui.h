#pragma once

// "Controlling": a fiscal year seen from the ledger, results per project
// (KOST1) or cost centre (KOST2), the key figures, and the editor of the
// cost centres on a working list.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/ledger/controlling_ledger.h"
#include "core/src/ledger/ledger_accounts.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// The first and last day of the fiscal year labelled `year`.
std::pair<Date, Date> fiscalYear(int year, int startMonth);
// A key figure's value: "–" when absent, "1.234,00 €", "12 Tage", "45,30 %".
std::string kpiValue(const Kpi& kpi);
// The proposals of an editor on a firm without cost centres.
std::vector<CostCenter> proposedCostCenters();

class ControllingPageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(int year READ year WRITE setYear NOTIFY changed)
  Q_PROPERTY(QVariantList years READ years NOTIFY changed)
  Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY changed)
  Q_PROPERTY(bool byCostCenter READ byCostCenter WRITE setByCostCenter NOTIFY changed)
  Q_PROPERTY(bool canEditCenters READ canEditCenters NOTIFY changed)
  // {key, title, subtitle, result, negative}; only while its tab is shown
  Q_PROPERTY(QVariantList costRows READ costRows NOTIFY changed)
  // {title, subtitle, value}
  Q_PROPERTY(QVariantList kpiRows READ kpiRows NOTIFY changed)
  Q_PROPERTY(QString kpiHint READ kpiHint NOTIFY changed)
  // "Plan gegen Ist": {title, subtitle, variance, negative, total}
  Q_PROPERTY(QVariantList planRows READ planRows NOTIFY changed)
  Q_PROPERTY(bool canEditPlan READ canEditPlan NOTIFY changed)
  Q_PROPERTY(bool canCopyLastYear READ canCopyLastYear NOTIFY changed)
  // "Liquidität 12 Monate": {month, title, balance, negative}
  Q_PROPERTY(QVariantList cashRows READ cashRows NOTIFY changed)
  Q_PROPERTY(bool includePlan READ includePlan WRITE setIncludePlan NOTIFY changed)
  // The starting balance as a decimal text with ".", for the field.
  Q_PROPERTY(QString balance READ balance NOTIFY changed)
  Q_PROPERTY(QString lowest READ lowest NOTIFY changed)
  Q_PROPERTY(bool lowestNegative READ lowestNegative NOTIFY changed)

 public:
  explicit ControllingPageState(QObject* parent = nullptr) : QObject(parent) {}
  void classBegin() override {}
  void componentComplete() override;
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  int year() const { return year_; }
  void setYear(int year);
  QVariantList years() const { return years_; }
  int tab() const { return tab_; }
  void setTab(int tab);
  bool byCostCenter() const { return byCostCenter_; }
  void setByCostCenter(bool on);
  bool canEditCenters() const { return canEditCenters_; }
  QVariantList costRows() const { return costRows_; }
  QVariantList kpiRows() const { return kpiRows_; }
  QString kpiHint() const { return kpiHint_; }
  QVariantList planRows() const { return planRows_; }
  bool canEditPlan() const { return canEditPlan_; }
  bool canCopyLastYear() const { return canCopyLastYear_; }
  QVariantList cashRows() const { return cashRows_; }
  bool includePlan() const { return includePlan_; }
  void setIncludePlan(bool on);
  QString balance() const { return balance_; }
  QString lowest() const { return lowest_; }
  bool lowestNegative() const { return lowestNegative_; }
  // The results of the first tab, as the export writes them.
  std::vector<CostResult> results(bool byCostCenter) const;

  // The field "Kontostand heute": empty or unreadable gives the ledger's again.
  Q_INVOKABLE void setBalance(const QString& text);
  // "Ist des Vorjahres als Plan": stored at once.
  Q_INVOKABLE void copyLastYear();

 signals:
  void storeContextChanged();
  void changed();

 private:
  void rebuild();
  QPointer<StoreContext> context_;
  bool complete_ = false;
  int year_ = 0;
  int tab_ = 0;
  bool byCostCenter_ = false;
  bool canEditCenters_ = false;
  bool canEditPlan_ = false;
  bool canCopyLastYear_ = false;
  bool includePlan_ = true;
  bool lowestNegative_ = false;
  std::optional<Decimal> override_;
  QVariantList years_, costRows_, kpiRows_, planRows_, cashRows_;
  QString kpiHint_, balance_, lowest_;
  void buildPlan(Store& s, const Date& start);
  void buildCash(Store& s);
};

// The month position of `today` in the fiscal year that begins on `start`:
// -1 before it, 11 after it.
int monthIndex(const Date& start, const Date& today);

// "Jahresplan <year> (netto)" on a copy of the year's plan: a yearly value
// per group, spread over the twelve months.
class BudgetPlanModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // {group, label, value}
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

 public:
  explicit BudgetPlanModel(QObject* parent = nullptr) : QObject(parent) {}
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString title() const;
  QVariantList rows() const;
  const BudgetPlan& working() const { return work_; }

  Q_INVOKABLE void start(int year);
  // As typed; empty or unreadable spreads zero.
  Q_INVOKABLE void setValue(const QString& group, const QString& text);
  Q_INVOKABLE bool save();

 signals:
  void storeContextChanged();
  void changed();
  void finished();

 private:
  QPointer<StoreContext> context_;
  BudgetPlan work_;
};

class CostCentersModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  // {number, name}
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

 public:
  explicit CostCentersModel(QObject* parent = nullptr) : QObject(parent) {}
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QVariantList rows() const;
  const std::vector<CostCenter>& working() const { return work_; }

  // A copy of the firm's cost centres, or the proposals without any.
  Q_INVOKABLE void start();
  Q_INVOKABLE void setNumber(int row, const QString& text);
  Q_INVOKABLE void setName(int row, const QString& text);
  Q_INVOKABLE void removeRow(int row);
  Q_INVOKABLE void addRow();
  // True when stored (`finished` follows); a refusal keeps the entries.
  Q_INVOKABLE bool save();

 signals:
  void storeContextChanged();
  void changed();
  void finished();

 private:
  QPointer<StoreContext> context_;
  std::vector<CostCenter> work_;
};

// Pushes the controlling page over the main window.
void openControllingPage(QQuickItem* page);

}  // namespace korvane::ui

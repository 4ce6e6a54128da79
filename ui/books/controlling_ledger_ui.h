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
#include <string>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/ledger/controlling_ledger.h"
#include "core/src/ledger/ledger_accounts.h"
#include "ui/shell/store_context.h"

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
  // The results of the first tab, as the export writes them.
  std::vector<CostResult> results(bool byCostCenter) const;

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
  QVariantList years_, costRows_, kpiRows_;
  QString kpiHint_;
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

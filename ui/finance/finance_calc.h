#pragma once

// "Nachkalkulation je Projekt": ordered and billed against expenses and
// labour of every project, with the contribution margin.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <string>
#include <vector>

#include "core/src/staff/controlling.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

// One row of the table, formatted.
struct CalcRow {
  std::string project{}, order{}, billed{}, expenses{}, hours{}, labour{}, margin{}, percent{};
  bool negative = false;  // the margin below zero
};
// The rows, largest billed net first.
std::vector<CalcRow> calcRows(std::vector<ProjectCalc> calcs);
// 12.5, 8, 0.25: a point before the decimals, only those the figure carries.
std::string plainHours(const Decimal& hours);

class ProjectCalcPageModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  // {project, order, billed, expenses, hours, labour, margin, percent, negative}
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

 public:
  explicit ProjectCalcPageModel(QObject* parent = nullptr) : QObject(parent) {}
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QVariantList rows() const { return rows_; }

 signals:
  void storeContextChanged();
  void changed();

 private:
  void rebuild();
  QPointer<StoreContext> context_;
  QVariantList rows_;
};

}  // namespace korvane::ui

#pragma once

// The chart cards at the foot of the dashboard: revenue and expenses of a
// year by month, open receivables by age, the year's best customers.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "ui/shell/dashboard.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

struct ChartFigures {
  int year = 0;
  std::array<Decimal, 12> revenue{};
  std::array<Decimal, 12> expenses{};
  Decimal revenueTotal;
  Decimal expenseTotal;
  Decimal result;
  // "nicht fällig", "1–30 Tage", "31–60 Tage", "über 60 Tage".
  std::array<std::pair<std::string, Decimal>, 4> ages{
      {{"nicht fällig", {}}, {"1–30 Tage", {}}, {"31–60 Tage", {}}, {"über 60 Tage", {}}}};
  std::vector<std::pair<std::string, Decimal>> topCustomers;  // at most six, largest first
  std::vector<int> years;                                     // ascending, the current one included
};

// The figures of `year`. Each invoice counts with its share of the period
// (a final invoice without the net its partial invoices counted).
ChartFigures chartFigures(Store& store, int year, const LocalDateTime& now);
ChartFigures chartFigures(Store& store, const ListFigures& figures, int year,
                          const LocalDateTime& now);

// The value axis' labels: "1,2 Mio", "25 T", "-3 T", "640".
std::string kurz(double value);

// The top of the month bars' axis and its bottom (below 0 only for negative revenue).
std::pair<double, double> monthBarsRange(const std::array<Decimal, 12>& revenue,
                                         const std::array<Decimal, 12>& expenses);

// The cards' view model: the selected year (the current one at first) and
// every figure of it as values and texts to bind. It computes once `active`
// is set (after the page's first frame) and again after each change notice.
class DashboardChartsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
  // The dashboard whose figures of the documents this round shares; none: its own.
  Q_PROPERTY(korvane::ui::DashboardModel* source READ source WRITE setSource NOTIFY changed)
  Q_PROPERTY(int year READ year NOTIFY changed)
  Q_PROPERTY(bool canPrevious READ canPrevious NOTIFY changed)
  Q_PROPERTY(bool canNext READ canNext NOTIFY changed)
  Q_PROPERTY(QString barsTitle READ barsTitle NOTIFY changed)
  Q_PROPERTY(QString customersTitle READ customersTitle NOTIFY changed)
  Q_PROPERTY(QString noCustomers READ noCustomers NOTIFY changed)
  // {label, value, color}: "Umsatz", "Ausgaben", "Ergebnis".
  Q_PROPERTY(QVariantList legend READ legend NOTIFY changed)
  Q_PROPERTY(QVariantList revenue READ revenue NOTIFY changed)
  Q_PROPERTY(QVariantList expenses READ expenses NOTIFY changed)
  Q_PROPERTY(double axisTop READ axisTop NOTIFY changed)
  Q_PROPERTY(double axisBottom READ axisBottom NOTIFY changed)
  // {value, text} of each grid line but the top one.
  Q_PROPERTY(QVariantList axisLabels READ axisLabels NOTIFY changed)
  // {label, value, text}
  Q_PROPERTY(QVariantList ages READ ages NOTIFY changed)
  Q_PROPERTY(QVariantList customers READ customers NOTIFY changed)

 public:
  explicit DashboardChartsModel(QObject* parent = nullptr);

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  bool active() const { return active_; }
  void setActive(bool active);
  DashboardModel* source() const { return source_; }
  void setSource(DashboardModel* source);
  void setClock(std::optional<LocalDateTime> now) { clock_ = std::move(now); }

  int year() const { return year_; }
  bool canPrevious() const;
  bool canNext() const;
  QString barsTitle() const;
  QString customersTitle() const;
  QString noCustomers() const;
  QVariantList legend() const { return legend_; }
  QVariantList revenue() const { return revenue_; }
  QVariantList expenses() const { return expenses_; }
  double axisTop() const { return axisTop_; }
  double axisBottom() const { return axisBottom_; }
  QVariantList axisLabels() const { return axisLabels_; }
  QVariantList ages() const { return ages_; }
  QVariantList customers() const { return customers_; }
  const ChartFigures& figures() const { return figures_; }

  Q_INVOKABLE void previousYear();
  Q_INVOKABLE void nextYear();
  // The cards side by side from 1100 pixels on.
  Q_INVOKABLE bool sideBySide(double width) const { return width >= 1100; }
  Q_INVOKABLE void refresh();

 signals:
  void storeContextChanged();
  void changed();

 private:
  LocalDateTime now() const { return clock_ ? *clock_ : LocalDateTime::now(); }
  void schedule();

  QPointer<StoreContext> context_;
  QPointer<DashboardModel> source_;
  std::optional<LocalDateTime> clock_;
  bool active_ = false;
  bool scheduled_ = false;
  int year_ = 0;
  int currentYear_ = 0;
  ChartFigures figures_;
  QVariantList legend_, revenue_, expenses_, axisLabels_, ages_, customers_;
  double axisTop_ = 1.15;
  double axisBottom_ = 0;
};

}  // namespace korvane::ui

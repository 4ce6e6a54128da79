#pragma once

// The liquidity forecast of eight weeks, and the project page's tab
// "Stunden und Kalkulation": the post-calculation, the rates, the booked
// hours, their import from a time sheet and the invoice of the open ones.

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/staff/controlling.h"
#include "core/src/staff/staff_io.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// "offene Rechnung", "wiederkehrende Ausgabe", …
std::string_view cashFlowLabel(CashFlowKind kind);

// "Liquiditätsvorschau": eight weeks from the Monday of this week, from the
// sum of the recorded bank transactions or the balance typed over it.
class LiquidityPageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  // The starting balance as a decimal text with ".", for the field.
  Q_PROPERTY(QString balance READ balance NOTIFY changed)
  Q_PROPERTY(QString defaultHint READ defaultHint NOTIFY changed)
  Q_PROPERTY(QString lowest READ lowest NOTIFY changed)
  Q_PROPERTY(bool lowestNegative READ lowestNegative NOTIFY changed)
  // {index, title, subtitle, balance, negative, expanded, items}; items
  // {date, title, subtitle, amount, negative}, only for an expanded week.
  Q_PROPERTY(QVariantList weeks READ weeks NOTIFY changed)

 public:
  explicit LiquidityPageState(QObject* parent = nullptr) : QObject(parent) {}
  void classBegin() override {}
  void componentComplete() override;
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString balance() const { return balance_; }
  QString defaultHint() const { return defaultHint_; }
  QString lowest() const { return lowest_; }
  bool lowestNegative() const { return lowestNegative_; }
  QVariantList weeks() const { return weeks_; }
  const std::vector<CashWeek>& forecast() const { return forecast_; }

  // The field "Kontostand heute": empty or unreadable gives the bank sum again.
  Q_INVOKABLE void setBalance(const QString& text);
  Q_INVOKABLE void toggleWeek(int index);

 signals:
  void storeContextChanged();
  void changed();

 private:
  void rebuild();
  QPointer<StoreContext> context_;
  bool complete_ = false;
  std::optional<Decimal> override_;
  std::set<int> expanded_;
  std::vector<CashWeek> forecast_;
  QString balance_, defaultHint_, lowest_;
  bool lowestNegative_ = false;
  QVariantList weeks_;
};

// The figure blocks of the post-calculation card, {label, value, error}, in
// the card's order.
QVariantList calcBlocks(const ProjectCalc& calc);
// "Material: 150,00 € · Büro: 50,00 €", empty without expenses.
std::string calcExpenseLine(const ProjectCalc& calc);
// Hours as plain decimal text: 7.5, 12.
std::string hoursText(const Decimal& hours);
// The distinct non-empty project texts of the rows, sorted.
std::vector<std::string> sheetProjects(const std::vector<TimeSheetRow>& rows);
// Whether a time sheet's project texts need the user's choice: not when it
// names none, or only the project itself (ignoring case).
bool sheetNeedsChoice(const std::vector<std::string>& names, std::string_view projectName);
// A project text of the sheet starts ticked when it and the project's name
// contain one another, ignoring case.
bool sheetProjectTicked(std::string_view name, std::string_view projectName);

// The tab "Stunden und Kalkulation" of one project.
class ProjectHoursModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY inputChanged)
  Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY inputChanged)
  Q_PROPERTY(QQuickItem* page MEMBER page_ NOTIFY inputChanged)
  Q_PROPERTY(bool found READ found NOTIFY changed)
  Q_PROPERTY(QVariantList calc READ calc NOTIFY changed)
  Q_PROPERTY(QString expenseLine READ expenseLine NOTIFY changed)
  // "Für die Bewertung der Stunden …" when hours have no value; else empty.
  Q_PROPERTY(QString rateHint READ rateHint NOTIFY changed)
  Q_PROPERTY(QString hoursTitle READ hoursTitle NOTIFY changed)
  // The stored rates as decimal texts with ".", empty for none.
  Q_PROPERTY(QString hourlyCost READ hourlyCost NOTIFY changed)
  Q_PROPERTY(QString hourlyRate READ hourlyRate NOTIFY changed)
  // The user may change the project's hours and rates.
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
  // Open hours and the right to write documents.
  Q_PROPERTY(bool canInvoice READ canInvoice NOTIFY changed)
  // {id, date, title, subtitle, hours, canDelete}, latest date first.
  Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
  // The project texts of a time sheet waiting for the user's choice:
  // {name, label, ticked}.
  Q_PROPERTY(QVariantList choices READ choices NOTIFY choicesChanged)
  // A time sheet is being read: its button waits.
  Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)

 public:
  explicit ProjectHoursModel(QObject* parent = nullptr) : QObject(parent) {}
  void classBegin() override {}
  void componentComplete() override;
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString projectId() const { return QString::fromStdString(projectId_); }
  void setProjectId(const QString& id);
  bool found() const { return found_; }
  QVariantList calc() const { return calc_; }
  QString expenseLine() const { return expenseLine_; }
  QString rateHint() const { return rateHint_; }
  QString hoursTitle() const { return hoursTitle_; }
  QString hourlyCost() const { return hourlyCost_; }
  QString hourlyRate() const { return hourlyRate_; }
  bool canWrite() const { return canWrite_; }
  bool canInvoice() const { return canInvoice_; }
  QVariantList entries() const { return entries_; }
  QVariantList choices() const { return choices_; }
  bool importing() const { return importing_; }

  // Each stored at once on a copy; a refusal is shown and the field goes
  // back to the stored rate.
  Q_INVOKABLE void setHourlyCost(const QString& text);
  Q_INVOKABLE void setHourlyRate(const QString& text);
  Q_INVOKABLE void removeEntry(const QString& id);
  // The draft of the open hours, opened in the document editor.
  Q_INVOKABLE void createInvoice();
  // Reads the chosen time sheet on a worker; a sheet of other projects asks
  // first (`chooseProjects`), else its rows are taken at once.
  Q_INVOKABLE void importFile(const QUrl& file);
  QCoro::Task<> importBytes(QByteArray bytes, std::string fileName);
  Q_INVOKABLE void setChoice(int index, bool ticked);
  // "Übernehmen": the rows without a project text or of a ticked one.
  Q_INVOKABLE void takeChosen();
  Q_INVOKABLE void cancelChoice();

 signals:
  void inputChanged();
  void changed();
  void choicesChanged();
  void chooseProjects();
  void importingChanged();

 private:
  const Project* project() const;
  void rebuild();
  void setRate(const QString& text, bool cost);
  void take(const std::vector<TimeSheetRow>& rows, const std::string& fileName);
  QPointer<StoreContext> context_;
  QPointer<QQuickItem> page_;
  std::string projectId_;
  bool complete_ = false;
  bool found_ = false;
  bool canWrite_ = false;
  bool canInvoice_ = false;
  bool importing_ = false;
  QVariantList calc_, entries_, choices_;
  QString expenseLine_, rateHint_, hoursTitle_, hourlyCost_, hourlyRate_;
  // The rows of the sheet that waits for the choice, and its file name.
  std::vector<TimeSheetRow> pending_;
  std::string pendingFile_;
};

// "Stunden erfassen": one entry on working values; "Speichern" checks the
// hours first and keeps the dialog with its entries after a refusal.
class TimeEntryModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY inputChanged)
  Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY inputChanged)
  Q_PROPERTY(QDate date READ date NOTIFY changed)
  Q_PROPERTY(QString hours READ hours NOTIFY changed)
  Q_PROPERTY(QString person READ person NOTIFY changed)
  Q_PROPERTY(QString activity READ activity NOTIFY changed)
  Q_PROPERTY(QString hoursError READ hoursError NOTIFY changed)

 public:
  explicit TimeEntryModel(QObject* parent = nullptr) : QObject(parent) {}
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString projectId() const { return QString::fromStdString(projectId_); }
  void setProjectId(const QString& id);
  QDate date() const;
  QString hours() const { return hours_; }
  QString person() const { return QString::fromStdString(person_); }
  QString activity() const { return QString::fromStdString(activity_); }
  QString hoursError() const { return hoursError_; }

  // Today, no hours, no names.
  Q_INVOKABLE void start();
  Q_INVOKABLE void setDate(const QDate& date);
  Q_INVOKABLE void setHours(const QString& text);
  Q_INVOKABLE void setPerson(const QString& text);
  Q_INVOKABLE void setActivity(const QString& text);
  // True when stored (`finished` follows).
  Q_INVOKABLE bool save();

 signals:
  void inputChanged();
  void changed();
  void finished();

 private:
  QPointer<StoreContext> context_;
  std::string projectId_;
  Date date_{};
  QString hours_, hoursError_;
  std::string person_, activity_;
};

// Pushes the liquidity forecast over the main window.
void openLiquidityPage(QQuickItem* page);

}  // namespace korvane::ui

#pragma once

// "Wiederkehrend": the recurring invoice plans, their dialog on a working
// copy, and the runs that create the due invoices (by the page's button and
// automatically at start and every six hours).

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <string>
#include <vector>

#include "core/src/model/recurring_plan.h"
#include "core/src/model/sales_doc.h"
#include "ui/common/asker.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// The dialog's interval: months above zero, days below ("wöchentlich" is −7).
struct IntervalChoice {
  int code;
  const char* label;
};
const std::vector<IntervalChoice>& intervalChoices();
int intervalCode(const RecurringPlan& plan);
void applyIntervalCode(RecurringPlan& plan, int code);

// The note an invoice meant to go out by itself leaves when this device has
// no SMTP access.
std::string notSentNote(const std::string& planName, const std::string& number);

// Creates the due invoices of every plan as of the context's now; mails the
// finalised ones of plans set to automatic sending. Gives the invoices made.
QCoro::Task<std::vector<SalesDoc>> runRecurring(QPointer<StoreContext> context);
// The automatic run: nothing when this device's preference is off; with
// sync set up, the sync first and nothing after a failed one; the due
// expenses before the due invoices.
QCoro::Task<std::vector<SalesDoc>> runRecurringAuto(QPointer<StoreContext> context);

class RecurringPageModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  // {id, active, due, title, subtitle, net}, by next date
  Q_PROPERTY(QVariantList plans READ plans NOTIFY changed)
  Q_PROPERTY(int dueCount READ dueCount NOTIFY changed)
  Q_PROPERTY(QString runText READ runText NOTIFY changed)
  Q_PROPERTY(bool running READ running NOTIFY changed)

 public:
  explicit RecurringPageModel(QObject* parent = nullptr) : QObject(parent) {}
  void classBegin() override {}
  void componentComplete() override;
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QVariantList plans() const { return plans_; }
  int dueCount() const { return dueCount_; }
  QString runText() const;
  bool running() const { return running_; }

  // The action button; `ran` follows with the number created.
  Q_INVOKABLE void run();

 signals:
  void storeContextChanged();
  void changed();
  void ran(int created);

 private:
  void rebuild();
  QPointer<StoreContext> context_;
  bool complete_ = false;
  bool running_ = false;
  int dueCount_ = 0;
  QVariantList plans_;
};

class PlanDialogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
  // name, code, nextDate, endDate, hasEnd, periodInAdvance, autoFinalize,
  // autoSend, active, advanceText, sendText
  Q_PROPERTY(QVariantMap form READ form NOTIFY changed)
  // {value, label}
  Q_PROPERTY(QVariantList intervals READ intervals CONSTANT)

 public:
  explicit PlanDialogModel(QObject* parent = nullptr) : QObject(parent) {}
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString title() const;
  bool isNew() const { return isNew_; }
  QVariantMap form() const;
  QVariantList intervals() const;
  const RecurringPlan& working() const { return work_; }
  const Question& question() const { return asker_.current(); }

  // A copy of the stored plan.
  Q_INVOKABLE void start(const QString& planId);
  // A copy of a plan not stored yet (the document editor's new plan).
  void startWith(const RecurringPlan& plan, bool isNew);
  Q_INVOKABLE void setName(const QString& text);
  Q_INVOKABLE void setCode(int code);
  Q_INVOKABLE void setNextDate(const QDate& date);
  Q_INVOKABLE void setEndDate(const QDate& date);
  Q_INVOKABLE void clearEndDate();
  // "periodInAdvance", "autoFinalize", "autoSend", "active"
  Q_INVOKABLE void setSwitch(const QString& key, bool on);
  // "Speichern": true when stored (`finished` follows); a missing name or a
  // refusal keeps the dialog with its entries.
  Q_INVOKABLE bool save();
  // "Löschen": asks, then deletes; `finished` follows.
  Q_INVOKABLE void remove();
  // "Vorlage ansehen": the template's PDF, for the preview titled `previewTitle`.
  Q_INVOKABLE QByteArray templatePdf() const;
  Q_INVOKABLE QString previewTitle() const;
  Q_INVOKABLE void answer(int id, bool confirmed);

 signals:
  void storeContextChanged();
  void changed();
  void ask(int id, const QString& kind, const QVariantMap& content);
  void finished();

 private:
  QPointer<StoreContext> context_;
  RecurringPlan work_;
  std::string storedName_;
  bool isNew_ = true;
  Asker asker_;
};

// The plan dialog over the page's window; `closed` runs once it is gone.
void openPlanDialog(QQuickItem* page, const RecurringPlan& plan, bool isNew,
                    std::function<void()> closed = {});

// Fills the screen hooks of the recurring plans.
void installRecurringHooks();

}  // namespace korvane::ui

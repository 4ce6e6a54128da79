#pragma once

// The staff screens: the staff page with its overview and monthly plan, the
// employee page with its tabs, the editors of master data, working times,
// absences and payslips, the import of time sheets and the monthly report to
// the payroll office.
//
// Every editor works on a copy of its record and hands a copy of the
// employee to the repository; the cached employee changes only when the
// repository has stored it. "Speichern" checks the entries first and keeps
// the dialog open with its message when they are refused.

#include <QtQml/qqmlregistration.h>
#include <QAbstractTableModel>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/errors.h"
#include "core/src/model/staff.h"
#include "core/src/staff/staff_calc.h"
#include "core/src/staff/staff_io.h"
#include "core/src/staff/staff_payroll.h"
#include "ui/common/asker.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// ---- Texts shared by the staff screens ----

// "Mai 2026"
std::string monthTitle(const Date& month);
Date firstOfMonth(const Date& day);
Date lastOfMonth(const Date& day);
// The first day of the month `by` months before or after.
Date shiftMonth(const Date& month, int by);
// "Mo" … "So" for ISO weekdays 1 … 7.
std::string_view weekdayShort(int isoWeekday);
// "Mo, Di, Mi"
std::string workDaysText(const std::vector<std::int64_t>& days);
// Two decimals with a leading "+" for zero and more: +0,00, -1,50.
std::string signedHours(const Decimal& balance);
// The code of the monthly plan: "U", "K", "KK", "SU", "ÜA", "UB", "BS", "S".
std::string_view absenceCode(AbsenceKind kind);
// "Arbeitszeitnachweis_Jana_K_hler_2026-05": every run of characters other
// than ASCII letters, digits, "_" and "-" becomes one "_".
std::string timesheetBaseName(const std::string& name, int year, int month);
// The employees the staff page lists: all with `former`, else those without
// exit date or leaving in the current year or later.
std::vector<const Employee*> visibleEmployees(const std::vector<const Employee*>& all, bool former,
                                              const Date& today);
// The copy an editor works on, made through the record's JSON form.
Employee employeeCopy(const Employee& e);

// Runs a repository call of the staff screens. A refusal is shown as an
// error notice with its German message; a write that failed for another
// reason goes to the error log and the notice says that nothing was stored.
// Gives the message shown, none when the call went through.
std::optional<std::string> staffCall(StoreContext* context, const std::function<void()>& call);

// One card of the overview for the shown month.
struct StaffCard {
  std::string id{};
  std::string initial{};  // the name's first grapheme in upper case, "?" without name
  std::string title{};
  std::string subtitle{};
  std::size_t issues = 0;
  std::string issueTip{};  // the first six findings, one a line
};
StaffCard staffCard(const Staff& staff, const Employee& employee, const Date& month,
                    const Date& today);

// One cell of the monthly plan; row 0 is the header, column 0 the names.
struct PlanCell {
  std::string text{};
  bool bold = false;
  bool shaded = false;
  std::string fill{};  // "successContainer", "warningContainer" or empty
  std::string tip{};
};
// Rows: the header and one per employee; columns: the name and each day.
std::vector<std::vector<PlanCell>> teamMonth(const Staff& staff,
                                             const std::vector<const Employee*>& employees,
                                             const Date& month);

// ---- The staff page ----

class TeamMonthModel : public QAbstractTableModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the staff page")

 public:
  enum Role { TextRole = Qt::UserRole + 1, BoldRole, ShadedRole, FillRole, TipRole, HeaderRole };
  explicit TeamMonthModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void reset(std::vector<std::vector<PlanCell>> cells);
  const std::vector<std::vector<PlanCell>>& cells() const { return cells_; }

 private:
  std::vector<std::vector<PlanCell>> cells_;
};

class StaffPageModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(bool canRead READ canRead NOTIFY changed)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
  Q_PROPERTY(QDate month READ month NOTIFY changed)
  Q_PROPERTY(QString monthTitle READ monthTitleText NOTIFY changed)
  Q_PROPERTY(bool showFormer READ showFormer WRITE setShowFormer NOTIFY changed)
  // {id, initial, title, subtitle, issues, issueTip}
  Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
  Q_PROPERTY(TeamMonthModel* team READ team CONSTANT)
  Q_PROPERTY(int dayCount READ dayCount NOTIFY changed)

 public:
  explicit StaffPageModel(QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  bool canRead() const;
  bool canWrite() const;
  QDate month() const;
  QString monthTitleText() const;
  bool showFormer() const { return former_; }
  void setShowFormer(bool on);
  QVariantList cards() const { return cards_; }
  TeamMonthModel* team() { return &team_; }
  int dayCount() const { return Date::daysInMonth(month_.year, month_.month); }
  const Date& shownMonth() const { return month_; }

  Q_INVOKABLE void previousMonth() { setMonth(shiftMonth(month_, -1)); }
  Q_INVOKABLE void nextMonth() { setMonth(shiftMonth(month_, 1)); }
  void setMonth(const Date& month);
  // The entry date of a new employee: today.
  Q_INVOKABLE QDate today() const;

 signals:
  void storeContextChanged();
  void changed();

 private:
  Store* store() const;
  void rebuild();
  QPointer<StoreContext> context_;
  bool complete_ = false;
  bool former_ = false;
  bool monthSet_ = false;
  Date month_{};
  QVariantList cards_;
  TeamMonthModel team_;
};

// ---- The employee page and its tabs ----

class EmployeePageModel;

// The tab "Zeiten": the month's account, its working times and the exports.
class TimesTabModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of the employee page")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // {label, value, bold, negative}
  Q_PROPERTY(QVariantList figures READ figures NOTIFY changed)
  // {id, leading, title, subtitle, trailing}
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  explicit TimesTabModel(EmployeePageModel* page);
  void refresh(const Store& store, const Employee& employee, const Date& month);
  QString title() const { return title_; }
  QVariantList figures() const { return figures_; }
  QVariantList rows() const { return rows_; }
  bool busy() const { return busy_; }

  // The month's time record as a file, offered by `saveFile`.
  Q_INVOKABLE void exportCsv();
  Q_INVOKABLE void exportExcel();
  Q_INVOKABLE void exportPdf();
  std::string baseName() const;

 signals:
  void changed();
  void busyChanged();
  void saveFile(const QString& fileName, const QByteArray& bytes);

 private:
  EmployeePageModel* page_;
  QString title_;
  QVariantList figures_, rows_;
  bool busy_ = false;
};

// The tab "Abwesenheiten": the year's vacation account, the carry-over and
// the absences of the year.
class AbsencesTabModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of the employee page")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QVariantList figures READ figures NOTIFY changed)
  Q_PROPERTY(QString carryLabel READ carryLabel NOTIFY changed)
  Q_PROPERTY(QString carryOver READ carryOver NOTIFY changed)
  // {id, icon, title, subtitle}
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(QString footnote READ footnote NOTIFY changed)

 public:
  explicit AbsencesTabModel(EmployeePageModel* page);
  void refresh(const Store& store, const Employee& employee, const Date& month);
  QString title() const { return title_; }
  QVariantList figures() const { return figures_; }
  QString carryLabel() const { return carryLabel_; }
  QString carryOver() const { return carryOver_; }
  QVariantList rows() const { return rows_; }
  QString footnote() const { return footnote_; }
  // The field "Übertrag aus …": a decimal text with "." or empty; saved at once.
  Q_INVOKABLE void setCarryOver(const QString& value);

 signals:
  void changed();

 private:
  EmployeePageModel* page_;
  QString title_, carryLabel_, carryOver_, footnote_;
  QVariantList figures_, rows_;
};

// The tab "Prüfung": the findings of the year up to today, by kind.
class ChecksTabModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of the employee page")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // {heading, lines}
  Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)

 public:
  explicit ChecksTabModel(QObject* parent) : QObject(parent) {}
  void refresh(const Store& store, const Employee& employee, const Date& month,
               const LocalDateTime& now);
  QString title() const { return title_; }
  QVariantList groups() const { return groups_; }

 signals:
  void changed();

 private:
  QString title_;
  QVariantList groups_;
};

// The tab "Lohn": the year's payslips and their totals.
class PayTabModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of the employee page")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QVariantList figures READ figures NOTIFY changed)
  Q_PROPERTY(QString hint READ hint NOTIFY changed)
  // {id, leading, title, subtitle}
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

 public:
  explicit PayTabModel(QObject* parent) : QObject(parent) {}
  void refresh(const Store& store, const Employee& employee, const Date& month);
  QString title() const { return title_; }
  QVariantList figures() const { return figures_; }
  QString hint() const { return hint_; }
  QVariantList rows() const { return rows_; }

 signals:
  void changed();

 private:
  QString title_, hint_;
  QVariantList figures_, rows_;
};

// The tab "Stammdaten": the master data as short texts, and the notes.
class MasterDataTabModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of the employee page")
  Q_PROPERTY(QStringList facts READ facts NOTIFY changed)
  Q_PROPERTY(QString notes READ notes NOTIFY changed)

 public:
  explicit MasterDataTabModel(QObject* parent) : QObject(parent) {}
  void refresh(const Employee& employee);
  QStringList facts() const { return facts_; }
  QString notes() const { return notes_; }

 signals:
  void changed();

 private:
  QStringList facts_;
  QString notes_;
};

class EmployeePageModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString employeeId READ employeeId WRITE setEmployeeId NOTIFY changed)
  Q_PROPERTY(bool found READ found NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
  Q_PROPERTY(QDate month READ month NOTIFY changed)
  Q_PROPERTY(QString monthTitle READ monthTitleText NOTIFY changed)
  Q_PROPERTY(TimesTabModel* times READ times CONSTANT)
  Q_PROPERTY(AbsencesTabModel* absences READ absences CONSTANT)
  Q_PROPERTY(ChecksTabModel* checks READ checks CONSTANT)
  Q_PROPERTY(PayTabModel* pay READ pay CONSTANT)
  Q_PROPERTY(MasterDataTabModel* master READ master CONSTANT)

 public:
  explicit EmployeePageModel(QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString employeeId() const { return QString::fromStdString(id_); }
  void setEmployeeId(const QString& id);
  bool found() const;
  QString name() const;
  bool canWrite() const;
  QDate month() const;
  QString monthTitleText() const;
  const Date& shownMonth() const { return month_; }
  TimesTabModel* times() { return &times_; }
  AbsencesTabModel* absences() { return &absences_; }
  ChecksTabModel* checks() { return &checks_; }
  PayTabModel* pay() { return &pay_; }
  MasterDataTabModel* master() { return &master_; }

  Q_INVOKABLE void previousMonth() { setMonth(shiftMonth(month_, -1)); }
  Q_INVOKABLE void nextMonth() { setMonth(shiftMonth(month_, 1)); }
  void setMonth(const Date& month);
  // "Löschen" of the master data tab: asks, then deletes; `closeNow` follows.
  Q_INVOKABLE void removeEmployee();
  Q_INVOKABLE void answer(int id, bool confirmed);
  const Question& question() const { return asker_.current(); }

  Store* store() const;
  StoreContext* context() const { return context_; }
  // The stored employee of the page, or null.
  const Employee* employee() const;
  // Hands the changed copy to the repository; a refusal is shown as an
  // error notice and leaves the stored employee as it was.
  bool save(Employee& copy, const std::string& action);

 signals:
  void storeContextChanged();
  void changed();
  void ask(int id, const QString& kind, const QVariantMap& content);
  void closeNow();

 private:
  void rebuild();
  QPointer<StoreContext> context_;
  bool complete_ = false;
  std::string id_;
  Date month_{};
  bool monthSet_ = false;
  TimesTabModel times_;
  AbsencesTabModel absences_;
  ChecksTabModel checks_;
  PayTabModel pay_;
  MasterDataTabModel master_;
  Asker asker_;
};

// ---- The editors ----

// What every editor shares: its repository, its message and its end.
class StaffEditor : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString error READ error NOTIFY changed)

 public:
  using QObject::QObject;
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString error() const { return error_; }

 signals:
  void storeContextChanged();
  void changed();
  // The dialog closes; `saved` after a save or a delete that went through.
  void finished(bool saved);

 protected:
  Store* store() const;
  Date today() const;
  // Runs a check or a repository call: a refusal becomes the dialog's
  // message (and an error notice when the repository refused); true when
  // it went through.
  template <class F>
  bool attempt(F&& step);
  void refuse(const std::string& message);
  QPointer<StoreContext> context_;
  QString error_;
};

template <class F>
bool StaffEditor::attempt(F&& step) {
  const auto refused = staffCall(context_, std::forward<F>(step));
  error_ = refused ? QString::fromStdString(*refused) : QString();
  emit changed();
  return !refused;
}

// The master data editor on a new or a stored employee.
class EmployeeMasterModel : public StaffEditor {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QVariantMap form READ form NOTIFY changed)
  Q_PROPERTY(QVariantList types READ types CONSTANT)
  Q_PROPERTY(QString savedId READ savedId NOTIFY changed)

 public:
  using StaffEditor::StaffEditor;
  // A stored employee by id, or with an empty id a new one entering on `entry`.
  Q_INVOKABLE void start(const QString& employeeId, const QDate& entry = QDate());
  QString title() const { return title_; }
  QVariantMap form() const;
  QVariantList types() const;
  QString savedId() const { return savedId_; }
  const Employee& working() const { return work_; }

  Q_INVOKABLE void set(const QString& key, const QString& text);
  Q_INVOKABLE void setType(const QString& name);
  Q_INVOKABLE void setDate(const QString& key, const QDate& date);
  Q_INVOKABLE void clearDate(const QString& key);
  // "Stunden je Woche": empty or unreadable gives 0.
  Q_INVOKABLE void setWeeklyHours(const QString& value);
  // "Urlaubstage/Jahr": a text that is no whole number keeps the number.
  Q_INVOKABLE void setVacationDays(const QString& text);
  Q_INVOKABLE void setWorkDay(int isoWeekday, bool on);
  // "monthlySalary", "hourlyWage", "hourlyCost": empty means none.
  Q_INVOKABLE void setAmount(const QString& key, const QString& value);
  // "Speichern": true when stored; the dialog then closes.
  Q_INVOKABLE bool save();

 private:
  Employee work_;
  QString title_, savedId_;
  std::string vacationText_;
};

// The editor of one working time, or of new ones over a range of days.
class WorkTimeEditorModel : public StaffEditor {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
  Q_PROPERTY(QDate date READ date NOTIFY changed)
  Q_PROPERTY(bool hasRangeEnd READ hasRangeEnd NOTIFY changed)
  Q_PROPERTY(QDate rangeEnd READ rangeEnd NOTIFY changed)
  Q_PROPERTY(bool workDaysOnly READ workDaysOnly WRITE setWorkDaysOnly NOTIFY changed)
  Q_PROPERTY(QString workDaysLabel READ workDaysLabel NOTIFY changed)
  Q_PROPERTY(bool hoursOnly READ hoursOnly WRITE setHoursOnly NOTIFY changed)
  Q_PROPERTY(QString hours READ hours NOTIFY changed)
  Q_PROPERTY(QString startText READ startText WRITE setStartText NOTIFY changed)
  Q_PROPERTY(QString endText READ endText WRITE setEndText NOTIFY changed)
  Q_PROPERTY(QString breakText READ breakText WRITE setBreakText NOTIFY changed)
  // "ohne Projekt", then the projects by name.
  Q_PROPERTY(QStringList projects READ projects NOTIFY changed)
  Q_PROPERTY(int projectIndex READ projectIndex WRITE setProjectIndex NOTIFY changed)
  Q_PROPERTY(QString activity READ activity WRITE setActivity NOTIFY changed)
  Q_PROPERTY(QString note READ note WRITE setNote NOTIFY changed)

 public:
  using StaffEditor::StaffEditor;
  Q_INVOKABLE void start(const QString& employeeId, const QString& timeId = QString());
  QString title() const { return isNew_ ? "Arbeitszeit erfassen" : "Arbeitszeit"; }
  bool isNew() const { return isNew_; }
  QDate date() const;
  bool hasRangeEnd() const { return rangeEnd_.has_value(); }
  QDate rangeEnd() const;
  bool workDaysOnly() const { return workDaysOnly_; }
  void setWorkDaysOnly(bool on);
  QString workDaysLabel() const;
  bool hoursOnly() const { return hoursOnly_; }
  void setHoursOnly(bool on);
  QString hours() const;
  QString startText() const { return startText_; }
  void setStartText(const QString& t);
  QString endText() const { return endText_; }
  void setEndText(const QString& t);
  QString breakText() const { return breakText_; }
  void setBreakText(const QString& t);
  QStringList projects() const;
  int projectIndex() const;
  void setProjectIndex(int index);
  QString activity() const { return QString::fromStdString(work_.activity); }
  void setActivity(const QString& t);
  QString note() const { return QString::fromStdString(work_.note); }
  void setNote(const QString& t);
  const WorkTime& working() const { return work_; }

  Q_INVOKABLE void setDate(const QDate& d);
  Q_INVOKABLE void setRangeEnd(const QDate& d);
  Q_INVOKABLE void clearRangeEnd();
  // "Stunden": a decimal text with "." or empty.
  Q_INVOKABLE void setHours(const QString& value);
  Q_INVOKABLE bool save();
  Q_INVOKABLE bool remove();

 private:
  const Employee* employee() const;
  std::string employeeId_;
  WorkTime work_;
  bool isNew_ = true;
  std::optional<Date> rangeEnd_;
  bool workDaysOnly_ = true;
  bool hoursOnly_ = false;
  QString startText_, endText_, breakText_;
  std::vector<std::pair<std::string, std::string>> projects_;  // id, name
};

// The editor of one absence.
class AbsenceEditorModel : public StaffEditor {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
  Q_PROPERTY(QStringList kinds READ kinds CONSTANT)
  Q_PROPERTY(int kindIndex READ kindIndex WRITE setKindIndex NOTIFY changed)
  Q_PROPERTY(QDate from READ from NOTIFY changed)
  Q_PROPERTY(QDate to READ to NOTIFY changed)
  Q_PROPERTY(bool oneDay READ oneDay NOTIFY changed)
  Q_PROPERTY(bool halfDay READ halfDay WRITE setHalfDay NOTIFY changed)
  Q_PROPERTY(bool approved READ approved WRITE setApproved NOTIFY changed)
  Q_PROPERTY(QString note READ note WRITE setNote NOTIFY changed)

 public:
  using StaffEditor::StaffEditor;
  Q_INVOKABLE void start(const QString& employeeId, const QString& absenceId = QString());
  QString title() const { return isNew_ ? "Abwesenheit eintragen" : "Abwesenheit"; }
  bool isNew() const { return isNew_; }
  QStringList kinds() const;
  int kindIndex() const;
  void setKindIndex(int index);
  QDate from() const;
  QDate to() const;
  bool oneDay() const { return work_.from == work_.to; }
  bool halfDay() const { return work_.halfDay; }
  void setHalfDay(bool on);
  bool approved() const { return work_.approved; }
  void setApproved(bool on);
  QString note() const { return QString::fromStdString(work_.note); }
  void setNote(const QString& t);
  const Absence& working() const { return work_; }

  Q_INVOKABLE void setFrom(const QDate& d);
  Q_INVOKABLE void setTo(const QDate& d);
  Q_INVOKABLE bool save();
  Q_INVOKABLE bool remove();

 private:
  std::string employeeId_;
  Absence work_;
  bool isNew_ = true;
};

// The editor of one payslip; a second payslip of a month and a deletion
// are confirmed first.
class PayslipEditorModel : public StaffEditor {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
  Q_PROPERTY(QStringList months READ months CONSTANT)
  Q_PROPERTY(int monthIndex READ monthIndex WRITE setMonthIndex NOTIFY changed)
  Q_PROPERTY(QString year READ year NOTIFY changed)
  // Decimal texts with "." or empty, by key.
  Q_PROPERTY(QVariantMap amounts READ amounts NOTIFY changed)
  // "keine", then the candidate expenses; empty without candidates.
  Q_PROPERTY(QStringList expenses READ expenses NOTIFY changed)
  Q_PROPERTY(int expenseIndex READ expenseIndex WRITE setExpenseIndex NOTIFY changed)
  Q_PROPERTY(QString note READ note WRITE setNote NOTIFY changed)

 public:
  using StaffEditor::StaffEditor;
  Q_INVOKABLE void start(const QString& employeeId, const QString& payslipId, const QDate& month);
  QString title() const { return title_; }
  bool isNew() const { return isNew_; }
  QStringList months() const;
  int monthIndex() const { return static_cast<int>(work_.month) - 1; }
  void setMonthIndex(int index);
  QString year() const { return QString::number(work_.year); }
  QVariantMap amounts() const;
  QStringList expenses() const;
  int expenseIndex() const;
  void setExpenseIndex(int index);
  QString note() const { return QString::fromStdString(work_.note); }
  void setNote(const QString& t);
  const Payslip& working() const { return work_; }

  // "Jahr": a text that is no whole number keeps the year.
  Q_INVOKABLE void setYear(const QString& text);
  // "gross" (empty gives 0), "net", "payout", "employerCosts", "incomeTax",
  // "socialEmployee", "hours" (empty means not set).
  Q_INVOKABLE void setAmount(const QString& key, const QString& value);
  // Asks first when the month has a payslip already.
  Q_INVOKABLE void save();
  Q_INVOKABLE void remove();
  Q_INVOKABLE void answer(int id, bool confirmed);
  const Question& question() const { return asker_.current(); }

 signals:
  void ask(int id, const QString& kind, const QVariantMap& content);

 private:
  void storeWith(Employee next, const std::string& action);
  std::string employeeId_;
  Payslip work_;
  bool isNew_ = true;
  QString title_;
  std::vector<std::pair<std::string, std::string>> candidates_;  // id, text
  Asker asker_;
};

// ---- The time import ----

// "3 Zeilen übernommen, 1 Zeile ohne Stunden übersprungen"
std::string importedText(std::size_t added, std::size_t skipped);

struct ReviewEntry {
  ImportedTime row{};
  std::optional<std::string> employeeId{};
  std::optional<std::string> projectId{};
  bool exists = false;
};

// The employee a row's text names: the only one whose lower-cased name
// equals, contains or is contained in it; none for none or several.
std::optional<std::string> employeeFor(std::string_view text,
                                       const std::vector<const Employee*>& employees);

// Reads a time sheet on a worker, lets the user review every row and adds
// the chosen ones to the employees in one transaction.
class TimeImportModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // {checked, enabled, title, subtitle}
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
  Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed)

 public:
  explicit TimeImportModel(QObject* parent = nullptr) : QObject(parent) {}
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  bool busy() const { return busy_; }
  QString title() const { return title_; }
  QVariantList rows() const;
  int selectedCount() const;
  QString confirmLabel() const { return QString::number(selectedCount()) + " übernehmen"; }
  const std::vector<ReviewEntry>& entries() const { return entries_; }

  // Reads the chosen file; for every row to one employee when `target` is set.
  Q_INVOKABLE void start(const QUrl& file, const QString& target = QString());
  QCoro::Task<void> startTask(QUrl file, QString target);
  Q_INVOKABLE void setChecked(int index, bool on);
  // "… übernehmen": the chosen rows into the employees, then `finished`.
  Q_INVOKABLE bool confirm();
  Q_INVOKABLE void cancel();

 signals:
  void storeContextChanged();
  void changed();
  // The rows are read: the review dialog opens.
  void reviewReady();
  void finished();

 private:
  Store* store() const;
  void review(std::vector<ImportedTime> rows, const std::string& fileName, int pages);
  QPointer<StoreContext> context_;
  bool busy_ = false;
  QString title_;
  std::string fileName_;
  std::optional<std::string> target_;
  std::vector<ReviewEntry> entries_;
  std::vector<bool> selected_;
};

// ---- The payroll report ----

class PayrollReportModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // Each a list of nine cell texts.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString draftLabel READ draftLabel CONSTANT)

 public:
  explicit PayrollReportModel(QObject* parent = nullptr) : QObject(parent) {}
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString title() const { return title_; }
  QVariantList rows() const { return rows_; }
  QString address() const { return address_; }
  void setAddress(const QString& a);
  bool busy() const { return busy_; }
  QString draftLabel() const;

  // The report of the month of `month`; false (after the notice) when
  // nobody is employed in it.
  Q_INVOKABLE bool start(const QDate& month);
  Q_INVOKABLE void excel();
  Q_INVOKABLE void pdf();
  Q_INVOKABLE void draft();
  QCoro::Task<void> draftTask();

 signals:
  void storeContextChanged();
  void changed();
  void saveFile(const QString& fileName, const QByteArray& bytes);
  void closeNow();

 private:
  Store* store() const;
  PayrollReport build() const;
  QPointer<StoreContext> context_;
  Date month_{};
  QString title_, address_;
  QVariantList rows_;
  bool busy_ = false;
};

// The rows of the payroll dialog's table, nine texts each.
std::vector<std::vector<std::string>> payrollTable(const PayrollReport& report);

}  // namespace korvane::ui

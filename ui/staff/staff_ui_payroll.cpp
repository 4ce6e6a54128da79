// The monthly report to the payroll office: the dialog's table, the
// workbook and the PDF, and the draft in the desktop mail program.
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrent>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/files/xlsx.h"
#include "data/src/store.h"
#include "ui/common/dialogs.h"
#include "ui/common/pdf_job.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"
#include "ui/settings/mail_ui.h"
#include "ui/staff/staff_ui.h"

namespace korvane::ui {
namespace {

// Days as a whole number when they have no fraction, else with one decimal.
std::string days(const Decimal& v) { return v.isInteger() ? v.toFixed(0) : fmtQtyDe(v, 1); }

Bytes toBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

constexpr const char* kXlsxMime =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

#ifdef Q_OS_WIN
// Button and toast are chosen per platform in pairs, so both name the same program.
constexpr const char* kPayrollDraftButton = "Outlook-Entwurf";
constexpr const char* kDraftDone = "Entwurf in Outlook angelegt";
#else
constexpr const char* kPayrollDraftButton = "Entwurf im Mailprogramm";
constexpr const char* kDraftDone = "Entwurf im Mailprogramm angelegt";
#endif

// Carries either the document or a message back from the worker, so a failure there reaches
// draftTask as plain data.
struct PdfResult {
  std::string bytes;
  // Empty means that rendering succeeded.
  std::string error;
};

}  // namespace

// Each row has the same nine cells in the same order, and a value that does not apply becomes an
// empty cell instead of being left out, so the columns stay aligned. Sunday, holiday and night
// hours share one cell, in that order.
std::vector<std::vector<std::string>> payrollTable(const PayrollReport& report) {
  std::vector<std::vector<std::string>> out;
  for (const PayrollLine& l : report.lines) {
    const TimeAccount& a = l.account;
    // Entry and exit are given only when they fall in the reported month; issues appear as a
    // count, not with their texts.
    std::vector<std::string> notes;
    if (l.entryInMonth) notes.push_back("Eintritt " + dateDe(*l.entryInMonth));
    if (l.exitInMonth) notes.push_back("Austritt " + dateDe(*l.exitInMonth));
    if (!l.issues.empty()) notes.push_back(counted(l.issues.size(), "Prüfhinweis", "Prüfhinweise"));
    std::string hints;
    for (const std::string& n : notes) hints += (hints.empty() ? "" : ", ") + n;
    out.push_back({l.employee.name, fmtQtyDe(a.target, 2), fmtQtyDe(a.worked, 2),
                   fmtQtyDe(a.balance(), 2), days(a.vacation), days(a.sick),
                   fmtQtyDe(l.sundayHours, 2) + " / " + fmtQtyDe(l.holidayHours, 2) + " / " +
                       fmtQtyDe(l.nightHours, 2),
                   l.hourlyPaid() ? fmtQtyDe(l.paidHours(), 2) : "", hints});
  }
  return out;
}

Store* PayrollReportModel::store() const { return context_ ? context_->store() : nullptr; }

void PayrollReportModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
}

// Changes the dialog's address only. The company settings take it over once a draft has been made.
void PayrollReportModel::setAddress(const QString& a) {
  if (a == address_) return;
  address_ = a;
  emit changed();
}

QString PayrollReportModel::draftLabel() const { return kPayrollDraftButton; }

// Needs a store, which the callers have tested, and month_ as set by start. It is built anew on
// each call, so an export reflects the records at that moment and not those at the opening of the
// dialog.
PayrollReport PayrollReportModel::build() const {
  Store* s = store();
  std::vector<Employee> all(s->employees.begin(), s->employees.end());
  return PayrollReport::build(s->staff(), all, month_.year, month_.month);
}

// False means the dialog should not open: no store, an invalid date, or nobody employed in that
// month.
bool PayrollReportModel::start(const QDate& month) {
  Store* s = store();
  if (!s || !month.isValid()) return false;
  // Must come before build, which reads month_.
  month_ = Date{month.year(), month.month(), 1};
  const PayrollReport report = build();
  if (report.lines.empty()) {
    if (context_)
      context_->toast(qstr("Im " + monthTitle(month_) + " ist niemand beschäftigt."), true);
    return false;
  }
  title_ = qstr(report.title());
  rows_.clear();
  for (const auto& row : payrollTable(report)) {
    QStringList cells;
    for (const std::string& c : row) cells << qstr(c);
    rows_ << cells;
  }
  // Each start begins again with the stored address, replacing whatever was typed before.
  address_ = qstr(s->company().payrollEmail);
  busy_ = false;
  emit changed();
  return true;
}

// Runs to the end within the call and so sets no busy_, but it does wait for a PDF or a draft in
// progress.
void PayrollReportModel::excel() {
  if (!store() || busy_) return;
  const PayrollReport report = build();
  const auto bytes =
      Xlsx::build({{"Lohnmeldung", report.rows()}, {"Abwesenheiten", report.absenceRows()}});
  emit saveFile(qstr(report.fileBase() + ".xlsx"),
                QByteArray(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<qsizetype>(bytes.size())));
}

void PayrollReportModel::pdf() {
  Store* s = store();
  if (!s || busy_) return;
  // Built here on the calling thread; the job gets copies of report and company and never reaches
  // into the store.
  const PayrollReport report = build();
  const QString name = qstr(report.fileBase() + ".pdf");
  auto* job = new PdfJob(
      [report, company = s->company()] { return payrollPdf(report, company, Resources::pdf()); });
  busy_ = true;
  emit changed();
  QPointer<PayrollReportModel> self(this);
  connect(job, &PdfJob::done, this, [self, name](const QByteArray& bytes) {
    if (!self) return;
    self->busy_ = false;
    emit self->changed();
    emit self->saveFile(name, bytes);
  });
  connect(job, &PdfJob::failed, this, [self](const QString& reason) {
    if (!self) return;
    self->busy_ = false;
    emit self->changed();
    if (self->context_) self->context_->toast(reason, true);
  });
  job->start();
}

void PayrollReportModel::draft() { draftTask(); }

// Renders both attachments, creates the draft, remembers the address and closes the dialog. busy_
// is set before the first wait and keeps the other exports and a second draft out for the whole
// time.
QCoro::Task<void> PayrollReportModel::draftTask() {
  Store* s = store();
  if (!s || busy_) co_return;
  // Trimmed first, so an address of nothing but spaces is refused like an empty one, before any
  // rendering starts.
  const std::string address(trimSpace(address_.toStdString()));
  if (address.empty()) {
    if (context_) context_->toast("Bitte die E-Mail-Adresse des Lohnbüros eintragen.", true);
    co_return;
  }
  QPointer<PayrollReportModel> self(this);
  // Kept separately from the member, so the closing toast goes to the context in which the draft
  // was begun, provided it still exists.
  QPointer<StoreContext> context = context_;
  busy_ = true;
  emit changed();
  // Declared outside the try, so that success and failure share the ending below, which clears
  // busy_.
  std::optional<std::string> failure;
  try {
    const PayrollReport report = build();
    // A copy, because the worker reads it while the settings in the store may change.
    const CompanySettings company = s->company();
    const auto xlsx =
        Xlsx::build({{"Lohnmeldung", report.rows()}, {"Abwesenheiten", report.absenceRows()}});
    // The future first: g++ 12 destroys temporaries of a co_await expression twice.
    QFuture<PdfResult> rendering = QtConcurrent::run([report, company] {
      PdfResult r;
      try {
        r.bytes = payrollPdf(report, company, Resources::pdf());
      } catch (const std::exception& e) {
        r.error = e.what();
      }
      return r;
    });
    // The event loop runs during this wait. Afterwards self is tested first and s fetched anew,
    // since the pointer from before may no longer be the current store.
    const PdfResult pdf = co_await rendering;
    if (!self || !(s = store())) co_return;
    // Turned back into an exception, so an error from the worker takes the same path as one raised
    // here.
    if (!pdf.error.empty()) throw StateError(pdf.error);
    // Text and attachments come from the one report built above, so their figures agree even if
    // records changed during the rendering.
    const auto [body, subject] = report.mailText(company);
    OutgoingMail mail;
    mail.to = address;
    mail.subject = subject;
    mail.body = body;
    mail.attachments.push_back(
        {report.fileBase() + ".xlsx", kXlsxMime, Bytes(xlsx.begin(), xlsx.end()), {}});
    mail.attachments.push_back(
        {report.fileBase() + ".pdf", "application/pdf", toBytes(pdf.bytes), {}});
    QCoro::Task<void> drafting =
        screenMailService().outlookDraft(MailService::fromAddress(s->ui, s->company()), mail);
    co_await drafting;
    if (!self || !(s = store())) co_return;
    // Onto the settings as they are now: a number drawn while the dialog
    // was open stays drawn.
    if (address != s->company().payrollEmail && s->can(Permission::settingsWrite)) {
      // Reached only after the draft was made, so a failed attempt leaves the remembered address
      // as it was.
      s->company().payrollEmail = address;
      s->saveCompany();
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!self) co_return;
  busy_ = false;
  emit changed();
  // On failure the dialog stays open with its address, and the user can try again; closeNow
  // follows success only.
  if (failure) {
    if (context) context->toast(qstr(*failure), true);
    co_return;
  }
  if (context) context->toast(kDraftDone);
  emit closeNow();
}

}  // namespace korvane::ui

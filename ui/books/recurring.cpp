#include "ui/books/recurring.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/src/base/de_format.h"
#include "core/src/render/render.h"
#include "data/src/error_log.h"
#include "data/src/store.h"
#include "ui/books/books_common.h"
#include "ui/common/controls.h"
#include "ui/common/dialogs.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"
#include "ui/settings/mail_ui.h"
#include "ui/shell/shell.h"

namespace korvane::ui {

const std::vector<IntervalChoice>& intervalChoices() {
  static const std::vector<IntervalChoice> kChoices = {
      {-7, "wöchentlich"},  {-14, "alle 2 Wochen"}, {1, "monatlich"},    {2, "alle 2 Monate"},
      {3, "quartalsweise"}, {6, "halbjährlich"},    {12, "jährlich"},    {24, "alle 2 Jahre"},
      {36, "alle 3 Jahre"}, {48, "alle 4 Jahre"},   {60, "alle 5 Jahre"}};
  return kChoices;
}

int intervalCode(const RecurringPlan& plan) {
  return plan.intervalDays >= 1 ? -static_cast<int>(plan.intervalDays)
                                : static_cast<int>(plan.intervalMonths);
}

void applyIntervalCode(RecurringPlan& plan, int code) {
  plan.intervalMonths = code >= 1 ? code : 1;
  plan.intervalDays = code < 0 ? -code : 0;
}

std::string notSentNote(const std::string& planName, const std::string& number) {
  return "Wiederkehrende Rechnung „" + planName + "“ " + number +
         " nicht versendet: kein SMTP-Zugang auf diesem Gerät.";
}

namespace {

bool sameStore(const QPointer<StoreContext>& context, const Store* store) {
  return context && context->store() == store;
}

void keepNote(Store& store, const std::string& note) {
  if (std::find(store.syncNotes.begin(), store.syncNotes.end(), note) == store.syncNotes.end())
    store.syncNotes.push_back(note);
}

}  // namespace

QCoro::Task<std::vector<SalesDoc>> runRecurring(QPointer<StoreContext> context) {
  Store* s = context ? context->store() : nullptr;
  if (!s) co_return std::vector<SalesDoc>{};
  struct Mail {
    std::string plan, docId;
  };
  std::vector<Mail> mails;
  std::vector<SalesDoc> made = s->generateDuePlans(
      [&](const RecurringPlan& plan, const SalesDoc& doc) {
        if (plan.autoSend && doc.isFinal()) mails.push_back({plan.name, doc.id});
      },
      context->now());
  if (mails.empty()) co_return made;
  if (!s->ui.smtpConfigured()) {
    // Without SMTP access here the invoice stays unsent; the user learns it once.
    for (const Mail& m : mails)
      if (const SalesDoc* d = s->doc(m.docId))
        keepNote(*s, notSentNote(m.plan, d->displayNumber()));
    s->_notify();
    co_return made;
  }
  for (const Mail& m : mails) {
    if (!sameStore(context, s)) break;
    SalesDoc* stored = s->doc(m.docId);
    if (!stored) continue;
    SalesDoc doc = *stored;
    std::string failure;
    try {
      co_await sendDocumentAutomatically(*s, doc);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (failure.empty() || !sameStore(context, s)) continue;
    // The failure stays on the invoice; the run goes on with the next one.
    if (SalesDoc* again = s->doc(m.docId)) {
      SalesDoc copy = *again;
      try {
        s->saveDoc(copy, "Automatischer Versand fehlgeschlagen: " + failure);
      } catch (const std::exception& e) {
        ErrorLog::record("Wiederkehrende Rechnungen", e.what());
      }
    }
  }
  co_return made;
}

QCoro::Task<std::vector<SalesDoc>> runRecurringAuto(QPointer<StoreContext> context) {
  Store* s = context ? context->store() : nullptr;
  if (!s || !s->ui.recurringAuto.value_or(true)) co_return std::vector<SalesDoc>{};
  // Sync first, so that no device creates a document another one made
  // already; after a failed sync nothing is created.
  if (s->session) {
    try {
      co_await s->sync();
    } catch (const std::exception&) {
    }
    if (!sameStore(context, s) || s->syncError) co_return std::vector<SalesDoc>{};
  }
  s->generateDueExpenses(context->now());
  co_return co_await runRecurring(context);
}

// ---- the page ----

void RecurringPageModel::componentComplete() {
  complete_ = true;
  rebuild();
}

void RecurringPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) connect(context_, &StoreContext::changed, this, &RecurringPageModel::rebuild);
  emit storeContextChanged();
  rebuild();
}

QString RecurringPageModel::runText() const {
  return dueCount_ > 0 ? QString::number(dueCount_) + " fällige erzeugen" : "Nichts fällig";
}

void RecurringPageModel::rebuild() {
  if (!complete_) return;
  plans_.clear();
  dueCount_ = 0;
  Store* s = context_ ? context_->store() : nullptr;
  if (s) {
    const LocalDateTime now = context_->now();
    std::vector<const RecurringPlan*> sorted;
    sorted.reserve(s->plans.size());
    for (const RecurringPlan& p : s->plans) sorted.push_back(&p);
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const RecurringPlan* a, const RecurringPlan* b) { return a->nextDate < b->nextDate; });
    for (const RecurringPlan* p : sorted) {
      const bool due = p->isDue(now);
      dueCount_ += due ? 1 : 0;
      std::vector<std::string> parts{p->intervalLabel()};
      parts.push_back(p->active ? "nächste: " + dateDe(p->nextDate) : std::string("beendet"));
      if (p->endDate) parts.push_back("bis " + dateDe(*p->endDate));
      parts.push_back(std::to_string(p->createdDocIds.size()) + " erzeugt");
      if (p->autoFinalize) parts.push_back("wird sofort abgeschlossen");
      if (p->autoSend) parts.push_back("und automatisch gesendet");
      std::string subtitle;
      for (const std::string& part : parts) subtitle += (subtitle.empty() ? "" : " · ") + part;
      plans_ << QVariantMap{{"id", qstr(p->id)},
                            {"active", p->active},
                            {"due", due},
                            {"title", qstr(p->name + " · " + p->template_.buyerName)},
                            {"subtitle", qstr(subtitle)},
                            {"net", qstr(eur(s->books().netOf(p->template_)) + " netto")}};
    }
  }
  emit changed();
}

void RecurringPageModel::run() {
  if (running_ || !context_ || !context_->store()) return;
  running_ = true;
  emit changed();
  [](QPointer<RecurringPageModel> self, QPointer<StoreContext> context) -> QCoro::Task<> {
    std::size_t made = 0;
    bool done = false;
    try {
      made = (co_await runRecurring(context)).size();
      done = true;
    } catch (const StateError& e) {
      if (context) context->toast(qstr(e.what()), true);
    } catch (const FormatError& e) {
      if (context) context->toast(qstr(e.what()), true);
    } catch (const std::exception& e) {
      reportUnexpected(e);
    }
    if (!self) co_return;
    self->running_ = false;
    emit self->changed();
    if (!done || !context) co_return;
    context->toast(
        qstr(std::to_string(made) +
             " Rechnung(en) erzeugt, unter „Rechnungen“ als Entwurf bzw. abgeschlossen"));
    emit self->ran(static_cast<int>(made));
  }(QPointer<RecurringPageModel>(this), context_);
}

// ---- the dialog ----

void PlanDialogModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
}

QString PlanDialogModel::title() const {
  return isNew_ ? QString("Wiederkehrende Rechnung anlegen") : QString("Wiederkehrende Rechnung");
}

void PlanDialogModel::start(const QString& planId) {
  Store* s = context_ ? context_->store() : nullptr;
  const RecurringPlan* stored = s ? s->plans.find(ss(planId)) : nullptr;
  if (!stored) return;
  startWith(*stored, false);
}

void PlanDialogModel::startWith(const RecurringPlan& plan, bool isNew) {
  asker_.clear();
  // A copy through the JSON form: nothing here reaches the stored plan before "Speichern".
  work_ = RecurringPlan::fromJson(plan.toJson());
  storedName_ = plan.name;
  isNew_ = isNew;
  emit changed();
}

QVariantMap PlanDialogModel::form() const {
  Store* s = context_ ? context_->store() : nullptr;
  const bool smtp = s && s->ui.smtpConfigured();
  return {
      {"name", qstr(work_.name)},
      {"code", intervalCode(work_)},
      {"nextDate", toQDate(work_.nextDate.date())},
      {"endDate", work_.endDate ? toQDate(work_.endDate->date()) : QDate()},
      {"hasEnd", work_.endDate.has_value()},
      {"periodInAdvance", work_.periodInAdvance},
      {"autoFinalize", work_.autoFinalize},
      {"autoSend", work_.autoSend},
      {"active", work_.active},
      {"advanceText", work_.periodInAdvance
                          ? "Zeitraum ab Rechnungsdatum (z. B. Miete, Wartungspauschale im Voraus)"
                          : "Zeitraum vor dem Rechnungsdatum (nachträglich)"},
      {"sendText", smtp ? "Per SMTP an die Rechnungsadresse des Kunden, mit PDF und XRechnung. Nur "
                          "zusammen mit „Sofort abschließen“."
                        : "Erst den SMTP-Zugang unter Einstellungen > E-Mail-Versand eintragen."}};
}

QVariantList PlanDialogModel::intervals() const {
  QVariantList out;
  for (const IntervalChoice& c : intervalChoices())
    out << QVariantMap{{"value", c.code}, {"label", QString::fromUtf8(c.label)}};
  return out;
}

void PlanDialogModel::setName(const QString& text) {
  work_.name = ss(text);
  emit changed();
}

void PlanDialogModel::setCode(int code) {
  applyIntervalCode(work_, code);
  emit changed();
}

void PlanDialogModel::setNextDate(const QDate& date) {
  // Not clearable: an empty pick keeps the date there is.
  if (const auto d = fromQDate(date)) work_.nextDate = LocalDateTime(*d);
  emit changed();
}

void PlanDialogModel::setEndDate(const QDate& date) {
  if (const auto d = fromQDate(date)) work_.endDate = LocalDateTime(*d);
  emit changed();
}

void PlanDialogModel::clearEndDate() {
  work_.endDate.reset();
  emit changed();
}

void PlanDialogModel::setSwitch(const QString& key, bool on) {
  if (key == "periodInAdvance") {
    work_.periodInAdvance = on;
  } else if (key == "autoFinalize") {
    work_.autoFinalize = on;
    if (!on) work_.autoSend = false;
  } else if (key == "autoSend") {
    work_.autoSend = on && work_.autoFinalize;
  } else if (key == "active") {
    work_.active = on;
  }
  emit changed();
}

bool PlanDialogModel::save() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return false;
  const QString name = qstr(work_.name).trimmed();
  if (name.isEmpty()) {
    context_->toast("Bezeichnung fehlt", true);
    return false;
  }
  RecurringPlan next = RecurringPlan::fromJson(work_.toJson());
  next.name = ss(name);
  if (!next.autoFinalize) next.autoSend = false;
  if (!storeCall(context_, [&] { s->savePlan(next); })) return false;
  context_->toast("Gespeichert. Fällige Rechnungen erzeugen unter „Wiederkehrend“.");
  emit finished();
  return true;
}

void PlanDialogModel::remove() {
  if (isNew_) return;
  const QVariantMap question{{"title", "Plan löschen?"},
                             {"message", "Bereits erzeugte Rechnungen bleiben erhalten."},
                             {"ok", "Löschen"},
                             {"danger", true}};
  const Question q = asker_.ask("confirm", question, [this](bool yes, const QVariantMap&) {
    Store* s = context_ ? context_->store() : nullptr;
    if (!yes || !s) return;
    const RecurringPlan* stored = s->plans.find(work_.id);
    if (!stored) return;
    if (storeCall(context_, [&] { s->deletePlan(*stored); })) emit finished();
  });
  emit ask(q.id, q.kind, q.content);
}

QByteArray PlanDialogModel::templatePdf() const {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return {};
  try {
    const std::string pdf = DocumentRenderer(s->books(), Resources::pdf()).pdf(work_.template_);
    return QByteArray(pdf.data(), static_cast<qsizetype>(pdf.size()));
  } catch (const std::exception& e) {
    reportUnexpected(e);
    if (context_) context_->toast("Die Vorlage lässt sich nicht anzeigen.", true);
  }
  return {};
}

QString PlanDialogModel::previewTitle() const { return qstr("Vorlage " + storedName_); }

void PlanDialogModel::answer(int id, bool confirmed) {
  if (Asker::Resume resume = asker_.take(id)) resume(confirmed, {});
}

// ---- the hook ----

void openPlanDialog(QQuickItem* page, const RecurringPlan& plan, bool isNew,
                    std::function<void()> closed) {
  if (!page || !page->window()) return;
  auto* context = storeContextOf(page);
  QQmlEngine* engine = engineOf(page);
  if (!context || !context->store() || !engine) return;
  QQmlComponent component(engine, QUrl("qrc:/Korvane/Shell/PlanDialog.qml"));
  QQuickItem* host = page->window()->contentItem();
  auto* scope = qobject_cast<ShellScope*>(qmlAttachedPropertiesObject<ShellScope>(page, true));
  QObject* dialog = component.createWithInitialProperties(
      {{"parent", QVariant::fromValue(host)},
       {"storeContext", QVariant::fromValue(context)},
       {"shell", QVariant::fromValue(scope ? scope->shell() : nullptr)}});
  if (!dialog) {
    reportUnexpected(std::runtime_error(component.errorString().toStdString()));
    return;
  }
  // Owned by the window; gone once it closes.
  dialog->setParent(host);
  QObject::connect(dialog, SIGNAL(closed()), dialog, SLOT(deleteLater()));
  if (closed) QObject::connect(dialog, &QObject::destroyed, [closed] { closed(); });
  auto* model = dialog->property("editor").value<PlanDialogModel*>();
  model->startWith(plan, isNew);
  QMetaObject::invokeMethod(dialog, "open");
}

void installRecurringHooks() {
  screenHooks().editPlan = [](QQuickItem* page, const RecurringPlan& plan,
                              std::function<void()> closed) {
    openPlanDialog(page, plan, true, std::move(closed));
  };
}

}  // namespace korvane::ui

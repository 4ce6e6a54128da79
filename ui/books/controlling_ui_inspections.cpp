/*
 * Keeps a contact's recurring inspection objects on the contact editor's working copy and turns
 * the due ones into an offer draft. The list model reads its rows straight from the editor, while
 * the item model works on its own copy that start() fills and apply() hands back through
 * editInspections(). Neither writes to the store itself. The offer flow is separate: it computes a
 * step from the stored data, then opens an existing offer or asks, and creates the draft only once
 * the dialog has answered. Other screens reach the list and the offer flow through the screen
 * hooks, which must be installed first.
 */
#include "ui/books/controlling_ui_inspections.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/staff/staff_inspections.h"
#include "data/src/store.h"
#include "ui/books/books_common.h"
#include "ui/common/controls.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"
#include "ui/projects/projects.h"

namespace korvane::ui {
namespace {

// Runs once with the answer of the offer's question.
class OfferAnswer : public QObject {
  Q_OBJECT
 public:
  OfferAnswer(QObject* parent, std::function<void(bool)> run)
      : QObject(parent), run_(std::move(run)) {}
 public slots:
  void answered(bool confirmed) {
    // The function is emptied before it is called, so a second finished signal finds nothing to
    // run and cannot create a second offer.
    if (auto run = std::exchange(run_, {})) run(confirmed);
  }

 private:
  std::function<void(bool)> run_;
};

// Falls back to the system clock when there is no editor or the editor has no context.
LocalDateTime nowOf(const ContactEditorModel* editor) {
  const StoreContext* context = editor ? editor->storeContext() : nullptr;
  return context ? context->now() : LocalDateTime::now();
}

}  // namespace

std::string inspectionTitle(const InspectionItem& item) {
  return item.location.empty() ? item.name : item.name + ", " + item.location;
}

std::string inspectionSubtitle(const InspectionItem& item) {
  std::string out =
      item.basis + ", " +
      (item.intervalMonths == 1 ? std::string("monatlich")
                                : "alle " + std::to_string(item.intervalMonths) + " Monate") +
      " · ";
  // Without a last date the line ends here, so a due date is printed only next to the inspection
  // it follows from.
  if (!item.lastDate) return out + "letzte Prüfung unbekannt";
  return out + "zuletzt " + dateDe(*item.lastDate) + ", fällig " + dateDe(item.nextDate());
}

// An object without a next date is never overdue. One due on 10.03.2026 is not overdue at 00:00 of
// that day, but is a minute later.
bool inspectionOverdue(const InspectionItem& item, const LocalDateTime& now) {
  const auto next = item.nextDate();
  return next && LocalDateTime(*next) < now;
}

// Surrounding spaces are ignored: " 12 " gives 12, while an empty text or "12,5" keeps the
// previous interval.
int intervalFromText(const QString& text, int previous) {
  bool whole = false;
  const int months = text.trimmed().toInt(&whole);
  return whole ? months : previous;
}

std::string inspectionOfferQuestion(std::size_t count, const std::string& contactName) {
  const std::string name = trimmedText(contactName).empty() ? "(ohne Namen)" : contactName;
  return "Angebotsentwurf für " + counted(count, "fällige Prüfung", "fällige Prüfungen") + " bei " +
         name + " anlegen?";
}

InspectionOfferStep inspectionOfferStep(const Store& store, const ContactRecord& contact,
                                        const LocalDateTime& now) {
  const std::vector<ContactRecord> one{contact};
  InspectionOfferStep step;
  // The due entries are reached through pointers, so their items are copied into the step, which
  // outlives this call.
  for (const DueInspection& d : dueInspections(one, now.date()))
    if (d.contact->id == contact.id) step.due.push_back(*d.item);
  // The first due object whose offer still exists decides for the whole contact: if the second of
  // three names one, that offer is opened and no draft is proposed for the other two. An offer id
  // whose document is gone is passed over, so the user can be asked again.
  for (const InspectionItem& item : step.due)
    if (item.offerDocId && store.doc(item.offerDocId)) {
      step.kind = InspectionOfferStep::Kind::openOffer;
      step.docId = *item.offerDocId;
      return step;
    }
  step.kind =
      step.due.empty() ? InspectionOfferStep::Kind::nothing : InspectionOfferStep::Kind::ask;
  return step;
}

void openInspectionOffer(QQuickItem* page, const ContactRecord& contact) {
  StoreContext* context = page ? storeContextOf(page) : nullptr;
  Store* store = context ? context->store() : nullptr;
  QQmlEngine* engine = page ? engineOf(page) : nullptr;
  if (!store || !engine || !page->window()) return;
  InspectionOfferStep step = inspectionOfferStep(*store, contact, context->now());
  if (step.kind == InspectionOfferStep::Kind::nothing) return;
  if (step.kind == InspectionOfferStep::Kind::openOffer) {
    openDocPage(page, step.docId);
    return;
  }
  QQmlComponent component(engine, QUrl("qrc:/Korvane/Shell/ConfirmDialog.qml"));
  QQuickItem* host = page->window()->contentItem();
  QObject* dialog = component.createWithInitialProperties(
      {{"parent", QVariant::fromValue(host)},
       {"objectName", "inspectionOfferConfirm"},
       {"title", "Angebot anlegen?"},
       {"message", qstr(inspectionOfferQuestion(step.due.size(), contact.name))},
       {"ok", "Anlegen"}});
  // A dialog that could not be built is reported with the QML error text, and no offer is made.
  if (!dialog) {
    reportUnexpected(std::runtime_error(component.errorString().toStdString()));
    return;
  }
  // The "parent" property above places the dialog in the window; this QObject parent ties its
  // lifetime to the window's content, even if it is never answered.
  dialog->setParent(host);
  // The answer makes the offer, for the contact as stored by then.
  auto* answer = new OfferAnswer(
      dialog, [caller = QPointer<QQuickItem>(page), where = QPointer<StoreContext>(context),
               given = contact, due = std::move(step.due)](bool confirmed) {
        // Time passes between question and answer, so page and context are held as QPointer and
        // the store is fetched anew; if it is gone by then, the answer has no effect.
        Store* s = where ? where->store() : nullptr;
        if (!confirmed || !s) return;
        // Changes stored while the dialog was open go into the offer. The list of due objects,
        // however, stays the one whose count the question named.
        const ContactRecord* stored = s->contact(given.id);
        ContactRecord c = stored ? *stored : given;
        std::string docId;
        // After a refusal docId is still empty, so the flow stops before opening a page.
        if (!storeCall(where, [&] { docId = s->createInspectionOffer(c, due).id; })) return;
        if (caller && caller->window()) openDocPage(caller, docId);
      });
  // The signal is declared in QML and has no C++ member to point to, hence the connection by name.
  QObject::connect(dialog, SIGNAL(finished(bool)), answer, SLOT(answered(bool)));
  // Deletion is deferred to the event loop because the answer object is a child of the dialog and
  // would otherwise go with it while signals are still being delivered.
  QObject::connect(dialog, SIGNAL(finished(bool)), dialog, SLOT(deleteLater()));
  QMetaObject::invokeMethod(dialog, "ask");
}

void installInspectionHooks() {
  ScreenHooks& h = screenHooks();
  h.inspectionList = "qrc:/Korvane/Shell/InspectionList.qml";
  h.openInspectionOffer = [](QQuickItem* page, const ContactRecord& contact) {
    openInspectionOffer(page, contact);
  };
}

// ---- InspectionListModel ----

void InspectionListModel::setEditor(ContactEditorModel* editor) {
  if (editor == editor_) return;
  // Without this, the former editor would go on triggering row updates here.
  if (editor_) disconnect(editor_, nullptr, this, nullptr);
  editor_ = editor;
  if (editor_)
    connect(editor_, &ContactEditorModel::changed, this, &InspectionListModel::rowsChanged);
  emit editorChanged();
  emit rowsChanged();
}

QVariantList InspectionListModel::rows() const {
  QVariantList out;
  if (!editor_) return out;
  // Taken once, so the rows are judged against the same moment.
  const LocalDateTime now = nowOf(editor_);
  for (const InspectionItem& item : editor_->working().inspections)
    out << QVariantMap{{"id", qstr(item.id)},
                       {"title", qstr(inspectionTitle(item))},
                       {"subtitle", qstr(inspectionSubtitle(item))},
                       {"overdue", inspectionOverdue(item, now)}};
  return out;
}

void InspectionListModel::remove(const QString& id) {
  if (!editor_) return;
  const std::string key = id.toStdString();
  editor_->editInspections([&](std::vector<InspectionItem>& list) {
    std::erase_if(list, [&](const InspectionItem& i) { return i.id == key; });
  });
}

// ---- InspectionItemModel ----

Store* InspectionItemModel::store() const {
  const StoreContext* context = editor_ ? editor_->storeContext() : nullptr;
  return context ? context->store() : nullptr;
}

void InspectionItemModel::setEditor(ContactEditorModel* editor) {
  if (editor == editor_) return;
  editor_ = editor;
  emit editorChanged();
}

void InspectionItemModel::start(const QString& id) {
  error_.clear();
  const InspectionItem* given = nullptr;
  if (editor_ && !id.isEmpty())
    for (const InspectionItem& i : editor_->working().inspections)
      if (i.id == id.toStdString()) given = &i;
  // An id that is not in the list starts a new object, just like an empty id.
  isNew_ = given == nullptr;
  work_ = given ? InspectionItem::fromJson(given->toJson()) : InspectionItem{};
  // The articles as the dialog opens; one deleted since is no choice.
  articles_.clear();
  if (const Store* s = store())
    for (const Article& a : s->articles)
      articles_.emplace_back(a.id, a.name + " (" + fmtDe(a.price) + " €)");
  // The choice is dropped on the working copy only; the contact keeps its article id until
  // apply().
  if (work_.articleId && std::none_of(articles_.begin(), articles_.end(),
                                      [&](const auto& a) { return a.first == *work_.articleId; }))
    work_.articleId.reset();
  emit changed();
}

// The article index is shifted by one because entry 0 means no article: the third article, at
// position 2, gives 3, and setArticle(3) takes position 2 again.
QVariantMap InspectionItemModel::form() const {
  int article = 0;
  for (std::size_t i = 0; i < articles_.size(); ++i)
    if (work_.articleId == articles_[i].first) article = static_cast<int>(i) + 1;
  return {{"name", qstr(work_.name)},
          {"location", qstr(work_.location)},
          {"basis", qstr(work_.basis)},
          {"interval", QString::number(work_.intervalMonths)},
          {"hasLastDate", work_.lastDate.has_value()},
          {"lastDate", work_.lastDate ? toQDate(*work_.lastDate) : QDate()},
          {"article", article},
          {"quantity", work_.quantity ? qstr(work_.quantity->toString()) : QString()},
          {"error", error_}};
}

QStringList InspectionItemModel::articles() const {
  QStringList out{"ohne (Preis im Angebot eintragen)"};
  for (const auto& a : articles_) out << qstr(a.second);
  return out;
}

void InspectionItemModel::set(const QString& key, const QString& text) {
  const std::string v = text.toStdString();
  if (key == "name") {
    work_.name = v;
    // The error goes away as soon as the name has a visible character, without waiting for the
    // next apply().
    if (!trimmedText(v).empty()) error_.clear();
  } else if (key == "location") {
    work_.location = v;
  } else if (key == "basis") {
    work_.basis = v;
  } else if (key == "interval") {
    work_.intervalMonths = intervalFromText(text, work_.intervalMonths);
  } else if (key == "quantity") {
    Decimal d;
    // Unlike the interval, an unreadable quantity does not keep the earlier value but clears it.
    work_.quantity =
        !text.isEmpty() && Decimal::tryParse(v, d) ? std::optional<Decimal>(d) : std::nullopt;
  }
  emit changed();
}

void InspectionItemModel::setLastDate(const QDate& date) {
  // A date that cannot be converted leaves the earlier one in place; removing it takes
  // clearLastDate().
  if (auto d = fromQDate(date)) work_.lastDate = *d;
  emit changed();
}

void InspectionItemModel::clearLastDate() {
  work_.lastDate.reset();
  emit changed();
}

void InspectionItemModel::setArticle(int index) {
  if (index <= 0 || index > static_cast<int>(articles_.size()))
    work_.articleId.reset();
  else
    work_.articleId = articles_[static_cast<std::size_t>(index) - 1].first;
  emit changed();
}

bool InspectionItemModel::apply() {
  // The name is checked before the editor, so a blank one shows its message in either case.
  if (trimmedText(work_.name).empty()) {
    error_ = "Bezeichnung fehlt.";
    emit changed();
    return false;
  }
  if (!editor_) return false;
  const InspectionItem taken = InspectionItem::fromJson(work_.toJson());
  editor_->editInspections([&](std::vector<InspectionItem>& list) {
    // A known id is replaced in place, which keeps the contact's order. Otherwise the object is
    // appended, also when it was removed from the list while the dialog was open.
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const InspectionItem& i) { return i.id == taken.id; });
    if (at != list.end())
      *at = taken;
    else
      list.push_back(taken);
  });
  return true;
}

}  // namespace korvane::ui

#include "controlling_ui_inspections.moc"

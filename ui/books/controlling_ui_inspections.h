#pragma once

// "Wiederkehrende Prüfungen" of the contact editor: the contact's inspection
// objects on the editor's working copy (stored with the contact by its
// "Speichern"), the dialog of one object, and the offer for the objects that
// fall due, which the dashboard's to-do opens.

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <string>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/model/contact_record.h"
#include "ui/contacts/contacts.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// The row of one object: "Hauptverteilung, Keller" and "DGUV Vorschrift 3,
// alle 12 Monate · zuletzt 10.03.2025, fällig 10.03.2026".
std::string inspectionTitle(const InspectionItem& item);
std::string inspectionSubtitle(const InspectionItem& item);
// The next date lies before `now`: an object due today counts from midnight.
bool inspectionOverdue(const InspectionItem& item, const LocalDateTime& now);
// The interval typed: a whole number, else the one before.
int intervalFromText(const QString& text, int previous);
// "Angebotsentwurf für 3 fällige Prüfungen bei Hausverwaltung Lindner GmbH anlegen?"
std::string inspectionOfferQuestion(std::size_t count, const std::string& contactName);

// What the offer flow does for a contact on `now`'s day: open the offer one
// of its due objects names, ask whether to make one for them, or nothing.
struct InspectionOfferStep {
  enum class Kind { nothing, openOffer, ask } kind = Kind::nothing;
  std::string docId{};
  std::vector<InspectionItem> due{};
};
InspectionOfferStep inspectionOfferStep(const Store& store, const ContactRecord& contact,
                                        const LocalDateTime& now);

// The dashboard's "Prüfung fällig": the existing offer in the editor, or,
// after "Anlegen", a new offer draft for the due objects; a refusal of the
// repository is shown as an error notice and makes nothing.
void openInspectionOffer(QQuickItem* page, const ContactRecord& contact);

// The block's URL for the contact editor and the dashboard's offer.
void installInspectionHooks();

class InspectionListModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ContactEditorModel* editor READ editor WRITE setEditor NOTIFY editorChanged)
  // {id, title, subtitle, overdue} in the contact's order.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

 public:
  explicit InspectionListModel(QObject* parent = nullptr) : QObject(parent) {}
  ContactEditorModel* editor() const { return editor_; }
  void setEditor(ContactEditorModel* editor);
  QVariantList rows() const;

  // "Entfernen": at once, without asking.
  Q_INVOKABLE void remove(const QString& id);

 signals:
  void editorChanged();
  void rowsChanged();

 private:
  QPointer<ContactEditorModel> editor_;
};

// One object on a copy: "Übernehmen" puts it into the contact's list.
class InspectionItemModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ContactEditorModel* editor READ editor WRITE setEditor NOTIFY editorChanged)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // {name, location, basis, interval, hasLastDate, lastDate, article (index), quantity, error}
  Q_PROPERTY(QVariantMap form READ form NOTIFY changed)
  // The drop-down's entries, "ohne (Preis im Angebot eintragen)" first.
  Q_PROPERTY(QStringList articles READ articles NOTIFY changed)

 public:
  explicit InspectionItemModel(QObject* parent = nullptr) : QObject(parent) {}
  ContactEditorModel* editor() const { return editor_; }
  void setEditor(ContactEditorModel* editor);
  QString title() const { return isNew_ ? "Prüfobjekt hinzufügen" : "Prüfobjekt"; }
  QVariantMap form() const;
  QStringList articles() const;
  const InspectionItem& working() const { return work_; }

  // A copy of the contact's object of that id, or a new one for an empty id.
  Q_INVOKABLE void start(const QString& id);
  // "name", "location", "basis", "interval", "quantity" as typed.
  Q_INVOKABLE void set(const QString& key, const QString& text);
  Q_INVOKABLE void setLastDate(const QDate& date);
  Q_INVOKABLE void clearLastDate();
  Q_INVOKABLE void setArticle(int index);
  // "Übernehmen": false (the dialog stays, "Bezeichnung fehlt.") for an empty name.
  Q_INVOKABLE bool apply();

 signals:
  void editorChanged();
  void changed();

 private:
  Store* store() const;
  QPointer<ContactEditorModel> editor_;
  InspectionItem work_;
  bool isNew_ = true;
  std::vector<std::pair<std::string, std::string>> articles_;  // id, label
  QString error_;
};

}  // namespace korvane::ui

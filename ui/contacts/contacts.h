#pragma once

// The contact editor: a working copy of one contact, its further addresses
// and persons; nothing reaches the repository before "Speichern" or a
// confirmed "Löschen".

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <string>
#include <vector>

#include "core/src/model/contact_record.h"
#include "ui/common/asker.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// The tags of the categories text: split at ",", trimmed, empty pieces dropped.
std::vector<std::string> tagsOf(std::string_view text);
// A VAT identification number as stored: upper case, no blanks.
std::string vatIdOf(std::string_view text);
// Adding a contact person: the legacy text field becomes the first person
// (primary) when there is none yet, then an empty person follows.
void addPerson(ContactRecord& c);
// The "Standard" chip of an address: one default per kind.
void setDefaultAddress(ContactRecord& c, std::size_t index, bool on);
// The "Hauptansprechpartner" chip: one primary person.
void setPrimaryPerson(ContactRecord& c, std::size_t index, bool on);

class ContactEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  // The contact edited; a new one has an id the repository does not know yet.
  Q_PROPERTY(QString contactId READ contactId NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
  Q_PROPERTY(QVariantMap form READ form NOTIFY changed)
  Q_PROPERTY(QVariantList addresses READ addresses NOTIFY listsChanged)
  Q_PROPERTY(QVariantList persons READ persons NOTIFY listsChanged)
  Q_PROPERTY(QString inspectionList READ inspectionList CONSTANT)
  Q_PROPERTY(QVariantList taxKeys READ taxKeys CONSTANT)
  Q_PROPERTY(QVariantList addressKinds READ addressKinds CONSTANT)

 public:
  explicit ContactEditorModel(QObject* parent = nullptr);

  // Starts on a copy of the stored contact, or on a new one for an empty id.
  Q_INVOKABLE void start(const QString& contactId);

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString contactId() const { return QString::fromStdString(given_.id); }
  QString title() const { return title_; }
  bool isNew() const;
  QVariantMap form() const;
  QVariantList addresses() const;
  QVariantList persons() const;
  QString inspectionList() const;
  QVariantList taxKeys() const;
  QVariantList addressKinds() const;
  const ContactRecord& working() const { return work_; }
  const Question& question() const { return asker_.current(); }

  // Text inputs by field name; each keeps its input rule.
  Q_INVOKABLE void set(const QString& key, const QString& text);
  Q_INVOKABLE void setRole(const QString& role);
  Q_INVOKABLE void setCompany(bool company);
  Q_INVOKABLE void setDiscount(const QString& value);
  Q_INVOKABLE void setLanguage(const QString& language);
  Q_INVOKABLE void setSyntax(const QString& syntax);
  Q_INVOKABLE void setTaxKey(const QString& key);
  Q_INVOKABLE void setExemption(const QDate& date);
  Q_INVOKABLE void clearExemption();
  Q_INVOKABLE void addAddress();
  Q_INVOKABLE void setAddress(int index, const QString& key, const QString& text);
  Q_INVOKABLE void setAddressKind(int index, const QString& kind);
  Q_INVOKABLE void setAddressDefault(int index, bool on);
  Q_INVOKABLE void removeAddress(int index);
  Q_INVOKABLE void addPerson();
  Q_INVOKABLE void setPerson(int index, const QString& key, const QString& text);
  Q_INVOKABLE void setPersonPrimary(int index, bool on);
  Q_INVOKABLE void removePerson(int index);

  // "Speichern": true when stored; the dialog then closes with the contact.
  Q_INVOKABLE bool save();
  // "Löschen": asks, then deletes; `finished` follows.
  Q_INVOKABLE void remove();
  // The search stores a contact it got back once more.
  Q_INVOKABLE void saveAgain();
  Q_INVOKABLE void answer(int id, bool confirmed, const QVariantMap& values = {});

 signals:
  void storeContextChanged();
  void changed();
  void listsChanged();
  void ask(int id, const QString& kind, const QVariantMap& content);
  // The dialog closes; with the stored contact's id after a save, else empty.
  void finished(const QString& savedId);

 private:
  Store* store() const;
  QPointer<StoreContext> context_;
  ContactRecord given_;
  ContactRecord work_;
  QString title_;
  QString savedId_;
  Asker asker_;
};

}  // namespace korvane::ui

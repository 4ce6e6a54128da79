#pragma once

// The contact editor: a working copy of one contact, its further addresses
// and persons; nothing reaches the repository before "Speichern" or a
// confirmed "Löschen".

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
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
#include <unordered_map>
#include <vector>

#include "core/src/base/decimal.h"
#include "core/src/model/contact_record.h"
#include "ui/common/asker.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
class Books;
}  // namespace korvane

namespace korvane::ui {

// The tags of the categories text: split at ",", trimmed, empty pieces dropped.
std::vector<std::string> tagsOf(std::string_view text);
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
  // The block "Wiederkehrende Prüfungen" changes the working copy's list.
  void editInspections(const std::function<void(std::vector<InspectionItem>&)>& change);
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

// ---- The contacts page ----

// The summary of a file import: "3 Kontakte importiert, 1 bereits vorhanden"
// and, when rows had no name, ", 2 Zeilen ohne Namen übersprungen".
std::string importSummary(std::string_view one, std::string_view many, std::size_t imported,
                          std::size_t present, std::size_t unnamed);
// The bytes of a chosen file; none (after an error notice) when unreadable.
std::optional<QByteArray> chosenFileBytes(StoreContext* context, const QUrl& file);
// Runs a file import whole: a refusal (format, right, write) stores nothing
// and is shown as an error notice; the summary `import` gives is shown
// as a plain one. True when it ran through.
bool runImport(StoreContext* context, const std::function<std::string()>& import);

// The open amount of every contact, summed in one pass over the documents.
std::unordered_map<std::string, Decimal> openByContact(const Books& books);

// What the page lists of one contact, prepared at each change notice.
struct ContactRow {
  std::string id{};
  ContactRole role = ContactRole::customer;
  std::vector<std::string> tags{};
  std::string haystack{};  // searchFold: name, number, city, e-mail, person, tags
  QString title{}, subtitle{}, openText{};
  bool isCompany = true;
};
ContactRow contactRow(const ContactRecord& c, const Decimal& open);

struct ContactFilter {
  std::string search;  // as typed, not trimmed
  std::optional<ContactRole> role;
  std::optional<std::string> category;
  bool matches(const ContactRow& row, const std::string& lowerSearch) const;
};

class ContactsPageModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filterChanged)
  // "", "customer" or "supplier".
  Q_PROPERTY(QString roleFilter READ roleFilter WRITE setRoleFilter NOTIFY filterChanged)
  // The tag chosen, or "" for all.
  Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY filterChanged)
  // {tag, selected} for every tag of all contacts, sorted.
  Q_PROPERTY(QVariantList categories READ categories NOTIFY listChanged)
  Q_PROPERTY(int count READ count NOTIFY listChanged)
  Q_PROPERTY(QString vcardLabel READ vcardLabel NOTIFY listChanged)

 public:
  enum Role { ContactIdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, CompanyRole, OpenRole };

  explicit ContactsPageModel(QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString searchText() const { return QString::fromStdString(filter_.search); }
  void setSearchText(const QString& text);
  QString roleFilter() const;
  void setRoleFilter(const QString& role);
  QString category() const { return QString::fromStdString(filter_.category.value_or("")); }
  void setCategory(const QString& tag);
  QVariantList categories() const;
  int count() const { return static_cast<int>(shown_.size()); }
  QString vcardLabel() const { return QString("vCard (%1)").arg(count()); }
  // The listed contacts, in their order.
  std::vector<std::string> listedIds() const;

  // The listed contacts as one vCard file, UTF-8.
  Q_INVOKABLE QByteArray vcardBytes() const;
  Q_INVOKABLE QString vcardFileName() const { return "Kontakte_Korvane.vcf"; }
  Q_INVOKABLE bool importFile(const QUrl& file);
  Q_INVOKABLE bool importBytes(const QByteArray& bytes);

 signals:
  void storeContextChanged();
  void filterChanged();
  void listChanged();

 private:
  Store* store() const;
  void rebuild();  // after a change notice: rows, open amounts, tags
  void refilter();
  QPointer<StoreContext> context_;
  bool complete_ = false;
  ContactFilter filter_;
  std::vector<ContactRow> rows_;
  std::vector<std::string> tags_;
  std::vector<const ContactRow*> shown_;
};

}  // namespace korvane::ui

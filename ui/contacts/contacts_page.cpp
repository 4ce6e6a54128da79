// The contacts page: filters over rows prepared once per change notice, the
// vCard export and the CSV import.
#include <QFile>
#include <algorithm>
#include <set>

#include "core/src/bank/csv_import.h"
#include "core/src/base/de_format.h"
#include "core/src/base/text_case.h"
#include "core/src/files/extras.h"
#include "core/src/sales/books.h"
#include "data/src/store.h"
#include "data/src/store_import.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"
#include "ui/contacts/contacts.h"

namespace korvane::ui {

// The count of contacts already present is printed even when it is 0, so the user sees that the
// file was compared with the store; the part on rows without a name appears only above 0.
std::string importSummary(std::string_view one, std::string_view many, std::size_t imported,
                          std::size_t present, std::size_t unnamed) {
  std::string out = counted(imported, one, many) + " importiert, " + std::to_string(present) +
                    " bereits vorhanden";
  if (unnamed > 0) out += ", " + counted(unnamed, "Zeile", "Zeilen") + " ohne Namen übersprungen";
  return out;
}

// An empty file still gives a filled optional holding an empty array, so a caller can tell it from
// a file that could not be opened.
std::optional<QByteArray> chosenFileBytes(StoreContext* context, const QUrl& url) {
  // QUrl::toLocalFile gives an empty string for a URL that is not a local file, so such a URL is
  // opened by its full text instead.
  QFile file(url.isLocalFile() ? url.toLocalFile() : url.toString());
  if (!file.open(QIODevice::ReadOnly)) {
    if (context) context->toast("Datei kann nicht gelesen werden: " + file.errorString(), true);
    return std::nullopt;
  }
  return file.readAll();
}

// A StateError or FormatError reaches the user in its own words. Another std::exception is
// reported as unexpected and shown under a general sentence, with its text as the detail. The
// import must do its whole work inside the callback, because an exception thrown outside it is not
// caught here.
bool runImport(StoreContext* context, const std::function<std::string()>& import) {
  std::string summary;
  try {
    summary = import();
  } catch (const StateError& e) {
    if (context) context->toast(QString::fromUtf8(e.what()), true);
    return false;
  } catch (const FormatError& e) {
    if (context) context->toast(QString::fromUtf8(e.what()), true);
    return false;
  } catch (const std::exception& e) {
    // A failed write: the batch left nothing behind, and the user learns it.
    reportUnexpected(e);
    if (context)
      context->toast("Import fehlgeschlagen, nichts wurde gespeichert.", true,
                     QString::fromUtf8(e.what()));
    return false;
  }
  if (context) context->toast(qstr(summary));
  return true;
}

// Documents without a contact are skipped, and a contact without documents gets no entry, so
// readers must look up with find and take a missing entry as zero. Two documents of one contact
// with 100 and 50 open give 150.
std::unordered_map<std::string, Decimal> openByContact(const Books& books) {
  std::unordered_map<std::string, Decimal> out;
  for (const SalesDoc& d : books.documents())
    if (d.contactId) out[*d.contactId] += books.openOf(d);
  return out;
}

ContactRow contactRow(const ContactRecord& c, const Decimal& open) {
  ContactRow row{.id = c.id, .role = c.role, .tags = c.tags, .isCompany = c.isCompany};
  // The typed search goes through the same searchFold in refilter; if one side were folded
  // differently, find would miss matches. The spaces keep the end of one field from running into
  // the start of the next.
  row.haystack = searchFold(c.name + " " + c.number + " " + c.city + " " + c.email + " " +
                            c.contactPerson + " " + joinedText(c.tags, " "));
  row.title = c.name.empty() ? QString("(ohne Namen)") : qstr(c.name);
  std::vector<std::string> parts{c.number};
  if (!c.city.empty()) parts.push_back(c.postcode + " " + c.city);
  if (!c.leitwegId.empty()) parts.push_back("Leitweg-ID");
  parts.insert(parts.end(), c.tags.begin(), c.tags.end());
  row.subtitle = qstr(joinedText(parts, " · "));
  // An amount of zero or below leaves openText empty, so a contact with a credit balance shows no
  // open sum.
  if (open.sign() > 0) row.openText = qstr("offen " + eur(open));
  return row;
}

// The role, category and search conditions must hold together, and one that is not set lets the
// row pass. The text passed in must already be folded; the search member itself is not read here.
bool ContactFilter::matches(const ContactRow& row, const std::string& lowerSearch) const {
  // A contact that is both customer and supplier passes either role filter: with "customer"
  // chosen, customer and both stay and supplier drops out.
  if (role && row.role != *role && row.role != ContactRole::both) return false;
  if (category && std::find(row.tags.begin(), row.tags.end(), *category) == row.tags.end())
    return false;
  return lowerSearch.empty() || row.haystack.find(lowerSearch) != std::string::npos;
}

// ---- ContactsPageModel ----

ContactsPageModel::ContactsPageModel(QObject* parent) : QAbstractListModel(parent) {}

void ContactsPageModel::componentComplete() {
  complete_ = true;
  rebuild();
}

Store* ContactsPageModel::store() const { return context_ ? context_->store() : nullptr; }

// The new context is in place before the signal and the rebuild, so listeners already see it. A
// null context is allowed and leaves an empty list.
void ContactsPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  // A null signal and a null slot remove every connection from the old context to this model;
  // otherwise its notices would go on triggering rebuilds.
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    connect(context_, &StoreContext::changed, this, &ContactsPageModel::rebuild);
    connect(context_, &StoreContext::storeChanged, this, &ContactsPageModel::rebuild);
  }
  emit storeContextChanged();
  rebuild();
}

// shown_ holds pointers into rows_, so replacing the rows must be followed by refilter, which
// fills shown_ anew. Nothing may read shown_ between the two.
void ContactsPageModel::rebuild() {
  rows_.clear();
  // The set drops repeated tags and sorts by byte value, so capital letters come before small ones
  // and umlauts after z.
  std::set<std::string> tags;
  if (Store* s = store()) {
    // The sums are built once for the whole list, which spares a pass over the documents for each
    // contact.
    const auto open = openByContact(s->books());
    rows_.reserve(s->contacts.size());
    const Decimal zero;
    for (const ContactRecord& c : s->contacts) {
      auto it = open.find(c.id);
      rows_.push_back(contactRow(c, it == open.end() ? zero : it->second));
      tags.insert(c.tags.begin(), c.tags.end());
    }
  }
  tags_.assign(tags.begin(), tags.end());
  refilter();
}

// The list is swapped inside a model reset, so views discard their old rows. listChanged comes
// afterwards because count, the vCard label and the selected tag are read again on it.
void ContactsPageModel::refilter() {
  beginResetModel();
  shown_.clear();
  const std::string lower = searchFold(filter_.search);
  for (const ContactRow& row : rows_)
    if (filter_.matches(row, lower)) shown_.push_back(&row);
  endResetModel();
  emit listChanged();
}

// An unchanged text returns early, which avoids a model reset that would make the views rebuild
// their rows.
void ContactsPageModel::setSearchText(const QString& text) {
  if (text.toStdString() == filter_.search) return;
  filter_.search = text.toStdString();
  emit filterChanged();
  refilter();
}

QString ContactsPageModel::roleFilter() const {
  return filter_.role ? qstr(name(*filter_.role)) : QString();
}

void ContactsPageModel::setRoleFilter(const QString& role) {
  // Any text other than the two role names leaves next empty, and that lifts the role filter.
  std::optional<ContactRole> next;
  if (role == "customer") next = ContactRole::customer;
  if (role == "supplier") next = ContactRole::supplier;
  if (next == filter_.role) return;
  filter_.role = next;
  emit filterChanged();
  refilter();
}

void ContactsPageModel::setCategory(const QString& tag) {
  std::optional<std::string> next;
  if (!tag.isEmpty()) next = tag.toStdString();
  if (next == filter_.category) return;
  filter_.category = next;
  emit filterChanged();
  refilter();
}

// Comparing the optional with a tag is false while no category is chosen, so no entry is marked as
// selected then.
QVariantList ContactsPageModel::categories() const {
  QVariantList out;
  for (const std::string& t : tags_)
    out << QVariantMap{{"tag", qstr(t)}, {"selected", filter_.category == t}};
  return out;
}

std::vector<std::string> ContactsPageModel::listedIds() const {
  std::vector<std::string> out;
  for (const ContactRow* r : shown_) out.push_back(r->id);
  return out;
}

int ContactsPageModel::rowCount(const QModelIndex& parent) const {
  // A flat list has no children, so a valid parent gets 0 rows.
  return parent.isValid() ? 0 : count();
}

QVariant ContactsPageModel::data(const QModelIndex& index, int role) const {
  if (index.row() < 0 || index.row() >= count()) return {};
  const ContactRow& r = *shown_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case ContactIdRole:
      return qstr(r.id);
    case TitleRole:
      return r.title;
    case SubtitleRole:
      return r.subtitle;
    case CompanyRole:
      return r.isCompany;
    case OpenRole:
      return r.openText;
    default:
      return {};
  }
}

QHash<int, QByteArray> ContactsPageModel::roleNames() const {
  return {{ContactIdRole, "contactId"},
          {TitleRole, "title"},
          {SubtitleRole, "subtitle"},
          {CompanyRole, "isCompany"},
          {OpenRole, "openText"}};
}

// The rows hold display texts only, so each full record is fetched again by its id; an id the
// store no longer knows is left out of the file.
QByteArray ContactsPageModel::vcardBytes() const {
  Store* s = store();
  if (!s) return {};
  std::vector<ContactRecord> listed;
  listed.reserve(shown_.size());
  for (const ContactRow* r : shown_)
    if (const ContactRecord* c = s->contact(r->id)) listed.push_back(*c);
  const std::string text = contactsToVcf(listed);
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

bool ContactsPageModel::importFile(const QUrl& file) {
  if (file.isEmpty()) return false;  // nothing chosen
  const auto bytes = chosenFileBytes(context_, file);
  return bytes && importBytes(*bytes);
}

// Reading and storing both run inside runImport, so a failure in either becomes a notice and a
// false result.
bool ContactsPageModel::importBytes(const QByteArray& bytes) {
  Store* s = store();
  if (!s) return false;
  return runImport(context_, [&] {
    std::size_t unnamed = 0;
    // The view points at the caller's bytes without copying them, which holds because the callback
    // runs before this method returns. The reader fills unnamed, which the summary then uses.
    const auto rows = CsvImporter().contacts(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &unnamed);
    const ImportCount n = importContacts(*s, rows);
    return importSummary("Kontakt", "Kontakte", n.imported, n.present, unnamed);
  });
}

}  // namespace korvane::ui

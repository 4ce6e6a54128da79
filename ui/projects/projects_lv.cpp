// The tab "Leistungsverzeichnis" with its position list, the position dialog
// and the card "Projektdaten".
#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/base/text.h"
#include "core/src/boq/gaeb.h"
#include "data/src/store.h"
#include "ui/common/common.h"
#include "ui/common/qstr.h"
#include "ui/projects/projects.h"

namespace korvane::ui {
namespace {

// A decimal field's text ("." or empty): an empty or unreadable entry is 0.
Decimal decimalOrZero(const QString& value) {
  Decimal d;
  const std::string text = value.trimmed().toStdString();
  // " 12.5 " gives 12.5, while "" and "abc" give 0. Callers cannot tell an unreadable entry from a
  // typed 0.
  return !text.empty() && Decimal::tryParse(text, d) ? d : Decimal();
}

// The position at `index` when it still has that OZ, else the first of the OZ.
ProjectPosition* positionIn(Project& p, std::size_t index, const std::string& oz) {
  // The index comes first because several positions may carry the same OZ, and the OZ alone would
  // then hit the first of them. The OZ guards against a shifted list: if position 1 was deleted,
  // "01.0040" has moved from 3 to 2, index 3 no longer matches and the search finds it.
  if (index < p.positions.size() && p.positions[index].oz == oz) return &p.positions[index];
  auto it = std::find_if(p.positions.begin(), p.positions.end(),
                         [&](const ProjectPosition& x) { return x.oz == oz; });
  // Points into p.positions, so it is valid only until that vector grows or shrinks.
  return it == p.positions.end() ? nullptr : &*it;
}

}  // namespace

// The tags do not exclude one another: an unpriced lump-sum addendum gets "Nachtrag", "pauschal"
// and "ohne Preis", in this order.
QStringList positionTags(const ProjectPosition& p) {
  QStringList tags;
  if (p.isProvisional) tags << "Bedarfsposition";
  if (p.isAddendum) tags << "Nachtrag";
  if (p.lumpSum) tags << "pauschal";
  if (p.unitPrice.isZero()) tags << "ohne Preis";
  return tags;
}

// ---- LvTabModel ----

LvTabModel::LvTabModel(QObject* parent) : PositionListPart(parent) {}

QVariantList LvTabModel::facts() const {
  const ProjectState* s = state();
  if (!s) return {};
  const Project& p = s->project;
  QVariantList out{fact("Positionen", std::to_string(p.positions.size())),
                   fact("Auftragssumme netto", eur(s->contractTotal))};
  // Discounts, unpriced positions and the source appear just when there is something to say, so
  // the number of entries varies and a reader must not count on a fixed place.
  if (!s->lv.discounts.empty()) {
    std::string labels;
    for (const LvDiscount& d : s->lv.discounts) labels += (labels.empty() ? "" : "; ") + d.label();
    out << fact("Nachlässe", labels);
  }
  if (const std::size_t unpriced = p.unpricedCount(); unpriced > 0)
    out << fact("ohne Preis", std::to_string(unpriced));
  // The phase is a bare number and gets its letter here: 83 becomes "(X83)".
  if (!p.sourceFile.empty())
    out << fact("Quelle", p.sourceFile + " (X" + std::to_string(p.gaebPhase) + ")");
  return out;
}

int LvTabModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant LvTabModel::data(const QModelIndex& index, int role) const {
  const ProjectState* s = state();
  if (!s || !index.isValid() || index.row() >= count()) return {};
  // shown_ translates a row of the list into an index of project.positions. The two differ as soon
  // as the list leaves positions out, so anything that edits must use IndexRole and not the row.
  const std::size_t i = shown_[static_cast<std::size_t>(index.row())];
  const ProjectPosition& p = s->project.positions[i];
  switch (role) {
    case IndexRole:
      return static_cast<int>(i);
    case OzRole:
      return qstr(p.oz);
    case ShortTextRole:
      return qstr(p.shortText);
    case TagsRole:
      return positionTags(p);
    case QuantityRole:
      return qstr(qtyDe(p.quantity) + " " + p.unit);
    case PriceRole:
      // The plain form with "." and not the German one, because this text fills the price field
      // and comes back through setPrice(), whose parser expects it.
      return qstr(p.unitPrice.toString());
    case TotalRole:
      // The product is rounded per position, half up to cents: 2.5 at 0.01 is 0.025 and shows as
      // 0.03.
      return qstr(eur((p.quantity * p.unitPrice).roundHalfUp(2)));
    default:
      return {};
  }
}

QHash<int, QByteArray> LvTabModel::roleNames() const {
  return {{IndexRole, "position"},      {OzRole, "oz"},
          {ShortTextRole, "shortText"}, {TagsRole, "tags"},
          {QuantityRole, "quantity"},   {PriceRole, "price"},
          {TotalRole, "total"}};
}

// Takes the position's index in the project, not its row. An emptied field sets the price to 0,
// which brings the tag "ohne Preis".
void LvTabModel::setPrice(int position, const QString& value) {
  const ProjectState* s = state();
  if (!s || position < 0 || static_cast<std::size_t>(position) >= s->project.positions.size())
    return;
  const std::size_t index = static_cast<std::size_t>(position);
  // The edit runs later, when this state may be gone. OZ, index and price are therefore copied
  // into it, and positionIn() looks the position up again in the project as it is then.
  const std::string oz = s->project.positions[index].oz;
  const Decimal price = decimalOrZero(value);
  // The index in the key keeps the price edits of different positions apart.
  page_->editLater(
      "ep:" + std::to_string(index),
      [=](Project& p) {
        if (ProjectPosition* x = positionIn(p, index, oz)) x->unitPrice = price;
      },
      "EP " + oz + " geändert");
}

// ---- PositionDialogModel ----

void PositionDialogModel::start(int position) {
  // Loads a copy into p_, so nothing reaches the project before accept(). Any index outside the
  // list, such as -1, starts a new addendum position.
  const ProjectState* s = page_ ? page_->state() : nullptr;
  if (s && position >= 0 && static_cast<std::size_t>(position) < s->project.positions.size()) {
    index_ = position;
    p_ = s->project.positions[static_cast<std::size_t>(position)];
  } else {
    // With -1 ozProblem() skips no stored position, so a new OZ is checked against all of them.
    index_ = -1;
    // unit and unitCode belong together, and the defaults have to form a matching pair just as
    // set() keeps them one.
    p_ = ProjectPosition{.oz = s ? nextAddendumOz(s->project) : "NA01.0010",
                         .unit = "St",
                         .unitCode = "H87",
                         .quantity = 1,
                         .isAddendum = true};
  }
  // Remembers under which OZ the position is stored. p_.oz follows the typing, so looking up,
  // renaming and deleting all go by this value.
  originalOz_ = p_.oz;
  // Raised just here and not in set(), which makes a freshly loaded position distinguishable from
  // a change made in the dialog. It goes up before the signal, so a listener reads the new value.
  ++revision_;
  emit changed();
}

// Uses the stored OZ, so the heading stays put while the user types another one.
QString PositionDialogModel::title() const {
  return isNew() ? QString("Neue Position (Nachtrag)") : qstr("Position " + originalOz_);
}

// Quantity and price go out in the plain form with ".", the one set() reads back through
// decimalOrZero().
QVariantMap PositionDialogModel::values() const {
  return {{"oz", qstr(p_.oz)},
          {"shortText", qstr(p_.shortText)},
          {"longText", qstr(p_.longText)},
          {"quantity", qstr(p_.quantity.toString())},
          {"unit", qstr(p_.unit)},
          {"unitPrice", qstr(p_.unitPrice.toString())},
          {"isAddendum", p_.isAddendum},
          {"isProvisional", p_.isProvisional}};
}

// Changes just the dialog's copy. Nothing is refused here: an unreadable number becomes 0, and the
// OZ is checked in accept(). An unknown key returns without a signal.
void PositionDialogModel::set(const QString& key, const QVariant& value) {
  const std::string text = value.toString().toStdString();
  if (key == "oz")
    p_.oz = text;
  else if (key == "shortText")
    p_.shortText = text;
  else if (key == "longText")
    p_.longText = text;
  else if (key == "quantity")
    p_.quantity = decimalOrZero(value.toString());
  else if (key == "unitPrice")
    p_.unitPrice = decimalOrZero(value.toString());
  else if (key == "unit") {
    p_.unit = text;
    // The code is derived from the unit on each change; left alone it would still name the
    // previous unit.
    p_.unitCode = unitToUnece(text);
  } else if (key == "isAddendum")
    p_.isAddendum = value.toBool();
  else if (key == "isProvisional")
    p_.isProvisional = value.toBool();
  else
    return;
  emit changed();
}

// Returns the message for the user, or an empty string when the OZ may be used. It needs page_,
// which accept() has checked before it calls.
std::string PositionDialogModel::ozProblem(const Project& stored) const {
  // accept() stores the trimmed OZ, so the comparison must use it as well; otherwise "01.0010 "
  // would slip past a stored "01.0010".
  const std::string oz = std::string(trimSpace(p_.oz));
  if (oz.empty()) return "OZ darf nicht leer sein.";
  // The position's own entry is skipped, or saving without a changed OZ would be reported as a
  // duplicate.
  for (std::size_t i = 0; i < stored.positions.size(); ++i)
    if (static_cast<int>(i) != index_ && stored.positions[i].oz == oz)
      return "OZ " + oz + " gibt es im LV schon.";
  // Applies to a real change of the OZ only; text, quantity and price stay editable even when the
  // position is measured or invoiced.
  if (!isNew() && oz != originalOz_) {
    // Measurements and invoice lines name the position by its OZ.
    const bool measured =
        std::any_of(stored.measurements.begin(), stored.measurements.end(),
                    [&](const MeasurementRecord& m) { return m.oz == originalOz_; });
    const ProjectState* s = page_->state();
    if (measured || (s && s->invoicedOz.contains(originalOz_)))
      return "OZ " + originalOz_ +
             " hat Aufmaß oder steht in Rechnungen und kann nicht geändert werden.";
  }
  return "";
}

// Checks against the stored project and not the page's state. On false nothing was stored, and p_
// still holds the entries for another try.
bool PositionDialogModel::accept() {
  Store* s = page_ ? page_->store() : nullptr;
  const Project* stored = s ? s->project(page_->projectId().toStdString()) : nullptr;
  if (!stored) return false;
  if (const std::string problem = ozProblem(*stored); !problem.empty()) {
    page_->toast(problem, true);
    return false;
  }
  ProjectPosition next = p_;
  next.oz = std::string(trimSpace(next.oz));
  // For a new position the 0 is a mere filler, as the edit appends and does not look at the index.
  const std::size_t index = isNew() ? 0 : static_cast<std::size_t>(index_);
  const std::string original = originalOz_;
  const bool fresh = isNew();
  // The edit refers to local variables, so it has to run before this function returns. editLater()
  // is different and gets copies.
  return page_->save(
      [&](Project& p) {
        // positionIn() guards the replacement: when the position is no longer in the project, the
        // edit leaves the list alone instead of overwriting another one.
        if (fresh) {
          p.positions.push_back(next);
        } else if (ProjectPosition* x = positionIn(p, index, original)) {
          *x = next;
        }
      },
      "Position " + next.oz + (fresh ? " angelegt" : " geändert"));
}

// A position with measurements or invoice lines must stay, since both name it by its OZ and would
// point to nothing. A new position is not stored yet, so there is nothing to remove.
bool PositionDialogModel::remove() {
  Store* s = page_ ? page_->store() : nullptr;
  const Project* stored = s ? s->project(page_->projectId().toStdString()) : nullptr;
  if (!stored || isNew()) return false;
  // The stored OZ, not the one in the field: with "01.0020" typed over "01.0010", the checks and
  // the deletion still concern "01.0010".
  const std::string oz = originalOz_;
  if (std::any_of(stored->measurements.begin(), stored->measurements.end(),
                  [&](const MeasurementRecord& m) { return m.oz == oz; })) {
    page_->toast("Position hat Aufmaß und kann nicht gelöscht werden", true);
    return false;
  }
  if (const ProjectState* st = page_->state(); st && st->invoicedOz.contains(oz)) {
    page_->toast("Position steht in Rechnungen und kann nicht gelöscht werden", true);
    return false;
  }
  const std::size_t index = static_cast<std::size_t>(index_);
  return page_->save(
      [&](Project& p) {
        // The pointer is turned back into an offset for erase(): a pointer to the third element
        // minus data() is 2. Without a match nothing is erased.
        if (ProjectPosition* x = positionIn(p, index, oz))
          p.positions.erase(p.positions.begin() + (x - p.positions.data()));
      },
      "Position " + oz + " gelöscht");
}

// ---- ProjectDataCardModel ----

ProjectDataCardModel::ProjectDataCardModel(QObject* parent) : ProjectPart(parent) {}

void ProjectDataCardModel::attached() {
  // The choices follow the contacts, which change without the project.
  if (page_ && page_->context())
    connect(page_->context(), &StoreContext::changed, this, &ProjectDataCardModel::updateClients);
}

// The choices are renewed before changed() goes out, so that clientIndex(), asked again on the
// signal, searches the current list.
void ProjectDataCardModel::rebuild() {
  updateClients();
  emit changed();
}

// Rebuilds the client choices only when an id or a name differs. signature_ holds them flat as id,
// name, id, name, without suppliers, so two clients make four entries.
void ProjectDataCardModel::updateClients() {
  Store* s = page_ ? page_->store() : nullptr;
  // Compared in place: most notices change no contact.
  std::size_t i = 0;
  // An empty clients_ means that the list was never built. It then counts as changed, so that the
  // placeholder entry appears even when there are no contacts.
  bool same = !clients_.isEmpty();
  if (s && same)
    for (const ContactRecord& c : s->contacts) {
      if (c.role == ContactRole::supplier) continue;
      // The size test catches an added contact: the stored signature ends before the contacts do.
      if (i + 1 >= signature_.size() || signature_[i] != c.id || signature_[i + 1] != c.name) {
        same = false;
        break;
      }
      i += 2;
    }
  // Catches removed contacts at the end, which the loop cannot notice: three stored clients make 6
  // entries, two remaining ones bring i to 4, and the list is rebuilt.
  if (same && i == signature_.size()) return;
  signature_.clear();
  if (s)
    for (const ContactRecord& c : s->contacts) {
      if (c.role == ContactRole::supplier) continue;
      signature_.push_back(c.id);
      signature_.push_back(c.name);
    }
  // clientIds_ and clients_ run in parallel, with the empty choice at 0. clientIndex() and
  // chooseClient() translate between index and id on that basis, so an entry has to be added to
  // both.
  clientIds_ = {""};
  clients_ = {QVariantMap{{"id", ""}, {"label", "– wählen –"}}};
  for (std::size_t k = 0; k + 1 < signature_.size(); k += 2) {
    clientIds_.push_back(signature_[k]);
    clients_ << QVariantMap{
        {"id", qstr(signature_[k])},
        {"label", signature_[k + 1].empty() ? QString("(ohne Namen)") : qstr(signature_[k + 1])}};
  }
  emit clientsChanged();
}

QVariantMap ProjectDataCardModel::values() const {
  const ProjectState* s = state();
  if (!s) return {};
  const Project& p = s->project;
  return {{"name", qstr(p.name)},
          {"number", qstr(p.number)},
          {"buyerReference", qstr(p.buyerReference)},
          {"taxKey", qstr(name(p.taxKey))},
          {"retention", qstr(p.retentionPercent.toString())}};
}

// Index 0, "– wählen –", also stands for a client that is not among the choices, for instance a
// contact that is now a supplier.
int ProjectDataCardModel::clientIndex() const {
  const ProjectState* s = state();
  if (!s || !s->project.contactId) return 0;
  auto it = std::find(clientIds_.begin(), clientIds_.end(), *s->project.contactId);
  return it == clientIds_.end() ? 0 : static_cast<int>(it - clientIds_.begin());
}

// Covers the free text fields; an unknown key changes nothing. The value is captured by copy
// because editLater() may run the edit after this call has ended.
void ProjectDataCardModel::setText(const QString& key, const QString& text) {
  if (!page_) return;
  const std::string value = text.toStdString();
  std::function<void(Project&)> edit;
  if (key == "name")
    edit = [value](Project& p) { p.name = value; };
  else if (key == "number")
    edit = [value](Project& p) { p.number = value; };
  else if (key == "buyerReference")
    edit = [value](Project& p) { p.buyerReference = value; };
  else
    return;
  page_->editLater("card:" + key.toStdString(), std::move(edit), "geändert");
}

// Index 0 carries the empty id and removes the client from the project. Other indexes set the id
// found in clientIds_.
void ProjectDataCardModel::chooseClient(int index) {
  if (!page_ || index < 0 || static_cast<std::size_t>(index) >= clientIds_.size()) return;
  const std::string id = clientIds_[static_cast<std::size_t>(index)];
  Store* s = page_->store();
  const ContactRecord* c = s && !id.empty() ? s->contact(id) : nullptr;
  // Copied before saving, because c points into the store's data, which the save may change.
  const std::string leitweg = c ? c->leitwegId : "";
  page_->save(
      [&](Project& p) {
        if (id.empty()) {
          p.contactId.reset();
          return;
        }
        p.contactId = id;
        // Fills in a reference for convenience but leaves an existing one untouched, so an entry
        // made by hand survives the choice of a client.
        if (!leitweg.empty() && p.buyerReference.empty()) p.buyerReference = leitweg;
      },
      "geändert");
}

// A choice is complete with one click and is saved at once, unlike the typed fields, which go
// through editLater().
void ProjectDataCardModel::setTaxKey(const QString& key) {
  if (!page_) return;
  const TaxKey k = taxKeyByName(key.toStdString());
  page_->save([&](Project& p) { p.taxKey = k; }, "geändert");
}

// An empty or unreadable entry means 0, that is, no retention.
void ProjectDataCardModel::setRetention(const QString& value) {
  if (!page_) return;
  const Decimal percent = decimalOrZero(value);
  page_->editLater(
      "card:retention", [percent](Project& p) { p.retentionPercent = percent; }, "geändert");
}

}  // namespace korvane::ui

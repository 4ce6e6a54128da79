/*
 * Two Qt models deal with the review of invoices. ReviewPageModel edits the review of one invoice:
 * start() loads a working copy, the setters change it, and save() or a confirmed remove() writes
 * it into a fresh copy of the project. PositionBillingModel only displays: it holds the billing
 * state of a project's positions, either computed from the store or handed in through useState(),
 * and derives rows, sums and captions from it on request. Both hand finished texts to the page,
 * and amounts are computed with Decimal.
 */
#include "ui/documents/review.h"

#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/sales/books.h"
#include "data/src/store.h"
#include "ui/common/common.h"
#include "ui/common/controls.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"

namespace korvane::ui {
namespace {

// A decimal field's text ("." or empty); none when empty or unreadable.
constexpr const char* kDash = "–";  // en dash: nothing to show

}  // namespace

// The oz is the key that ties a review line to an invoice line, so items without one can't be
// reviewed. Lookups return the first match and thus take an oz to be unique within the invoice.
std::vector<DocLine> reviewedLines(const SalesDoc& invoice) {
  std::vector<DocLine> out;
  for (const DocLine& l : invoice.lines)
    if (l.kind == LineKind::item && !l.oz.empty()) out.push_back(l);
  return out;
}

// Rounded per line: 2.5 × 3.333 = 8.3325 gives 8.33.
Decimal billedOf(const DocLine& line) { return (line.quantity * line.price).roundHalfUp(2); }

// Without a price of its own the review uses the billed one. Billed 10 × 5.00 and approved with
// quantity 8, the line yields 40.00, a cut of 10.00.
Decimal approvedOf(const DocLine& line, const ReviewLine& review) {
  return (review.quantity * review.unitPrice.value_or(line.price)).roundHalfUp(2);
}

// Keeps what differs from the bill, so a line fully accepted isn't stored. A reason alone is
// enough to keep a line, and so is an oz that the invoice lines don't contain. start() fills the
// dropped lines in again.
std::vector<ReviewLine> deviatingLines(const std::vector<DocLine>& lines,
                                       const std::vector<ReviewLine>& review) {
  std::vector<ReviewLine> out;
  for (const ReviewLine& r : review) {
    auto line =
        std::find_if(lines.begin(), lines.end(), [&](const DocLine& l) { return l.oz == r.oz; });
    const bool asBilled = line != lines.end() && r.quantity == line->quantity &&
                          (!r.unitPrice || *r.unitPrice == line->price) && r.reason.empty();
    if (!asBilled) out.push_back(r);
  }
  return out;
}

// ---- ReviewPageModel ----

ReviewPageModel::ReviewPageModel(QObject* parent) : QObject(parent) {}

Store* ReviewPageModel::store() const { return context_ ? context_->store() : nullptr; }

// Loads nothing by itself; start() reads the store and therefore has to come after the context is
// set.
void ReviewPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
}

void ReviewPageModel::start(const QString& projectId, const QString& docId) {
  // Comes before the invoice is exchanged: the callback of remove() reads r_ and invoice_ when it
  // is answered, not when it is asked, so an old question would concern the new invoice.
  asker_.clear();
  projectId_ = projectId.toStdString();
  const Project* project = store() ? store()->project(projectId_) : nullptr;
  const SalesDoc* doc = store() ? store()->doc(docId.toStdString()) : nullptr;
  // An unknown document leaves a default one, and with it the review counts as new. The copy also
  // keeps the page independent of the store's instance.
  invoice_ = doc ? *doc : SalesDoc{};
  const InvoiceReview* stored = project && doc ? project->reviewOf(doc->id) : nullptr;
  isNew_ = stored == nullptr;
  // The page edits its own copy; the project stays untouched until the save.
  r_ = stored ? InvoiceReview::fromJson(stored->toJson()) : InvoiceReview{.docId = invoice_.id};
  lines_ = reviewedLines(invoice_);
  // A stored review holds only deviating lines. The others are added with the billed quantity and
  // no price, so that the setters find a line for each position. This isn't an edit, and changed_
  // is reset below.
  for (const DocLine& l : lines_)
    if (!r_.lineOf(l.oz)) r_.lines.push_back(ReviewLine{.oz = l.oz, .quantity = l.quantity});
  changed_ = false;
  title_ =
      qstr("Prüfvermerk " + std::string(label(invoice_.type)) + " " + invoice_.displayNumber());
  ++revision_;
  emit changed();
  emit linesChanged();
}

// The pointer goes into r_.lines and is valid only until that vector grows or is replaced, so
// fetch it anew for each edit.
ReviewLine* ReviewPageModel::lineOf(const std::string& oz) {
  for (ReviewLine& l : r_.lines)
    if (l.oz == oz) return &l;
  return nullptr;
}

const DocLine* ReviewPageModel::docLineOf(const std::string& oz) const {
  for (const DocLine& l : lines_)
    if (l.oz == oz) return &l;
  return nullptr;
}

// The way for setters to alter r_: the change runs at once, then the page is marked as changed and
// told. linesChanged() isn't sent here; start() and approveAll() send it because they replace the
// contents of the fields.
template <class F>
void ReviewPageModel::ch(F&& change) {
  change();
  changed_ = true;
  ++revision_;
  emit changed();
}

QDate ReviewPageModel::date() const { return toQDate(r_.date.date()); }

QVariantMap ReviewPageModel::stateOf(const DocLine& l) const {
  const ReviewLine* r = r_.lineOf(l.oz);
  // A position without a review line is shown as billed, which makes its cut 0.
  const ReviewLine shown = r ? *r : ReviewLine{.oz = l.oz, .quantity = l.quantity};
  // Both amounts are rounded before the subtraction, so the cut matches the difference of the
  // displayed figures to the cent.
  const Decimal cut = billedOf(l) - approvedOf(l, shown);
  return {{"quantity", qstr(shown.quantity.toString())},
          {"unitPrice", shown.unitPrice ? qstr(shown.unitPrice->toString()) : QString()},
          {"reason", qstr(shown.reason)},
          // eur writes a negative cut with its own sign.
          {"cut", cut.sign() == 0 ? QString() : qstr("− " + eur(cut))},
          {"cutPositive", cut.sign() > 0}};
}

QVariantMap ReviewPageModel::lineState(const QString& oz) const {
  const DocLine* l = docLineOf(oz.toStdString());
  return l ? stateOf(*l) : QVariantMap();
}

// The fixed invoice texts are joined with the same state that lineState() returns for a single
// position, so the two can't disagree.
QVariantList ReviewPageModel::lines() const {
  QVariantList out;
  for (const DocLine& l : lines_) {
    QVariantMap row = stateOf(l);
    row["oz"] = qstr(l.oz);
    row["name"] = qstr(l.name);
    row["billing"] = qstr(qtyDe(l.quantity) + " " + l.unitCode + " × " + fmtDe(l.price) + " €");
    row["billed"] = qstr("= " + eur(billedOf(l)));
    out << row;
  }
  return out;
}

QVariantMap ReviewPageModel::totals() const {
  // Adds the rounded line amounts, so the totals agree with the rows. Two lines of 0.5 × 0.01
  // count as 0.01 each and give 0.02, where rounding only the sum would give 0.01.
  Decimal billed, approved;
  for (const DocLine& l : lines_) {
    const ReviewLine* r = r_.lineOf(l.oz);
    billed += billedOf(l);
    approved += r ? approvedOf(l, *r) : billedOf(l);
  }
  const Decimal cut = billed - approved;
  return {{"billed", qstr(eur(billed))},
          {"approved", qstr(eur(approved))},
          {"cut", qstr(eur(cut))},
          {"cutPositive", cut.sign() > 0}};
}

QString ReviewPageModel::positionsTitle() const {
  return QString("Positionen (%1)").arg(static_cast<int>(lines_.size()));
}

void ReviewPageModel::setReviewer(const QString& text) {
  ch([&] { r_.reviewer = text.toStdString(); });
}

void ReviewPageModel::setNote(const QString& text) {
  ch([&] { r_.note = text.toStdString(); });
}

void ReviewPageModel::setDate(const QDate& date) {
  // A date that can't be converted is ignored; the old one stays and the page isn't marked as
  // changed.
  if (auto d = fromQDate(date)) ch([&] { r_.date = LocalDateTime(*d); });
}

void ReviewPageModel::approveAll() {
  ch([&] {
    for (const DocLine& l : lines_) {
      ReviewLine* r = lineOf(l.oz);
      // emplace_back may move the other lines in memory; r is looked up again in each pass, so no
      // old pointer is used.
      if (!r) r = &r_.lines.emplace_back(ReviewLine{.oz = l.oz});
      r->quantity = l.quantity;
      // No price of its own means the billed price, so this and the quantity above bring the cut
      // to 0.
      r->unitPrice.reset();
      r->reason.clear();
    }
  });
  emit linesChanged();  // every field shows the billed values again
}

void ReviewPageModel::setQuantity(const QString& oz, const QString& value) {
  // An empty or unreadable field counts as quantity 0, which cuts the whole line. An unknown oz
  // changes nothing. Capturing r is possible because ch() runs the lambda immediately.
  if (ReviewLine* r = lineOf(oz.toStdString()))
    ch([&] { r->quantity = readDecimal(value).value_or(Decimal()); });
}

void ReviewPageModel::setUnitPrice(const QString& oz, const QString& value) {
  ReviewLine* r = lineOf(oz.toStdString());
  const DocLine* line = docLineOf(oz.toStdString());
  // The invoice line is needed as well, because the typed price is compared with the billed one.
  if (!r || !line) return;
  ch([&] {
    // Empty or unreadable text also removes the review's own price, and approvedOf() then falls
    // back to the billed one; unlike the quantity, it doesn't become 0.
    const std::optional<Decimal> price = readDecimal(value);
    // The billed price typed again is no price of its own.
    r->unitPrice = price && *price != line->price ? price : std::nullopt;
  });
}

void ReviewPageModel::setReason(const QString& oz, const QString& text) {
  if (ReviewLine* r = lineOf(oz.toStdString())) ch([&] { r->reason = text.toStdString(); });
}

// Shared by save() and remove(). The project is read at this moment, not at start(), so changes
// made to it elsewhere in between are kept and only what edit touches differs. Returns false if
// the project no longer exists or the store call fails.
bool ReviewPageModel::saveProjectWith(const std::function<void(Project&)>& edit,
                                      const std::string& action) {
  const Project* stored = store() ? store()->project(projectId_) : nullptr;
  if (!stored) return false;
  // A copy of the project: a refusal leaves the repository's instance as stored.
  Project copy = Project::fromJson(stored->toJson());
  edit(copy);
  return storeCall(context_, [&] { store()->saveProject(copy, action); });
}

bool ReviewPageModel::save() {
  // Lines are dropped from a copy, so that after a failed save the page still has a review line
  // for each position and editing can go on.
  InvoiceReview saved = r_;
  saved.lines = deviatingLines(lines_, r_.lines);
  const std::string action =
      "Prüfvermerk zu " + invoice_.displayNumber() + (isNew_ ? " erfasst" : " geändert");
  const bool ok = saveProjectWith(
      [&](Project& p) {
        // Removing before adding keeps one review per invoice, whether it is new or changed; a
        // changed one moves to the end of the list.
        std::erase_if(p.reviews, [&](const InvoiceReview& x) { return x.docId == invoice_.id; });
        p.reviews.push_back(saved);
      },
      action);
  // Sent only after success; on failure the page stays open with its input.
  if (ok) emit finished();
  return ok;
}

void ReviewPageModel::remove() {
  // A review that was never stored has nothing to delete.
  if (isNew_) return;
  // Nothing is deleted yet. The callback waits in the asker until answer() arrives with the
  // question's id.
  const Question q = asker_.ask(
      "confirm",
      {{"title", "Prüfvermerk löschen?"},
       {"message", qstr("Der Prüfvermerk zu " + invoice_.displayNumber() + " wird entfernt.")},
       {"ok", "Löschen"},
       {"danger", true}},
      [this](bool confirmed, const QVariantMap&) {
        if (!confirmed) return;
        const std::string docId = r_.docId;
        if (saveProjectWith(
                [&](Project& p) {
                  std::erase_if(p.reviews,
                                [&](const InvoiceReview& x) { return x.docId == docId; });
                },
                "Prüfvermerk zu " + invoice_.displayNumber() + " gelöscht"))
          emit finished();
      });
  // Sent after the question is registered, so even an answer given directly from the connected
  // slot finds its callback.
  emit ask(q.id, q.kind, q.content);
}

void ReviewPageModel::answer(int id, bool confirmed) {
  // The callback is taken out of the asker before it runs. An id with no callback does nothing.
  if (Asker::Resume resume = asker_.take(id)) resume(confirmed, {});
}

// ---- PositionBillingModel ----

PositionBillingModel::PositionBillingModel(QObject* parent) : QObject(parent) {}

void PositionBillingModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  // Cuts the signals of the previous context to this object; otherwise its changes would still
  // trigger recompute().
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) connect(context_, &StoreContext::changed, this, &PositionBillingModel::recompute);
  emit storeContextChanged();
  recompute();
}

void PositionBillingModel::setProjectId(const QString& id) {
  if (id.toStdString() == projectId_) return;
  projectId_ = id.toStdString();
  recompute();
}

// Other values are ignored, since filtered() would treat them like "alle". The state doesn't
// depend on the filter, so changed() is enough and nothing is computed again.
void PositionBillingModel::setFilter(const QString& filter) {
  if (filter != "aktiv" && filter != "gekuerzt" && filter != "alle") return;
  if (filter.toStdString() == filter_) return;
  filter_ = filter.toStdString();
  emit changed();
}

// Shows a state computed elsewhere. The positions are reached through pointers, so owner must keep
// alive what they point to; the model holds it as long as it shows the state. While an owner is
// set, recompute() returns early, and changes of store or project no longer replace the figures.
void PositionBillingModel::useState(std::shared_ptr<const void> owner,
                                    const ProjectBillingState& state,
                                    const std::string& latestNumber,
                                    const std::string& reviewedNumber) {
  owner_ = std::move(owner);
  project_.reset();
  state_ = state;
  // Only the numbers are needed, and they come as text, so no pointer to an invoice is kept.
  state_->latestInvoice = state_->reviewedInvoice = nullptr;
  latest_ = latestNumber;
  reviewed_ = reviewedNumber;
  emit changed();
}

void PositionBillingModel::recompute() {
  if (owner_) return;  // the holder gives the state
  state_.reset();
  project_.reset();
  latest_.clear();
  reviewed_.clear();
  Store* s = context_ ? context_->store() : nullptr;
  if (const Project* p = s ? s->project(projectId_) : nullptr) {
    // The state is computed from the model's own copy, because rows() later follows the position
    // pointers. With the store's instance they could dangle after a save.
    project_ = *p;
    state_ = positionBilling(s->books(), *project_, s->books().documents());
    if (state_->latestInvoice) latest_ = state_->latestInvoice->displayNumber();
    if (state_->reviewedInvoice) reviewed_ = state_->reviewedInvoice->displayNumber();
    // The invoices are read now; the list they point into may change later.
    state_->latestInvoice = state_->reviewedInvoice = nullptr;
  }
  // Also sent when no project was found, so that the page clears the old figures.
  emit changed();
}

// The pointers go into state_ and hold only until the next recompute() or useState(); use them at
// once and don't store them.
std::vector<const PositionBilling*> PositionBillingModel::filtered() const {
  std::vector<const PositionBilling*> out;
  if (!state_) return out;
  for (const PositionBilling& b : state_->positions) {
    bool in = true;
    // "aktiv" keeps a position as soon as something was billed, measured or approved. "gekuerzt"
    // takes cuts of either sign, and "alle" passes both tests untouched.
    if (filter_ == "aktiv")
      in = b.billedQuantity.sign() != 0 || b.measuredQuantity.sign() != 0 ||
           (b.approvedQuantity && b.approvedQuantity->sign() != 0);
    else if (filter_ == "gekuerzt")
      in = b.cutAmount().sign() != 0;
    if (in) out.push_back(&b);
  }
  return out;
}

QVariantList PositionBillingModel::segments() const {
  // The counts come from the whole state, so they don't change with the selected filter.
  const int all = state_ ? static_cast<int>(state_->positions.size()) : 0;
  const int cut = state_ ? state_->cutCount() : 0;
  auto segment = [&](const char* value, QString label) {
    return QVariantMap{{"value", value}, {"label", label}, {"selected", filter_ == value}};
  };
  return {segment("aktiv", "Mit Leistung"), segment("gekuerzt", QString("Gekürzt (%1)").arg(cut)),
          segment("alle", QString("Alle (%1)").arg(all))};
}

QString PositionBillingModel::caption() const {
  std::vector<std::string> parts;
  if (!latest_.empty()) parts.push_back("berechnet lt. " + latest_);
  parts.push_back(reviewed_.empty() ? "noch kein Prüfvermerk"
                                    : "anerkannt lt. Prüfvermerk zu " + reviewed_);
  parts.push_back("netto vor Nachlässen");
  std::string out;
  // The separator goes only between parts. With no invoice yet the caption reads "noch kein
  // Prüfvermerk · netto vor Nachlässen".
  for (const std::string& p : parts) out += (out.empty() ? "" : " · ") + p;
  return qstr(out);
}

QVariantList PositionBillingModel::rows() const {
  QVariantList out;
  auto qtyOrDash = [](const Decimal& q) { return q.sign() == 0 ? std::string(kDash) : qtyDe(q); };
  for (const PositionBilling* b : filtered()) {
    const ProjectPosition& p = *b->position;
    const Decimal cut = b->cutAmount();
    const Decimal open = b->openAmount();
    // Missing and zero differ: without an approved amount the cell shows a dash, while an approved
    // 0 is written as an amount.
    const auto approved = b->approvedAmount();
    out << QVariantMap{{"oz", qstr(p.oz)},
                       {"text", qstr(p.shortText + (p.isAddendum ? " (NA)" : "") +
                                     (p.isProvisional ? " (Bedarf)" : ""))},
                       {"ordered", qstr(qtyOrDash(p.quantity) + " " + p.unit)},
                       {"contract", qstr(eur(b->contractAmount()))},
                       {"measured", qstr(qtyOrDash(b->measuredQuantity))},
                       {"billedQuantity", qstr(qtyOrDash(b->billedQuantity))},
                       {"billed", qstr(eur(b->billedAmount()))},
                       {"approved", approved ? qstr(eur(*approved)) : QString(kDash)},
                       {"cut", cut.sign() == 0 ? QString(kDash) : qstr(fmtDe(cut) + " €")},
                       {"cutBold", cut.sign() != 0},
                       {"cutPositive", cut.sign() > 0},
                       {"reason", qstr(b->reason)},
                       {"open", qstr(eur(open))},
                       {"openNegative", open.sign() < 0}};
  }
  return out;
}

QVariantMap PositionBillingModel::sums() const {
  // The filtered positions are copied into a temporary state, so its own sum functions add up
  // exactly the rows on display. The copies still point to the same project positions.
  ProjectBillingState shown;
  for (const PositionBilling* b : filtered()) shown.positions.push_back(*b);
  // Sums cuts of both signs, so a negative one offsets a positive one.
  const Decimal cut = shown.cut();
  return {
      {"label", qstr("Summe (" + counted(shown.positions.size(), "Position", "Positionen") + ")")},
      {"contract", qstr(eur(shown.contract()))},
      {"measured", qstr(eur(shown.measured()))},
      {"billed", qstr(eur(shown.billed()))},
      {"approved", reviewed_.empty() ? QString(kDash) : qstr(eur(shown.approved()))},
      {"cut", qstr(eur(cut))},
      {"cutPositive", cut.sign() > 0},
      {"open", qstr(eur(shown.open()))},
      {"empty", shown.positions.empty()}};
}

}  // namespace korvane::ui

// The tab "Freie Buchungen": the manual bookings of the period with their
// menus, the opening balances import, and the booking dialog.
#include <QDate>
#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/ledger/period_lock.h"
#include "data/src/store.h"
#include "ui/books/ledger_ui.h"
#include "ui/common/common.h"
#include "ui/common/controls.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"

namespace korvane::ui {
namespace {

QVariantMap entry(const char* value, const char* label) {
  return {{"value", value}, {"label", label}};
}

// Gives the account pair as "1200 an 8400" followed by the formatted amount. It leaves out date,
// kind and tax; row() appends the tax rate itself.
std::string bookingLine(const ManualBooking& b) {
  return b.account + " an " + b.counter + "  " + eur(b.amount);
}

}  // namespace

// ---- the list ----

BookRow ManualBookingsModel::row(int i) const {
  // The index is used unchecked, so i must lie within the items_ that the last compute() filled.
  const Item& it = items_[static_cast<std::size_t>(i)];
  const ManualBooking& b = it.booking;
  BookRow r;
  r.leading = qstr(dateDe(b.date));
  std::string title = bookingLine(b);
  if (b.taxRate) title += "  (" + rateText(*b.taxRate) + " % Steuer)";
  r.title = qstr(title);
  r.struck = it.reversed;
  // The kind opens the list unconditionally, so the subtitle has at least one part; document, text
  // and the two states follow only where they apply.
  std::vector<std::string> parts{std::string(label(b.kind))};
  if (!b.document.empty()) parts.push_back(b.document);
  if (!b.text.empty()) parts.push_back(b.text);
  if (it.locked) parts.push_back("festgeschrieben");
  if (it.reversed) parts.push_back("storniert");
  std::string subtitle;
  // The separator goes in front of a part only once something is already there, so a kind with a
  // document reads "kind · document" with no dot at either end.
  for (const std::string& p : parts) subtitle += (subtitle.empty() ? "" : " · ") + p;
  r.subtitle = qstr(subtitle);
  r.key = qstr(b.id);
  if (canWrite_) {
    // Changing and deleting need a booking that is neither locked nor reversed, whereas a reversal
    // stays possible on a locked one. A locked, unreversed booking therefore offers only "storno",
    // and an unlocked booking that is itself a reversal offers "edit" and "del". The values
    // "storno" and "del" are the strings act() compares against.
    if (!it.locked && !it.reversed) r.menu << entry("edit", "Ändern");
    if (!it.reversed && !b.isReversal()) r.menu << entry("storno", "Stornieren (Gegenbuchung)");
    if (!it.locked && !it.reversed) r.menu << entry("del", "Löschen");
  }
  return r;
}

// Rebuilds the rows from the store in two passes: first the ids that some reversal points to, then
// the bookings inside the period. Without a store the list ends up empty and nothing is writable,
// but finish() still runs to match begin().
void ManualBookingsModel::compute(LedgerPageState& state) {
  begin();
  items_.clear();
  Store* s = state.store();
  canWrite_ = s && s->can(Permission::financeWrite);
  if (s) {
    const auto [from, to] = state.range();
    std::set<std::string> reversed;
    // This pass deliberately ignores the period. A March booking reversed in April must still be
    // struck through when only March is shown, though its reversal is not in the list.
    for (const ManualBooking& b : s->bookings)
      if (b.reversesId) reversed.insert(*b.reversesId);
    for (const ManualBooking& b : s->bookings) {
      // Both ends of the range belong to the period: a booking dated exactly on from or to is
      // kept.
      if (b.date < from || to < b.date) continue;
      items_.push_back({.booking = b,
                        .locked = PeriodLock::isLocked(s->company(), LocalDateTime(b.date)),
                        .reversed = reversed.count(b.id) > 0});
    }
  }
  finish();
}

void ManualBookingsModel::drop() {}

// Carries out a menu choice. A reversal runs at once, a deletion only after the question is
// confirmed, and any other value, "edit" included, changes nothing here.
void ManualBookingsModel::act(const QString& bookingId, const QString& value) {
  Store* s = state_->store();
  if (!s) return;
  const std::string id = ss(bookingId);
  StoreContext* context = state_->storeContext();
  if (value == "storno") {
    // Filled inside the store call and dereferenced only when that call reports success, so a
    // refused reversal shows no toast here and never touches the empty optional.
    std::optional<ManualBooking> made;
    if (storeCall(context,
                  [&] { made = s->reverseManualBooking(id, std::nullopt, context->now()); }))
      state_->toast("Storniert am " + dateDe(made->date));
    return;
  }
  if (value != "del") return;
  // The booking is looked up only to word the question; an id that no longer exists ends the
  // action silently.
  const ManualBooking* b = s->bookings.find(id);
  if (!b) return;
  QVariantMap question{{"title", "Buchung löschen?"},
                       {"message", qstr(b->account + " an " + b->counter + " " + eur(b->amount))},
                       {"ok", "Löschen"},
                       {"danger", true}};
  // The answer may come later, so the callback keeps the id by value instead of the pointer b and
  // asks for the store again, which may be gone by then.
  state_->ask("confirm", question, [this, id](bool yes, const QVariantMap&) {
    Store* store = state_->store();
    if (!yes || !store) return;
    storeCall(state_->storeContext(), [&] { store->deleteManualBooking(id); });
  });
}

// ---- the opening balances import ----

void LedgerPageState::importOpening() {
  Store* s = store();
  if (!s) return;
  // The first day of the fiscal year that starts in year_: with start month 4 and year 2024 this
  // is 1 April 2024. openingBytes() derives the date the same way, and the two must stay alike so
  // that the date announced is the date booked.
  const Date opening{year_, static_cast<int>(s->company().fiscalYearStartMonth), 1};
  QVariantMap question{
      {"title", qstr("Eröffnungsbuchungen zum " + dateDe(opening))},
      {"message",
       "Wählen Sie die Summen- und Saldenliste der Kanzlei zum Schluss des Vorjahres (CSV). "
       "Korvane bucht die Salden der Bestandskonten gegen 9000, 9008 und 9009 vor. "
       "Erfolgskonten werden übersprungen."},
      {"ok", "Datei wählen"}};
  ask("confirm", question, [this](bool yes, const QVariantMap&) {
    if (yes) emit chooseFile("opening");
  });
}

void LedgerPageState::openingBytes(const QByteArray& bytes) {
  Store* s = store();
  if (!s) return;
  const Date opening{year_, static_cast<int>(s->company().fiscalYearStartMonth), 1};
  Store::OpeningImport result;
  if (!storeCall(context_, [&] {
        // The view refers to the bytes without copying them and is only needed during this call.
        // Passing the size means the text does not have to end at a zero byte.
        result =
            s->importOpeningBalances(std::string_view(bytes.constData(), bytes.size()), opening);
      }))
    return;
  // A call that succeeds may still have found no balances. The first skipped entry then serves as
  // the explanation, with a general sentence if nothing was skipped either.
  if (result.read.balances.empty()) {
    toast(result.read.skipped.empty() ? "Keine Salden gelesen." : result.read.skipped.front(),
          true);
    return;
  }
  std::string text = counted(result.bookings, "Eröffnungsbuchung", "Eröffnungsbuchungen") +
                     " angelegt (" + result.read.columns + ").";
  // A remainder is no failure: the bookings have been made, and the toast merely adds the amount
  // and a likely cause.
  if (!result.difference.isZero())
    text += " Rest auf den Vortragskonten " + sideAmount(result.difference) +
            ": Jahresergebnis noch nicht im Eigenkapital?";
  toast(text);
}

// ---- the booking dialog ----

void ManualBookingDialogModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
}

// Prepares work_ for the dialog. An empty or unknown id starts a new booking dated today; a known
// one is loaded for editing.
void ManualBookingDialogModel::start(const QString& bookingId) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  chart_ = s->accountChart();
  const ManualBooking* stored = bookingId.isEmpty() ? nullptr : s->bookings.find(ss(bookingId));
  if (stored) {
    // The setters work on an object of their own, rebuilt from the stored booking's JSON, so
    // closing the dialog without save() leaves the stored booking as it was.
    work_ = ManualBooking::fromJson(stored->toJson());
    title_ = "Buchung ändern";
  } else {
    const LocalDateTime now = context_->now();
    work_ = ManualBooking{.date = now.date(), .createdAt = now};
    title_ = "Freie Buchung";
  }
  emit changed();
}

// Stays empty until start() has fetched a chart, and for an account field not yet filled in.
QString ManualBookingDialogModel::nameOf(const std::string& account) const {
  if (account.empty() || !chart_) return {};
  return qstr(chart_->resolve(account).name);
}

// Zero amounts and absent tax rates appear as empty text, so a new booking shows a blank amount
// field. An empty "tax" matches the "ohne" entry of taxes().
QVariantMap ManualBookingDialogModel::form() const {
  return {{"date", toQDate(work_.date)},
          {"kind", qstr(name(work_.kind))},
          {"account", qstr(work_.account)},
          {"accountName", nameOf(work_.account)},
          {"counter", qstr(work_.counter)},
          {"counterName", nameOf(work_.counter)},
          {"amount", work_.amount.isZero() ? QString() : qstr(work_.amount.toString())},
          {"tax", work_.taxRate ? qstr(work_.taxRate->toString()) : QString()},
          {"document", qstr(work_.document)},
          {"text", qstr(work_.text)},
          {"kost", qstr(work_.costCenter)},
          {"kost2", qstr(work_.costCenter2)}};
}

QVariantList ManualBookingDialogModel::kinds() const {
  QVariantList out;
  for (const auto& k : kManualBookingKinds)
    out << QVariantMap{{"value", qstr(k.name)}, {"label", qstr(k.label)}};
  return out;
}

QVariantList ManualBookingDialogModel::taxes() const {
  QVariantList out{QVariantMap{{"value", ""}, {"label", "ohne"}},
                   QVariantMap{{"value", "19"}, {"label", "19 %"}},
                   QVariantMap{{"value", "7"}, {"label", "7 %"}}};
  // A stored rate this dialog does not offer stays choosable as it is.
  if (work_.taxRate && *work_.taxRate != Decimal(19) && *work_.taxRate != Decimal(7))
    out << QVariantMap{{"value", qstr(work_.taxRate->toString())},
                       {"label", qstr(rateText(*work_.taxRate) + " %")}};
  return out;
}

void ManualBookingDialogModel::setDate(const QDate& date) {
  // A date that cannot be converted keeps the previous one; the signal is sent regardless, so the
  // view can read back the date that applies.
  if (auto d = fromQDate(date)) work_.date = *d;
  emit changed();
}

void ManualBookingDialogModel::setKind(const QString& kind) {
  // An unknown name matches no entry and leaves the kind unchanged.
  for (const auto& k : kManualBookingKinds)
    if (k.name == ss(kind)) work_.kind = k.value;
  emit changed();
}

// Account numbers and cost centers are stored without surrounding spaces, while document and text
// are kept exactly as typed. An unknown key changes nothing and sends no signal.
void ManualBookingDialogModel::set(const QString& key, const QString& text) {
  const std::string t = ss(text);
  const std::string trimmed = ss(text.trimmed());
  if (key == "account") {
    work_.account = trimmed;
  } else if (key == "counter") {
    work_.counter = trimmed;
  } else if (key == "document") {
    work_.document = t;
  } else if (key == "text") {
    work_.text = t;
  } else if (key == "kost") {
    work_.costCenter = trimmed;
  } else if (key == "kost2") {
    work_.costCenter2 = trimmed;
  } else {
    return;
  }
  // The account names follow the numbers at once.
  emit changed();
}

void ManualBookingDialogModel::setAmount(const QString& value) {
  // Text that cannot be read as a number counts as zero, which form() shows as an empty field.
  // This setter sends no changed(), so typing an amount does not make the view reread the form.
  work_.amount = parseDecimal(ss(value)).value_or(Decimal());
}

void ManualBookingDialogModel::setTax(const QString& value) {
  if (value.isEmpty())
    work_.taxRate.reset();
  else
    work_.taxRate = parseDecimal(ss(value));
  emit changed();
}

// Returns true only after the store has accepted work_; finished() is sent in that case alone.
bool ManualBookingDialogModel::save() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return false;
  // The repository checks everything; its refusal keeps the dialog open.
  if (!storeCall(context_, [&] { s->saveManualBooking(work_); })) return false;
  emit finished();
  return true;
}

}  // namespace korvane::ui

#include "core/src/measure/vob_deadlines.h"

#include <algorithm>
#include <array>

#include "core/src/base/de_format.h"
#include "core/src/base/model.h"
#include "core/src/model/project.h"
#include "core/src/model/recurring_plan.h"
#include "core/src/sales/books.h"
#include "core/src/staff/holidays.h"

namespace korvane {
namespace {

// n years after the day; a 29 February falls on 1 March in a year without one.
Date yearsAfter(const Date& d, std::int64_t n) {
  const int year = static_cast<int>(std::clamp<std::int64_t>(d.year + n, 1, 9999));
  if (Date::isValid(year, d.month, d.day)) return Date{year, d.month, d.day};
  return Date{year, 3, 1};
}

// add(d, n): n calendar days after d, held inside the calendar's years 1 to 9999 however
// many days the stored terms name.
Date plusDays(const Date& d, std::int64_t n) {
  static const std::int64_t first = Date{1, 1, 1}.days(), last = Date{9999, 12, 31}.days();
  return Date::fromDays(
      std::clamp(d.days() + std::clamp<std::int64_t>(n, -last, last), first, last));
}

class Deadlines {
 public:
  Deadlines(const Books& books, const LocalDateTime& now)
      : books_(books), today_(localDay(now)), soon_(today_.addDays(14)) {}

  DeadlineState due(const Date& t) const {
    if (t < today_) return DeadlineState::overdue;
    return t > soon_ ? DeadlineState::open : DeadlineState::dueSoon;
  }
  bool paid(const SalesDoc& d) const { return books_.openOf(d).sign() <= 0; }
  const Date& today() const { return today_; }
  const Date& soon() const { return soon_; }

  void add(Date date, std::string title, std::string basis, std::string note, DeadlineState state,
           const SalesDoc* doc = nullptr, bool needsAction = false) {
    out_.push_back({.date = date,
                    .title = std::move(title),
                    .basis = std::move(basis),
                    .note = std::move(note),
                    .state = state,
                    .doc = doc ? std::optional<SalesDoc>(*doc) : std::nullopt,
                    .needsAction = needsAction});
  }

  std::vector<VobDeadline> sorted() {
    std::stable_sort(out_.begin(), out_.end(),
                     [](const VobDeadline& a, const VobDeadline& b) { return a.date < b.date; });
    return std::move(out_);
  }

 private:
  const Books& books_;
  Date today_;
  Date soon_;
  std::vector<VobDeadline> out_;
};

Date receiptOf(const SalesDoc& d) { return localDay(d.sentAt ? *d.sentAt : d.date); }

}  // namespace

std::vector<VobDeadline> vobDeadlines(const Books& books, const Project& project,
                                      const SalesDocs& documents,
                                      const LocalDateTime& now) {
  std::vector<const SalesDoc*> own;
  for (const SalesDoc& d : documents)
    if (d.projectId == project.id) own.push_back(&d);
  return vobDeadlines(books, project, own, now);
}

std::vector<VobDeadline> vobDeadlines(const Books& books, const Project& project,
                                      const std::vector<const SalesDoc*>& projectDocuments,
                                      const LocalDateTime& now) {
  const VobTerms& t = project.vob;
  if (!t.enabled) return {};
  Deadlines out(books, now);

  std::vector<const SalesDoc*> invoices;
  for (const SalesDoc* d : projectDocuments)
    if (d->projectId == project.id && d->finalizedAt && d->status != DocStatus::cancelled)
      invoices.push_back(d);

  const SalesDoc* finalInvoice = nullptr;
  for (const SalesDoc* d : invoices) {
    const std::string number = d->number.value_or("");
    if (d->type == DocType::finalInvoice &&
        (!finalInvoice || LocalDateTime::compare(d->date, finalInvoice->date) >= 0))
      finalInvoice = d;
    if (d->type != DocType::partialInvoice) continue;
    const Date receipt = receiptOf(*d);
    const bool paid = out.paid(*d);
    const Date due = plusDays(receipt, 21);
    out.add(due, "Abschlag " + number + " fällig", "§ 16 Abs. 1 Nr. 3 VOB/B",
            d->sentAt ? "Zugang angenommen am Versandtag" : "Zugang angenommen am Rechnungsdatum",
            paid ? DeadlineState::done : out.due(due), d);
    if (!paid) {
      const Date late = plusDays(receipt, 30);
      out.add(late, "Verzug Abschlag " + number + " (auch ohne Nachfrist)",
              "§ 16 Abs. 5 Nr. 3 VOB/B", "", out.due(late), d, late <= out.today());
    }
  }

  if (finalInvoice) {
    const SalesDoc& d = *finalInvoice;
    const std::string number = d.number.value_or("");
    const Date receipt = t.finalInvoiceReceived ? *t.finalInvoiceReceived : receiptOf(d);
    const std::string note = t.finalInvoiceReceived
                                 ? ""
                                 : std::string("Zugang angenommen am ") +
                                       (d.sentAt ? "Versandtag" : "Rechnungsdatum") +
                                       ", Datum im Projekt eintragen";
    const Date due = plusDays(receipt, t.finalPaymentDays);
    const bool paid = out.paid(d);
    out.add(due,
            "Schlusszahlung " + number +
                " spätestens fällig; danach keine Einwendungen gegen die Prüfbarkeit mehr",
            "§ 16 Abs. 3 Nr. 1 VOB/B", note, paid ? DeadlineState::done : out.due(due), &d);
    if (!paid)
      out.add(due, "Verzug Schlussrechnung " + number + " (auch ohne Nachfrist)",
              "§ 16 Abs. 5 Nr. 3 VOB/B", "", out.due(due), &d, due <= out.today());
  }

  if (t.finalPaymentNotice) {
    const Date t1 = plusDays(*t.finalPaymentNotice, 28);
    out.add(t1, "Vorbehalt gegen die Schlusszahlung erklären", "§ 16 Abs. 3 Nr. 5 Satz 1 VOB/B",
            "28 Tage ab Zugang der Mitteilung über die Schlusszahlung; ohne Vorbehalt sind "
            "Nachforderungen ausgeschlossen (§ 16 Abs. 3 Nr. 2)",
            t.reservationDeclared ? DeadlineState::done : out.due(t1), nullptr,
            !t.reservationDeclared);
    if (t.reservationDeclared) {
      const Date t2 = plusDays(t1, 28);
      out.add(t2,
              "Vorbehalt begründen: prüfbare Rechnung über die vorbehaltenen Forderungen "
              "einreichen",
              "§ 16 Abs. 3 Nr. 5 Satz 2 VOB/B",
              "weitere 28 Tage, beginnend am Tag nach Ablauf der ersten Frist; sonst wird der "
              "Vorbehalt hinfällig",
              t.reservationSubstantiated ? DeadlineState::done : out.due(t2), nullptr,
              !t.reservationSubstantiated);
    }
  }

  const std::string& state = books.company.state;
  if (!t.acceptance) {
    if (t.acceptanceRequested) {
      const Date d = Holidays::addWorkdays(*t.acceptanceRequested, state);
      out.add(d, "Auftraggeber muss die Abnahme durchführen", "§ 12 Abs. 1 VOB/B",
              "12 Werktage nach dem Verlangen, sofern keine andere Frist vereinbart", out.due(d));
    }
    if (t.completionNotice) {
      const Date d = Holidays::addWorkdays(*t.completionNotice, state);
      out.add(d, "Abnahme gilt als erfolgt, wenn keine Abnahme verlangt wurde",
              "§ 12 Abs. 5 Nr. 1 VOB/B", "12 Werktage nach schriftlicher Fertigstellungsmitteilung",
              d > out.today() ? DeadlineState::open : DeadlineState::info);
    }
  } else {
    const Date a = *t.acceptance;
    out.add(a, "Abnahme erfolgt, Gefahrübergang", "§ 12 Abs. 6 VOB/B", "", DeadlineState::done);
    out.add(a,
            "Sicherheit für die Vertragserfüllung zurückfordern (nach Stellung der Sicherheit "
            "für Mängelansprüche)",
            "§ 17 Abs. 8 Nr. 1 VOB/B", "", DeadlineState::info);
    const Date back = yearsAfter(a, t.securityReturnYears);
    std::string title = "Sicherheit für Mängelansprüche zurückfordern";
    if (project.retentionPercent.sign() > 0)
      title += " (Einbehalt " + project.retentionPercent.toString() + " %)";
    out.add(back, std::move(title), "§ 17 Abs. 8 Nr. 2 VOB/B",
            counted(t.securityReturnYears, "Jahr", "Jahre") +
                " ab Abnahme, sofern nichts anderes vereinbart",
            t.securityReturned ? DeadlineState::done : out.due(back), nullptr,
            !t.securityReturned && back <= out.soon());
    const Date limit = yearsAfter(a, t.warrantyYears);
    out.add(limit,
            "Verjährung der Mängelansprüche (" + counted(t.warrantyYears, "Jahr", "Jahre") + ")",
            "§ 13 Abs. 4 VOB/B",
            "4 Jahre für Bauwerke, 2 Jahre für wartungsrelevante elektrotechnische "
            "Anlagenteile ohne Wartungsauftrag, ab Abnahme",
            limit < out.today() ? DeadlineState::done : DeadlineState::info);
  }
  return out.sorted();
}

}  // namespace korvane

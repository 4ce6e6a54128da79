#include "core/src/measure/vob_deadlines.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/model/project.h"
#include "core/src/sales/books.h"
#include "core/tests/support/json_keys.h"

namespace korvane {
namespace {

using testing::keysOf;

TEST(VobTerms, DefaultsFromAnEmptyObject) {
  VobTerms t = VobTerms::fromJson(Json::object());
  EXPECT_EQ(t, VobTerms{});
  EXPECT_EQ(t.toJson().dump(),
            R"({"enabled":true,"finalPaymentDays":30,"warrantyYears":4,"securityReturnYears":2,)"
            R"("acceptanceRequested":null,"completionNotice":null,"acceptance":null,)"
            R"("finalInvoiceReceived":null,"finalPaymentNotice":null,"reservationDeclared":null,)"
            R"("reservationSubstantiated":null,"securityReturned":null})");
  EXPECT_EQ(VobTerms::fromJson(t.toJson()), t);
}

TEST(VobTerms, FullRoundTripWritesCalendarDates) {
  VobTerms t;
  t.enabled = false;
  t.finalPaymentDays = 60;
  t.warrantyYears = 5;
  t.securityReturnYears = 3;
  t.acceptanceRequested = Date{2024, 6, 3};
  t.completionNotice = Date{2024, 6, 4};
  t.acceptance = Date{2024, 2, 29};
  t.finalInvoiceReceived = Date{2024, 1, 10};
  t.finalPaymentNotice = Date{2024, 3, 1};
  t.reservationDeclared = Date{2024, 3, 20};
  t.reservationSubstantiated = Date{2024, 4, 15};
  t.securityReturned = Date{2026, 3, 1};
  Json j = t.toJson();
  EXPECT_EQ(keysOf(j), keysOf(VobTerms{}.toJson()));
  EXPECT_EQ(j["acceptance"], "2024-02-29");
  EXPECT_EQ(VobTerms::fromJson(j), t);
}

TEST(VobTerms, DateTimeTextsAndBadValues) {
  VobTerms t = VobTerms::fromJson(Json::parse(R"({"acceptance": "2024-03-01T14:30:00.000"})"));
  EXPECT_EQ(t.acceptance, (Date{2024, 3, 1}));
  EXPECT_EQ(t.toJson()["acceptance"], "2024-03-01");

  EXPECT_THROW(VobTerms::fromJson(Json::parse(R"({"enabled": "ja"})")), TypeError);
  EXPECT_THROW(VobTerms::fromJson(Json::parse(R"({"warrantyYears": 4.5})")), TypeError);
  EXPECT_THROW(VobTerms::fromJson(Json::parse(R"({"acceptance": 20240301})")), TypeError);
  EXPECT_THROW(VobTerms::fromJson(Json::parse(R"({"acceptance": "1.3.2024"})")), FormatError);
}

// ---- the deadlines ----

LocalDateTime day(int y, int m, int d) { return LocalDateTime(Date{y, m, d}); }

SalesDoc invoiceOf(const Project& p, DocType type, const std::string& number, Date date,
                   std::optional<Date> sentAt = std::nullopt) {
  SalesDoc d;
  d.type = type;
  d.projectId = p.id;
  d.number = number;
  d.date = LocalDateTime(date);
  d.finalizedAt = d.date;
  d.status = DocStatus::open;
  if (sentAt) d.sentAt = LocalDateTime(*sentAt, 10, 30);
  DocLine l;
  l.name = "Leistung";
  l.price = Decimal(1000);
  d.lines = {l};
  return d;
}

struct VobDeadlinesTest : ::testing::Test {
  Books books;
  Project project;

  std::vector<VobDeadline> at(const std::vector<SalesDoc>& docs, const LocalDateTime& now) {
    return vobDeadlines(books, project, docs, now);
  }
  const VobDeadline* find(const std::vector<VobDeadline>& list, std::string_view basis) {
    for (const VobDeadline& d : list)
      if (d.basis == basis) return &d;
    return nullptr;
  }
};

TEST_F(VobDeadlinesTest, PartialInvoicePaymentAndDefault) {
  const SalesDoc inv =
      invoiceOf(project, DocType::partialInvoice, "AR-1", {2024, 2, 28}, Date{2024, 3, 1});
  struct Case {
    Date today;
    DeadlineState due, late;
    bool action;
  };
  for (const Case& c : {Case{{2024, 3, 15}, DeadlineState::dueSoon, DeadlineState::open, false},
                        Case{{2024, 3, 31}, DeadlineState::overdue, DeadlineState::dueSoon, true},
                        Case{{2024, 4, 1}, DeadlineState::overdue, DeadlineState::overdue, true}}) {
    auto list = at({inv}, LocalDateTime(c.today, 9));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].date, (Date{2024, 3, 22}));
    EXPECT_EQ(list[0].title, "Abschlag AR-1 fällig");
    EXPECT_EQ(list[0].basis, "§ 16 Abs. 1 Nr. 3 VOB/B");
    EXPECT_EQ(list[0].note, "Zugang angenommen am Versandtag");
    EXPECT_EQ(list[0].state, c.due);
    EXPECT_FALSE(list[0].needsAction);
    EXPECT_EQ(list[1].date, (Date{2024, 3, 31}));
    EXPECT_EQ(list[1].title, "Verzug Abschlag AR-1 (auch ohne Nachfrist)");
    EXPECT_EQ(list[1].basis, "§ 16 Abs. 5 Nr. 3 VOB/B");
    EXPECT_EQ(list[1].state, c.late);
    EXPECT_EQ(list[1].needsAction, c.action);
    ASSERT_TRUE(list[1].doc);
    EXPECT_EQ(list[1].doc->id, inv.id);
  }
}

TEST_F(VobDeadlinesTest, PaidDraftCancelledAndForeignInvoices) {
  SalesDoc paid = invoiceOf(project, DocType::partialInvoice, "AR-1", {2024, 3, 1});
  books.addPayment(paid, {.date = day(2024, 3, 10), .amount = books.openOf(paid)});
  SalesDoc draft = invoiceOf(project, DocType::partialInvoice, "AR-2", {2024, 3, 1});
  draft.finalizedAt.reset();
  SalesDoc cancelled = invoiceOf(project, DocType::partialInvoice, "AR-3", {2024, 3, 1});
  cancelled.status = DocStatus::cancelled;
  Project other;
  SalesDoc foreign = invoiceOf(other, DocType::partialInvoice, "AR-4", {2024, 3, 1});
  auto list = at({paid, draft, cancelled, foreign}, day(2024, 3, 15));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].state, DeadlineState::done);
  EXPECT_EQ(list[0].note, "Zugang angenommen am Rechnungsdatum");

  project.vob.enabled = false;
  project.vob.acceptance = Date{2024, 1, 1};
  EXPECT_TRUE(at({paid, draft}, day(2024, 3, 15)).empty());
}

TEST_F(VobDeadlinesTest, LatestFinalInvoiceAndItsReceipt) {
  const SalesDoc older = invoiceOf(project, DocType::finalInvoice, "SR-1", {2023, 12, 1});
  const SalesDoc later = invoiceOf(project, DocType::finalInvoice, "SR-2", {2024, 1, 10});
  auto list = at({later, older}, day(2024, 1, 12));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].date, (Date{2024, 2, 9}));
  EXPECT_EQ(list[0].title,
            "Schlusszahlung SR-2 spätestens fällig; danach keine Einwendungen gegen die "
            "Prüfbarkeit mehr");
  EXPECT_EQ(list[0].note, "Zugang angenommen am Rechnungsdatum, Datum im Projekt eintragen");
  EXPECT_EQ(list[0].state, DeadlineState::open);
  EXPECT_EQ(list[1].title, "Verzug Schlussrechnung SR-2 (auch ohne Nachfrist)");
  EXPECT_EQ(list[1].date, list[0].date);

  project.vob.finalInvoiceReceived = Date{2024, 1, 20};
  project.vob.finalPaymentDays = 60;
  list = at({older, later}, day(2024, 1, 12));
  EXPECT_EQ(list[0].date, (Date{2024, 3, 20}));
  EXPECT_EQ(list[0].note, "");
}

TEST_F(VobDeadlinesTest, ReservationPeriodsWithoutFinalInvoice) {
  project.vob.finalPaymentNotice = Date{2024, 5, 2};
  auto list = at({}, day(2024, 5, 10));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].date, (Date{2024, 5, 30}));
  EXPECT_EQ(list[0].state, DeadlineState::open);
  EXPECT_TRUE(list[0].needsAction);
  project.vob.reservationDeclared = Date{2024, 5, 20};
  list = at({}, day(2024, 6, 20));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].state, DeadlineState::done);
  EXPECT_FALSE(list[0].needsAction);
  EXPECT_EQ(list[1].date, (Date{2024, 6, 27}));
  EXPECT_EQ(list[1].basis, "§ 16 Abs. 3 Nr. 5 Satz 2 VOB/B");
  EXPECT_EQ(list[1].state, DeadlineState::dueSoon);
  EXPECT_TRUE(list[1].needsAction);
  project.vob.reservationSubstantiated = Date{2024, 6, 21};
  list = at({}, day(2024, 7, 20));
  EXPECT_EQ(list[1].state, DeadlineState::done);
  EXPECT_FALSE(list[1].needsAction);
}

TEST_F(VobDeadlinesTest, AcceptancePeriodsCountWorkdays) {
  // Monday 3 June 2024: the Saturdays 8 and 15 June count, the Sundays do not.
  project.vob.acceptanceRequested = Date{2024, 6, 3};
  project.vob.completionNotice = Date{2024, 6, 3};
  auto list = at({}, day(2024, 6, 4));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].date, (Date{2024, 6, 17}));
  EXPECT_EQ(list[0].title, "Auftraggeber muss die Abnahme durchführen");
  EXPECT_EQ(list[0].state, DeadlineState::dueSoon);
  EXPECT_EQ(list[1].date, (Date{2024, 6, 17}));
  EXPECT_EQ(list[1].state, DeadlineState::open);
  EXPECT_EQ(at({}, day(2024, 6, 17))[1].state, DeadlineState::info);
  // Whit Monday 2024 (20 May) is a holiday everywhere and does not count.
  project.vob.completionNotice.reset();
  project.vob.acceptanceRequested = Date{2024, 5, 13};
  EXPECT_EQ(at({}, day(2024, 5, 1))[0].date, (Date{2024, 5, 28}));
}

TEST_F(VobDeadlinesTest, AcceptanceOnLeapDay) {
  project.vob.acceptance = Date{2024, 2, 29};
  project.retentionPercent = Decimal::parse("5.0");
  auto list = at({}, day(2026, 2, 20));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].title, "Abnahme erfolgt, Gefahrübergang");
  EXPECT_EQ(list[0].state, DeadlineState::done);
  EXPECT_EQ(list[1].basis, "§ 17 Abs. 8 Nr. 1 VOB/B");
  EXPECT_EQ(list[1].state, DeadlineState::info);
  EXPECT_EQ(list[2].date, (Date{2026, 3, 1}));
  EXPECT_EQ(list[2].title, "Sicherheit für Mängelansprüche zurückfordern (Einbehalt 5 %)");
  EXPECT_EQ(list[2].note, "2 Jahre ab Abnahme, sofern nichts anderes vereinbart");
  EXPECT_EQ(list[2].state, DeadlineState::dueSoon);
  EXPECT_TRUE(list[2].needsAction);
  EXPECT_EQ(list[3].date, (Date{2028, 2, 29}));
  EXPECT_EQ(list[3].title, "Verjährung der Mängelansprüche (4 Jahre)");
  EXPECT_EQ(list[3].state, DeadlineState::info);

  EXPECT_FALSE(at({}, day(2026, 2, 14))[2].needsAction);
  project.retentionPercent = Decimal{};
  project.vob.securityReturned = Date{2026, 3, 2};
  list = at({}, day(2028, 3, 1));
  EXPECT_EQ(list[2].title, "Sicherheit für Mängelansprüche zurückfordern");
  EXPECT_EQ(list[2].state, DeadlineState::done);
  EXPECT_FALSE(list[2].needsAction);
  EXPECT_EQ(list[3].state, DeadlineState::done);  // never overdue
}

TEST_F(VobDeadlinesTest, SortedByDateKeepingTheStepsOrder) {
  project.vob.acceptance = Date{2024, 3, 31};
  const SalesDoc inv = invoiceOf(project, DocType::partialInvoice, "AR-1", {2024, 3, 10});
  auto list = at({inv}, day(2024, 3, 1));
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0].date, (Date{2024, 3, 31}));
  EXPECT_EQ(list[0].basis, "§ 16 Abs. 1 Nr. 3 VOB/B");
  EXPECT_EQ(list[1].basis, "§ 12 Abs. 6 VOB/B");
  EXPECT_EQ(list[2].basis, "§ 17 Abs. 8 Nr. 1 VOB/B");
  EXPECT_EQ(list[3].date, (Date{2024, 4, 9}));
  // Extreme stored terms stay inside the calendar instead of failing.
  project.vob.finalPaymentDays = 1'000'000'000'000;
  project.vob.warrantyYears = 20000;
  EXPECT_NO_THROW(
      at({invoiceOf(project, DocType::finalInvoice, "SR", {2024, 1, 1})}, day(2024, 1, 1)));
}

}  // namespace
}  // namespace korvane

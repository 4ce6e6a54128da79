/*
 * Follows recurring inspections from storage to offer: items are written to and read from JSON,
 * their next date is worked out, and those due soon become to-dos or the lines of an offer. The
 * items belong to a contact, so the due list and the to-dos take a list of contacts and keep the
 * link back to them. The date tests pass "today" in as a value, which keeps the results
 * independent of the day they run on. Exact German texts are compared because users see them in
 * to-dos and offers.
 */
#include "core/src/staff/staff_inspections.h"

#include <gtest/gtest.h>

#include "core/src/model/article.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/todos.h"
#include "core/src/sales/books.h"
#include "core/tests/support/printers.h"

namespace korvane {
namespace {

TEST(InspectionItem, FullAndDefaultRoundTripInKeyOrder) {
  InspectionItem full;
  full.id = "i1";
  full.name = "Verteilung";
  full.location = "Keller";
  full.basis = "DGUV Vorschrift 4";
  full.note = "Schlüssel beim Hausmeister";
  full.intervalMonths = 24;
  full.lastDate = Date{2025, 3, 15};
  full.articleId = "a1";
  full.quantity = "2.5"_d;
  full.offerDocId = "d9";
  Json j = full.toJson();
  // Comparing the dumped text fixes the key order, which comparing Json values might not show. The
  // quantity is written as a string, "2.5", not as a number.
  EXPECT_EQ(j.dump(),
            R"({"id":"i1","name":"Verteilung","location":"Keller","basis":"DGUV Vorschrift 4",)"
            R"("intervalMonths":24,"lastDate":"2025-03-15","articleId":"a1","quantity":"2.5",)"
            R"("note":"Schlüssel beim Hausmeister","offerDocId":"d9"})");
  EXPECT_EQ(InspectionItem::fromJson(j), full);

  InspectionItem def;
  def.id = "i2";
  Json d = def.toJson();
  // Article, quantity, note and offer are left out when unset, but an unset last date is written
  // as null.
  EXPECT_EQ(d.dump(), R"({"id":"i2","name":"","location":"","basis":"DGUV Vorschrift 3",)"
                      R"("intervalMonths":12,"lastDate":null})");
  EXPECT_EQ(InspectionItem::fromJson(d), def);
}

TEST(InspectionItem, LenientValues) {
  InspectionItem i = InspectionItem::fromJson(Json::object());
  // An item stored without an id is given a new one of 19 characters.
  EXPECT_EQ(i.id.size(), 19u);
  EXPECT_EQ(i.basis, "DGUV Vorschrift 3");
  EXPECT_EQ(i.intervalMonths, 12);
  EXPECT_FALSE(i.lastDate);
  EXPECT_FALSE(i.quantity);

  // An impossible date becomes no date, and a null interval falls back to 12 months. An unreadable
  // quantity becomes zero, which differs from a missing one that stays unset.
  i = InspectionItem::fromJson(
      Json{{"lastDate", "2025-02-30"}, {"quantity", "viel"}, {"intervalMonths", nullptr}});
  EXPECT_FALSE(i.lastDate);
  EXPECT_EQ(i.quantity, Decimal());
  EXPECT_EQ(i.intervalMonths, 12);
  EXPECT_EQ(InspectionItem::fromJson(Json{{"lastDate", "2025-03-05T14:30:00.000"}}).lastDate,
            (Date{2025, 3, 5}));
  EXPECT_EQ(InspectionItem::fromJson(Json{{"quantity", 3}}).quantity, "3"_d);
  // A number in place of the date is ignored, where a number in place of a name throws.
  EXPECT_FALSE(InspectionItem::fromJson(Json{{"lastDate", 20250305}}).lastDate);
}

TEST(InspectionItem, WrongTypesFail) {
  // Text and interval fields are strict: a value of the wrong type throws a TypeError. The
  // interval must be a whole number that fits an int, so "12", 1.5 and 2 to the power of 40 all
  // fail.
  for (const Json& bad :
       {Json{{"id", 1}}, Json{{"name", 2}}, Json{{"basis", false}}, Json{{"articleId", 3}},
        Json{{"note", Json::array()}}, Json{{"offerDocId", 4}}, Json{{"intervalMonths", "12"}},
        Json{{"intervalMonths", 1.5}}, Json{{"intervalMonths", 1LL << 40}}})
    EXPECT_THROW(InspectionItem::fromJson(bad), TypeError) << bad.dump();
}

TEST(InspectionItem, NextDateCutsToTheMonthsLastDay) {
  struct Case {
    Date last;
    int months;
    Date next;
  };
  // Months are added first and the day is then cut to the length of the target month: 31 January
  // plus one month is 28 February. An interval of 0 gives the last date itself.
  for (const Case& c :
       {Case{{2026, 1, 31}, 1, {2026, 2, 28}}, Case{{2025, 3, 15}, 12, {2026, 3, 15}},
        Case{{2024, 2, 29}, 12, {2025, 2, 28}}, Case{{2024, 2, 29}, 24, {2026, 2, 28}},
        Case{{2025, 8, 31}, 6, {2026, 2, 28}}, Case{{2025, 8, 31}, 0, {2025, 8, 31}}}) {
    InspectionItem i;
    i.lastDate = c.last;
    i.intervalMonths = c.months;
    EXPECT_EQ(i.nextDate(), c.next) << c.last.toIso() << " + " << c.months;
  }
  // Without a last date there is nothing to count from, so there is no next date.
  EXPECT_FALSE(InspectionItem().nextDate());
}

InspectionItem item(std::string name, std::optional<Date> last, int months = 12) {
  InspectionItem i;
  i.name = std::move(name);
  i.lastDate = last;
  i.intervalMonths = months;
  return i;
}

ContactRecord customer(std::string name, std::vector<InspectionItem> items) {
  ContactRecord c;
  c.name = std::move(name);
  c.inspections = std::move(items);
  return c;
}

TEST(InspectionsDue, WithinFortyFiveDays) {
  // 45 days after 1 March is 15 April, and that day still counts. An item never inspected has no
  // next date and is left out, while an interval of 0 makes the ladders due on 10 January, already
  // past.
  const Date today{2026, 3, 1};
  std::vector<ContactRecord> contacts = {
      customer("Meier GmbH", {item("Verteilung", Date{2025, 4, 15}),  // 15 April: 45 days
                              item("Aufzug", Date{2025, 4, 16}),      // 16 April: too late
                              item("Neu", std::nullopt)}),            // never inspected
      customer("", {item("Leitern", Date{2026, 1, 10}, 0)}),          // overdue at once
  };
  auto due = dueInspections(contacts, today);
  ASSERT_EQ(due.size(), 2u);
  // The earliest date comes first, whatever the order of the contacts.
  EXPECT_EQ(due[0].item->name, "Leitern");
  // The result points into the list passed in, so that list must outlive it and stay unchanged.
  EXPECT_EQ(due[0].contact, &contacts[1]);
  EXPECT_EQ(due[1].next, (Date{2026, 4, 15}));
  EXPECT_EQ(due[1].contact, &contacts[0]);
}

TEST(InspectionsDue, OneTodoPerContact) {
  std::vector<ContactRecord> contacts = {
      customer("Meier GmbH", {item("A", Date{2025, 3, 10}), item("B", Date{2025, 3, 3}),
                              item("C", Date{2025, 3, 20})}),
      customer("", {item("Verteilung", Date{2025, 3, 5})}),
  };
  auto seen = [&](Date today) {
    std::vector<std::string> out;
    for (const Todo& t : inspectionTodos(contacts, today)) {
      EXPECT_EQ(t.kind, TodoKind::inspectionDue);
      EXPECT_TRUE(t.contact);
      out.push_back(t.text);
    }
    return out;
  };
  // Several due items of a contact become one line with their number and the earliest date, here 3
  // March from B. A single item is named instead.
  EXPECT_EQ(seen(Date{2026, 3, 1}),
            (std::vector<std::string>{"Meier GmbH: 3 Prüfungen fällig am 03.03.2026",
                                      "(ohne Namen): Prüfung Verteilung fällig am 05.03.2026"}));
  // One day later the earliest date has passed, so the whole line reads as overdue, although A and
  // C are due only on 10 and 20 March.
  EXPECT_EQ(seen(Date{2026, 3, 4}),
            (std::vector<std::string>{"Meier GmbH: 3 Prüfungen überfällig seit 03.03.2026",
                                      "(ohne Namen): Prüfung Verteilung fällig am 05.03.2026"}));
}

TEST(InspectionOffer, LinesFromItemsAndArticles) {
  CompanySettings company;
  company.defaultTaxKey = TaxKey::standard19;
  Books books(company);
  ContactRecord c = customer("Meier GmbH", {});
  c.defaultTaxKey = TaxKey::reduced7;
  Article hour;
  hour.name = "Prüfstunde Elektro";
  hour.unitCode = "h";
  hour.price = 85;
  hour.taxKey = TaxKey::standard19;
  InspectionItem withArticle = item("Verteilung", Date{2025, 3, 15});
  withArticle.location = "Keller";
  withArticle.articleId = hour.id;
  withArticle.quantity = "2.5"_d;
  InspectionItem plain = item("Leitern", std::nullopt, 24);
  // This id matches no article in the list, so the line must do without one.
  plain.articleId = "gelöscht";
  InspectionItem other = item("Regale", Date{2025, 6, 1});
  other.basis = "DIN EN 15635";

  // The articles are passed in separately and looked up by id; name, unit, price and tax key of
  // the first line come from there, the quantity from the item.
  SalesDoc offer = inspectionOffer(books, c, {withArticle, plain, other}, {hour});
  EXPECT_EQ(offer.type, DocType::offer);
  EXPECT_EQ(offer.status, DocStatus::draft);
  EXPECT_EQ(offer.buyerName, "Meier GmbH");
  EXPECT_EQ(offer.subject, "Wiederkehrende Prüfung DGUV Vorschrift 3, DIN EN 15635");
  ASSERT_EQ(offer.lines.size(), 3u);
  const DocLine& a = offer.lines[0];
  EXPECT_EQ(a.name, "Prüfstunde Elektro");
  EXPECT_EQ(a.articleId, hour.id);
  // The article's name heads the line, so the item's name and location move into the description.
  EXPECT_EQ(a.description,
            "Verteilung, Keller\nPrüfgrundlage: DGUV Vorschrift 3, Intervall 12 Monate\n"
            "Letzte Prüfung: 15.03.2025, fällig: 15.03.2026");
  EXPECT_EQ(a.unitCode, "h");
  EXPECT_EQ(a.price, 85);
  EXPECT_EQ(a.quantity, "2.5"_d);
  EXPECT_EQ(a.taxKey, TaxKey::standard19);  // the contact's own key does not reach the lines
  const DocLine& b = offer.lines[1];
  // Without an article the line is named after the item and falls back to a quantity of 1 at price
  // 0. The id that was not found is dropped, and with no last date the description has no line
  // about it.
  EXPECT_EQ(b.name, "Prüfung Leitern");
  EXPECT_EQ(b.articleId, std::nullopt);
  EXPECT_EQ(b.description, "Prüfgrundlage: DGUV Vorschrift 3, Intervall 24 Monate");
  EXPECT_EQ(b.unitCode, "LS");
  EXPECT_EQ(b.price, 0);
  EXPECT_EQ(b.quantity, 1);
  // The key comes from the company's settings here, not from the reduced key set on the contact.
  EXPECT_EQ(b.taxKey, TaxKey::standard19);
  EXPECT_EQ(b.kind, LineKind::item);
  EXPECT_EQ(b.oz, "");
  EXPECT_NE(a.id, b.id);

  // The same basis twice is named once; no items give no lines.
  EXPECT_EQ(inspectionOffer(books, c, {plain, withArticle}, {}).subject,
            "Wiederkehrende Prüfung DGUV Vorschrift 3");
  SalesDoc empty = inspectionOffer(books, c, {}, {});
  EXPECT_EQ(empty.subject, "Wiederkehrende Prüfung ");
  EXPECT_TRUE(empty.lines.empty());
}

}  // namespace
}  // namespace korvane

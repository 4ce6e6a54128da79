/*
 * Builds one set of linked business records in memory and turns it into accounting bookings. The
 * helpers at the top fill single records from text amounts, the big builder joins them through
 * string ids, and a visitor hands the finished records out as JSON. The last function feeds the
 * same records to the exporter for a period and adds the manual bookings. The chart name chosen at
 * the start is stored in the company, from where the exporter's accounts are picked, so the same
 * month can be booked under either chart.
 */
#pragma once

// The business records of one month (March 2024) of a small construction
// firm, with one invoice paid in April and one receipt paid in April. The
// booking tests check what the generator makes of them against a table
// written by hand; the journal and repository tests commit them.

#include <map>
#include <string>
#include <vector>

#include "core/src/ledger/datev_booking.h"
#include "core/src/ledger/manual_booking.h"
#include "core/src/model/bank_transaction.h"
#include "core/src/model/cashbook.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/expense.h"
#include "core/src/model/project.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sales/books.h"

namespace korvane::testing {

inline LocalDateTime march(int day, int hour = 10) {
  return LocalDateTime(Date{2024, 3, day}, hour);
}
inline LocalDateTime april(int day, int hour = 10) {
  return LocalDateTime(Date{2024, 4, day}, hour);
}

// The links between records are plain ids: a payment names a till entry, a bank allocation names a
// document or an expense. Nothing here checks them, so an id changed in one vector has to be
// changed wherever it is cited.
struct SmallFirm {
  CompanySettings company;
  std::vector<ContactRecord> contacts;
  std::vector<Project> projects;
  std::vector<SalesDoc> documents;
  std::vector<Expense> expenses;
  std::vector<CashBook> cashBooks;
  std::vector<BankTransaction> bankTransactions;
  std::vector<ManualBooking> manualBookings;

  // put(store, key, record) for the company and every record, as the
  // repository keeps them.
  template <class Put>
  void eachRecord(Put&& put) const {
    // The company goes out under a fixed key because there is just one. The others use their own
    // id as key, so ids have to be unique within a store. An empty vector yields no calls.
    put("settings", "company", company.toJson());
    for (const auto& c : contacts) put("contacts", c.id, c.toJson());
    for (const auto& p : projects) put("projects", p.id, p.toJson());
    for (const auto& d : documents) put("documents", d.id, d.toJson());
    for (const auto& e : expenses) put("expenses", e.id, e.toJson());
    for (const auto& b : cashBooks) put("cashbooks", b.id, b.toJson());
    for (const auto& t : bankTransactions) put("bank", t.id, t.toJson());
    for (const auto& m : manualBookings) put("bookings", m.id, m.toJson());
  }
};

// The price comes as text and goes straight to Decimal, without a detour through binary floating
// point. The quantity stays at the default of DocLine.
inline DocLine itemLine(const char* name, const char* net, TaxKey key) {
  DocLine l;
  l.name = name;
  l.price = Decimal::parse(net);
  l.taxKey = key;
  return l;
}

// Issue date and finalisation are the same moment and the status is open, even for an offer. A
// caller that wants a draft has to take these back afterwards. Without a contactId the buyer is
// known by name and address only.
inline SalesDoc finalised(const char* id, DocType type, const char* number, LocalDateTime date,
                          std::optional<std::string> contactId, const char* buyer,
                          std::vector<DocLine> lines) {
  SalesDoc d;
  d.id = id;
  d.type = type;
  d.status = DocStatus::open;
  d.number = number;
  d.date = date;
  d.finalizedAt = date;
  d.contactId = std::move(contactId);
  d.buyerName = buyer;
  d.buyerStreet = "Hauptstr. 1";
  d.buyerPostcode = "50667";
  d.buyerCity = "Köln";
  d.lines = std::move(lines);
  return d;
}

// In the records below a cash discount is a payment row of its own with the method "Skonto", and a
// cash payment also names its till entry.
inline Payment paid(const char* id, LocalDateTime date, const char* amount,
                    const char* method = "Überweisung",
                    std::optional<std::string> cashEntryId = std::nullopt) {
  return Payment{.id = id,
                 .date = date,
                 .amount = Decimal::parse(amount),
                 .method = method,
                 .cashEntryId = std::move(cashEntryId)};
}

// The sign gives the direction: money into the till is positive, money out is negative, and a
// reversal has the opposite sign of the entry it undoes. Without a taxRate the field stays at its
// default, as for k-10.
inline CashEntry cash(const char* id, std::int64_t number, LocalDateTime date, const char* amount,
                      CashKind kind, const char* text,
                      std::optional<std::string> taxRate = std::nullopt) {
  CashEntry e{.id = id,
              .number = number,
              .date = date,
              .amount = Decimal::parse(amount),
              .kind = kind,
              .text = text};
  if (taxRate) e.taxRate = Decimal::parse(*taxRate);
  return e;
}

// The allocations split the whole amount and keep its sign: in the month below, -150 is divided
// into -100 for rent and -50 for private use.
inline BankTransaction bankTx(const char* id, LocalDateTime date, const char* amount,
                              const char* counterparty, std::vector<BankAllocation> allocations) {
  return BankTransaction{.id = id,
                         .date = date,
                         .amount = Decimal::parse(amount),
                         .counterparty = counterparty,
                         .allocations = std::move(allocations)};
}

// For allocations that point to no record. Those for a document or an expense need docId or
// expenseId and are written out in full below.
inline BankAllocation allocation(AllocationKind kind, const char* amount, std::string account = "",
                                 std::string note = "") {
  return BankAllocation{.kind = kind,
                        .amount = Decimal::parse(amount),
                        .account = std::move(account),
                        .note = std::move(note)};
}

// `chart` "SKR03" or "SKR04"; the records name the accounts of that chart
// where a user would type one (bank allocation to an account, manual booking).
inline SmallFirm smallFirmMarch(const std::string& chart) {
  // Any text other than "SKR04" picks the SKR03 numbers here, while the company keeps the text as
  // given.
  const bool skr04 = chart == "SKR04";
  SmallFirm f;
  f.company.name = "Muster Bau GmbH";
  f.company.street = "Werkstr. 3";
  f.company.postcode = "50667";
  f.company.city = "Köln";
  f.company.taxNumber = "214/5678/0123";
  f.company.vatId = "DE123456789";
  f.company.chartOfAccounts = chart;

  // Appends to f, which it captures by reference. Customers get a debtor account and suppliers a
  // creditor account; the other one is an empty string.
  auto contact = [&](const char* id, const char* name, ContactRole role, const char* debtor,
                     const char* creditor) {
    ContactRecord c;
    c.id = id;
    c.name = name;
    c.role = role;
    c.debtorAccount = debtor;
    c.creditorAccount = creditor;
    f.contacts.push_back(c);
  };
  contact("c-meier", "Bauherr Meier", ContactRole::customer, "10001", "");
  contact("c-schmidt", "Solar Schmidt", ContactRole::customer, "10002", "");
  contact("c-gross", "Groß Generalbau GmbH", ContactRole::customer, "10003", "");
  contact("s-baustoff", "Baustoff Handel KG", ContactRole::supplier, "", "70001");
  contact("s-nowak", "Nowak Bau", ContactRole::supplier, "", "70002");

  Project p;
  p.id = "p-meier";
  p.name = "Neubau \"Meier\"";
  p.number = "P-2024-07";
  f.projects.push_back(p);

  // Invoices at 19 % and 7 %, paid with cash discount.
  SalesDoc re1 =
      finalised("d-1001", DocType::invoice, "RE-1001", march(4), "c-meier", "Bauherr Meier",
                {itemLine("Fliesen verlegen", "1000", TaxKey::standard19),
                 itemLine("Fachbuch Fliesen", "200", TaxKey::reduced7)});
  re1.projectId = "p-meier";
  // 1000 net at 19 % is 1190 and 200 at 7 % is 214, together 1404. The transfer of 1375.92 and the
  // discount of 28.08 (2 %) add up to exactly that. The bank transaction of the same day holds the
  // 1375.92 without the discount.
  re1.payments = {paid("pay-1", march(20), "1375.92"), paid("pay-2", march(20), "28.08", "Skonto")};
  // A photovoltaic system at the zero rate.
  SalesDoc re2 =
      finalised("d-1002", DocType::invoice, "RE-1002", march(6), "c-schmidt", "Solar Schmidt",
                {itemLine("PV-Anlage 9,8 kWp", "8000", TaxKey::pvZero)});
  re2.payments = {paid("pay-3", march(25), "8000")};
  // Construction work for a builder: the customer owes the tax.
  SalesDoc re3 =
      finalised("d-1003", DocType::invoice, "RE-1003", march(11), "c-gross", "Groß Generalbau GmbH",
                {itemLine("Rohbau Los 2", "5000", TaxKey::reverseCharge13b)});
  SalesDoc gs1 =
      finalised("d-2001", DocType::creditNote, "GS-1001", march(15), "c-meier", "Bauherr Meier",
                {itemLine("Gutschrift Bruch", "100", TaxKey::standard19)});
  SalesDoc ar1 =
      finalised("d-3001", DocType::partialInvoice, "AR-1001", march(5), "c-meier", "Bauherr Meier",
                {itemLine("1. Abschlag Rohbau", "2000", TaxKey::standard19)});
  // 2000 plus 19 % is 2380, the figure the final invoice deducts as prepaid.
  ar1.payments = {paid("pay-4", march(12), "2380")};
  // The final invoice books what the partial invoice did not: 5,950 less 2,380.
  SalesDoc sr1 =
      finalised("d-4001", DocType::finalInvoice, "SR-1001", march(28), "c-meier", "Bauherr Meier",
                {itemLine("Rohbau gesamt", "5000", TaxKey::standard19)});
  sr1.prepaidGross = "2380"_d;
  // Settles the remaining 3570 in cash. Till entry k-1 has the same date and amount and names
  // d-4001 in return, so the two have to change together.
  sr1.payments = {paid("pay-5", march(29), "3570", "Bar", "k-1")};
  // An anonymous buyer who pays in April.
  SalesDoc re4 =
      finalised("d-1004", DocType::invoice, "RE-1004", march(27), std::nullopt, "Barkunde Huber",
                {itemLine("Reparatur Dachrinne", "300", TaxKey::standard19)});
  // 300 plus 19 % is 357. In a March period the invoice date lies inside and this payment outside.
  re4.payments = {paid("pay-6", april(3), "357")};
  // A draft and an offer book nothing.
  SalesDoc draft = finalised("d-9001", DocType::invoice, "", march(30), "c-meier", "Bauherr Meier",
                             {itemLine("Entwurf", "50", TaxKey::standard19)});
  // Takes back what finalised set. The number is reset rather than left as empty text, so that the
  // draft has none at all.
  draft.finalizedAt.reset();
  draft.number.reset();
  draft.status = DocStatus::draft;
  SalesDoc offer = finalised("d-9002", DocType::offer, "AN-1001", march(2), "c-meier",
                             "Bauherr Meier", {itemLine("Angebot", "50", TaxKey::standard19)});
  // Copies the documents as they stand, so payments, the prepaid amount and the changes to the
  // draft have to be made before this line.
  f.documents = {re1, re2, re3, gs1, ar1, sr1, re4, draft, offer};

  Expense e1;
  e1.id = "0000lqd3x8p0k7m2v4ab";
  e1.date = march(7);
  e1.supplierName = "Baustoff Handel KG";
  e1.contactId = "s-baustoff";
  e1.documentNumber = "BH-5521";
  e1.projectId = "p-meier";
  e1.lines = {ExpenseLine{.net = "500"_d, .taxRate = 19, .category = ExpenseCategory::material}};
  // 500 plus 19 % is 595: 583.10 transferred and 11.90 (2 %) taken as discount. The bank
  // transaction allocates -583.10 to this expense by its id.
  e1.payments = {paid("pay-7", march(18), "583.10"), paid("pay-8", march(18), "11.90", "Skonto")};
  // A bookshop without contact or receipt number, paid in April.
  Expense e2;
  e2.id = "0000lqd3x8p0k7m2fach";
  e2.date = march(8);
  e2.supplierName = "Fachbuchhandlung Lang";
  e2.lines = {ExpenseLine{
      .net = "40"_d, .taxRate = 7, .category = ExpenseCategory::office, .text = "Fachliteratur"}};
  e2.payments = {paid("pay-9", april(2), "42.80")};
  // A subcontractor from abroad: reverse charge.
  Expense e3;
  e3.id = "0000lqd3x8p0k7m2nowk";
  e3.date = march(20);
  e3.supplierName = "Nowak Bau";
  e3.contactId = "s-nowak";
  e3.documentNumber = "N-77";
  e3.costCenter2 = "Los 2";
  e3.lines = {ExpenseLine{.net = "1000"_d,
                          .taxRate = 19,
                          .category = ExpenseCategory::subcontractor,
                          .reverseCharge = true}};
  // 1000 net settles the receipt although the line carries the rate 19: under reverse charge the
  // recipient owes that tax, and the supplier is not paid it.
  e3.payments = {paid("pay-10", march(28), "1000")};
  // Fuel paid from the till.
  Expense e4;
  e4.id = "0000lqd3x8p0k7m2tank";
  e4.date = march(14);
  e4.supplierName = "Tankstelle Nord";
  e4.documentNumber = "T-88";
  e4.lines = {ExpenseLine{.net = "50"_d, .taxRate = 19, .category = ExpenseCategory::fuel}};
  // 50 plus 19 % is 59.50. Till entry k-2 holds it as -59.50 and gets the id of this expense
  // further down.
  e4.payments = {paid("pay-11", march(14), "59.50", "Bar", "k-2")};
  f.expenses = {e1, e2, e3, e4};

  CashBook till("500"_d, march(1), {.id = "kasse"});
  // The numbers run from 1 to 10 in list order, but the dates do not: k-1 is of 29 March and k-2
  // of 14 March, so nothing that uses this till can count on entries sorted by date. k-7 takes in
  // the 300 that a bank transaction of the same day pays out.
  till.entries = {
      cash("k-1", 1, march(29), "3570", CashKind::sale, "Schlussrechnung SR-1001"),
      cash("k-2", 2, march(14), "-59.50", CashKind::purchase, "Tanken"),
      cash("k-3", 3, march(15), "119", CashKind::income, "Barverkauf Kleinmaterial", "19"),
      cash("k-4", 4, march(15), "-23.80", CashKind::expense, "Druckerpapier", "19"),
      cash("k-5", 5, march(16), "200", CashKind::privateIn, "Einlage"),
      cash("k-6", 6, march(16), "-100", CashKind::privateOut, "Entnahme"),
      cash("k-7", 7, march(23), "300", CashKind::transitIn, "Von der Bank"),
      cash("k-8", 8, march(30), "-1000", CashKind::transitOut, "Zur Bank"),
      cash("k-9", 9, march(18), "-119", CashKind::reversal, "Storno Nr. 3", "19"),
      cash("k-10", 10, march(19), "50", CashKind::income, "Pfanderstattung"),
  };
  // These links address entries by position: entries[1] is k-2. An entry inserted further up would
  // shift them to the wrong rows, so new ones go at the end.
  till.entries[1].expenseId = "0000lqd3x8p0k7m2tank";
  till.entries[0].docId = "d-4001";
  till.entries[3].category = ExpenseCategory::office;
  // k-9 (-119) cancels k-3 (119), and each names the other, so the pair can be followed from both
  // sides.
  till.entries[8].reversesId = "k-3";
  till.entries[2].reversedById = "k-9";
  till.entries[7].receiptNumber = "EB-0330";
  f.cashBooks = {till};

  // This pair and the accounts of the toner booking also stand in the table of skr04Of. A
  // different account here needs its pair there, or an expectation translated from SKR03 no longer
  // matches.
  const std::string rent = skr04 ? "6310" : "4210";
  // Money out is negative in the transaction and in its allocations alike, even where the payment
  // in the expense itself is positive (583.10 there, -583.10 here).
  f.bankTransactions = {
      bankTx("fints-tx-0000meier01", march(20), "1375.92", "Meier",
             {BankAllocation{
                 .kind = AllocationKind::document, .amount = "1375.92"_d, .docId = "d-1001"}}),
      bankTx("fints-tx-00baustoff1", march(18), "-583.10", "Baustoff Handel KG",
             {BankAllocation{.kind = AllocationKind::expense,
                             .amount = "-583.10"_d,
                             .expenseId = "0000lqd3x8p0k7m2v4ab"}}),
      bankTx("fints-tx-0000privat1", march(22), "-500", "Max Muster",
             {allocation(AllocationKind::privateUse, "-500")}),
      bankTx("fints-tx-0000privat2", march(22), "1000", "Max Muster",
             {allocation(AllocationKind::privateUse, "1000", "", "Einlage Gesellschafter")}),
      bankTx("fints-tx-0000transit", march(23), "-300", "Bargeld",
             {allocation(AllocationKind::transit, "-300", "", "Bargeld für Kasse")}),
      bankTx("fints-tx-000000fee01", march(29), "-12.50", "Sparkasse",
             {allocation(AllocationKind::fee, "-12.50")}),
      bankTx("fints-tx-000finanzam", march(10), "-1850", "Finanzamt Köln",
             {allocation(AllocationKind::taxOffice, "-1850")}),
      bankTx("fints-tx-000000split", march(26), "-150", "Hausverwaltung",
             {allocation(AllocationKind::account, "-100", rent, "Miete Lagerplatz"),
              allocation(AllocationKind::privateUse, "-50")}),
  };

  ManualBooking toner{.id = "0000lqd3x8p0mb01",
                      .date = Date{2024, 3, 21},
                      .account = skr04 ? "6815" : "4930",
                      .counter = skr04 ? "1800" : "1200",
                      .amount = "119"_d,
                      .text = "Druckerpatronen",
                      .document = "MB-1",
                      .taxRate = "19"_d};
  // The reversal is dated a day later, so a period that ends on 21 March holds the toner without
  // its reversal.
  f.manualBookings = {toner, toner.reversal(Date{2024, 3, 22}, "kim@example.de")};
  // Gives the reversal a fixed id different from the toner's, since eachRecord uses the id as key.
  f.manualBookings[1].id = "0000lqd3x8p0mb02";
  return f;
}

// The SKR04 number of an SKR03 account the month touches; personal accounts
// stay as they are.
inline std::string skr04Of(const std::string& skr03) {
  // Translate a number once only, because the two charts overlap: 1200 becomes 1800, but 1800 is
  // itself an SKR03 number in this table and would become 2100 on a second pass.
  static const std::map<std::string, std::string> kMap{
      {"8400", "4400"}, {"8300", "4300"}, {"8290", "4290"}, {"8337", "4337"}, {"1200", "1800"},
      {"1000", "1600"}, {"1360", "1460"}, {"1890", "2180"}, {"1800", "2100"}, {"1780", "3820"},
      {"8735", "4735"}, {"8731", "4731"}, {"8730", "4730"}, {"3735", "5735"}, {"3731", "5731"},
      {"3730", "5730"}, {"4970", "6855"}, {"1776", "3806"}, {"1771", "3801"}, {"1770", "3800"},
      {"1576", "1406"}, {"1571", "1401"}, {"3400", "5400"}, {"4930", "6815"}, {"3100", "5900"},
      {"4530", "6530"}, {"4210", "6310"}, {"2400", "6930"}, {"1577", "1407"}, {"1787", "3837"},
      {"0860", "2970"}, {"9000", "9000"}};
  // A number without a pair comes back unchanged, so 10001 stays 10001. A general account missing
  // from the table is passed through just as silently.
  auto it = kMap.find(skr03);
  return it == kMap.end() ? skr03 : it->second;
}

// The firm's bookings of a period as the repository gathers them: the
// generated ones, then the manual bookings of those days.
inline std::vector<DatevBooking> bookingsOf(const SmallFirm& f, const BookingPeriod& period) {
  // The books receive the whole document list; the period comes in only with the call to bookings
  // and in the loop at the end.
  Books books(f.company, f.documents);
  DatevExporter exporter(books, DatevAccounts::of(f.company.chartOfAccounts));
  std::vector<DatevBooking> out =
      exporter.bookings(f.documents, f.expenses, f.cashBooks, f.bankTransactions,
                        BookingContext::over(f.contacts, f.projects), period);
  AccountChart accounts = AccountChart::of(f.company, f.contacts);
  // Manual bookings do not pass through the exporter, so the period has to be tested here. For
  // March both the toner of the 21st and its reversal of the 22nd are added.
  for (const ManualBooking& m : f.manualBookings)
    if (period.contains(m.date)) out.push_back(m.toBooking(accounts));
  return out;
}

}  // namespace korvane::testing

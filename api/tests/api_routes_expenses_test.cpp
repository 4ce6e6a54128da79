/*
 * Drives the expense routes and the bank assignment route over HTTP and compares the German JSON
 * answers with the records in store_. A test usually prepares data by a route call or directly
 * through the store, makes the call it is about, then checks the answer and the stored expense,
 * payment or allocation. Where a call must be refused, the tests also check that the firm's data
 * is unchanged. Some tests call reopen() in between, so that later checks read what was really
 * written. Dates matter throughout: the period up to 31.12.2024 is locked, so ordinary test data
 * lies in 2025.
 */
#include <gtest/gtest.h>

#include "api/tests/api_fixture.h"
#include "core/src/base/base64.h"
#include "core/src/files/extras.h"

namespace korvane::testing {
namespace {

// Creates expenses through the route and finds the stored record by the id in the answer, because
// some values, such as the reverse charge flag, are checked on the record and not in the JSON
// form.
class ApiRoutesExpenses : public ApiFixture {
 protected:
  // Creating an expense answers 201, while the calls on an existing expense answer 200, so only
  // this helper has 201 as its default.
  Json post(const Json& body, int status = 201) {
    return callJson("POST", "/api/v1/ausgaben", body, status);
  }
  // An empty number counts as no number, so a test may call this repeatedly with the same supplier
  // without meeting the duplicate check. Tests that pass a number must vary it.
  Json newExpense(const Json& lines, const char* number = "") {
    return post(Json{{"lieferantName", "Müller GmbH"},
                     {"belegnummer", number},
                     {"datum", "2025-04-02"},
                     {"positionen", lines}});
  }
  // The result of find is dereferenced unchecked, so the form must come from a successful
  // creation. It returns a reference into the store; copy the record before changing it, as the
  // tests below do.
  const Expense& stored(const Json& form) {
    return *store_->expenses.find(form["id"].get<std::string>());
  }
};

// Each case sends one line and checks what is stored for it. A gross amount is turned into net and
// rounded to cents: 119 at 19 % gives 119 / 1.19 = 100, and 100 at 7 % gives 93.457..., stored as
// 93.46. A net amount is kept as sent, so 10.555 keeps its three decimals.
TEST_F(ApiRoutesExpenses, LinesFromNetGrossRateAndAccount) {
  // The rate may come as a number or as text, and without one 19 applies. With "13b" the supplier
  // charges no VAT: a gross of 50 is also the net of 50, while rate 19 is stored together with the
  // reverse charge flag. An explicit 0 must stay 0 and not fall back to 19.
  struct Case {
    Json line;
    std::string net;
    std::string rate;
    bool reverse;
    ExpenseCategory category;
  } cases[] = {
      {Json{{"brutto", "119"}, {"steuer", 19}}, "100", "19", false, ExpenseCategory::other},
      {Json{{"brutto", "100"}, {"steuer", "7"}}, "93.46", "7", false, ExpenseCategory::other},
      {Json{{"brutto", "50"}, {"steuer", "13b"}}, "50", "19", true, ExpenseCategory::other},
      {Json{{"netto", "10.555"}}, "10.555", "19", false, ExpenseCategory::other},
      // The first member with that account, not fuel.
      {Json{{"netto", 1}, {"konto", "6530"}}, "1", "19", false, ExpenseCategory::vehicle},
      // The earlier member that matches by account wins over the named one.
      {Json{{"netto", 1}, {"kategorie", "travel"}, {"konto", "5400"}}, "1", "19", false,
       ExpenseCategory::material},
      {Json{{"netto", 1}, {"kategorie", "rent"}, {"steuer", 0}}, "1", "0", false,
       ExpenseCategory::rent},
  };
  // All cases share one supplier and one date. They do not collide because newExpense sends no
  // number here.
  for (const Case& c : cases) {
    const Json form = newExpense(Json::array({c.line}));
    const ExpenseLine& line = stored(form).lines.at(0);
    // The amounts are compared as text, so the scale counts too: "100" must not come back as
    // "100.00". The sent line is printed on failure to show which case broke.
    EXPECT_EQ(line.net.toString(), c.net) << c.line.dump();
    EXPECT_EQ(line.taxRate.toString(), c.rate) << c.line.dump();
    EXPECT_EQ(line.reverseCharge, c.reverse) << c.line.dump();
    EXPECT_EQ(line.category, c.category) << c.line.dump();
    // The account is stored only when the caller sent one. Otherwise the field stays unset, even
    // though a category has been chosen.
    EXPECT_EQ(line.account04, c.line.contains("konto") ? std::optional<std::string>(c.line["konto"])
                                                       : std::nullopt);
  }
}

// Follows one expense with contact, due date, note and receipt from the request through the answer
// to the stored file, then uses it as the original for the duplicate check.
TEST_F(ApiRoutesExpenses, NewExpenseWithSupplierAndReceipt) {
  const std::string pdf = "%PDF-1.4 receipt";
  // Several values change on the way in: the contact id becomes the contact's name, the number
  // 4711 becomes text, and the time is dropped from the date. The net of 100 has no rate, so it
  // takes 19 % and gives 119 gross.
  Json form = post(Json{{"lieferant", "kontakt-1"},
                        {"belegnummer", 4711},
                        {"datum", "2025-04-02T10:00:00"},
                        {"faellig", "2025-04-16"},
                        {"notiz", "Fliesen"},
                        {"bauleistung", true},
                        {"positionen", {{{"netto", "100"}, {"text", "Kleber"}}}},
                        {"datei", {{"base64", base64Encode(pdf)}, {"name", "../r:1.pdf"}}}});
  std::vector<std::string> keys;
  // The keys are compared as an ordered list, so a missing, additional, renamed or moved field
  // fails. Json therefore has to keep the order of insertion.
  for (const auto& [k, v] : form.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "lieferant", "kontakt", "belegnummer", "datum", "netto",
                                      "brutto", "offen", "datei", "faellig", "notiz", "konten"}));
  EXPECT_EQ(form["lieferant"], "Bauherr Schmidt");
  EXPECT_EQ(form["kontakt"], "kontakt-1");
  EXPECT_EQ(form["belegnummer"], "4711");
  EXPECT_EQ(form["datum"], "2025-04-02");
  EXPECT_EQ(form["faellig"], "2025-04-16");
  EXPECT_EQ(form["brutto"], "119");
  // The sent name "../r:1.pdf" loses its leading dots, the slash and the colon, which become
  // underscores, while the ending stays. The same cleaned name must appear in the store and in the
  // checksum list.
  EXPECT_EQ(form["datei"], "__r_1.pdf");
  // The line named neither an account nor a category, so this account is derived and not echoed
  // from the request.
  EXPECT_EQ(form["konten"], Json::array({"6300"}));
  const std::string id = form["id"];
  // The form has no field for "bauleistung", so the flag can only be checked on the record.
  EXPECT_EQ(stored(form).constructionService, true);
  // After this, the record and the file are read back from what was saved, not from the objects
  // the request left in memory.
  reopen();
  const auto file = store_->expenseFile(id);
  // An ASSERT, because the next lines dereference the result.
  ASSERT_TRUE(file);
  EXPECT_EQ(file->first, "__r_1.pdf");
  EXPECT_EQ(file->second, pdf);

  Json sums = callJson("GET", "/api/v1/ausgaben/pruefsummen", nullptr, 200);
  ASSERT_EQ(sums.size(), 1u);
  // The supplier appears by name here, although the request gave only the contact id. The hash is
  // taken over the decoded bytes, not over the base64 text.
  EXPECT_EQ(sums[0].dump(), (Json{{"id", id},
                                  {"datei", "__r_1.pdf"},
                                  {"sha256", fileSha256Hex(pdf)},
                                  {"lieferant", "Bauherr Schmidt"},
                                  {"belegnummer", "4711"}})
                                .dump());
  // The same number for the same supplier is refused, also in other case
  // of the name; without a number no test is made.
  EXPECT_FIRM_UNCHANGED(*this, {
    Json dup = post(Json{{"lieferantName", "BAUHERR schmidt"},
                         {"belegnummer", "4711"},
                         {"positionen", {{{"netto", 1}}}}},
                    409);
    EXPECT_EQ(dup["fehler"], "Beleg ist schon erfasst");
    EXPECT_EQ(dup["id"], id);
  });
  // Both calls expect 201 although supplier, date and line are the same, since neither has a
  // number.
  newExpense(Json::array({{{"netto", 1}}}));
  newExpense(Json::array({{{"netto", 1}}}));
}

// The list is built from files that exist, not from file names on the expenses. One expense gets a
// real file, the other only a name, and just the first may appear.
TEST_F(ApiRoutesExpenses, ChecksumsFollowTheStoredFiles) {
  // Both expenses have the same supplier, so they need different numbers; otherwise the second
  // would be refused with 409.
  Json a = newExpense(Json::array({{{"netto", 1}}}), "A");
  Json b = newExpense(Json::array({{{"netto", 1}}}), "B");
  callJson("POST", "/api/v1/ausgaben/" + a["id"].get<std::string>() + "/datei",
           Json{{"base64", base64Encode(std::string("eins"))}}, 200);
  // A file name without a stored file leaves the expense out.
  Expense named = stored(b);
  // Set on a copy and saved through the store, because the receipt route would store a file along
  // with the name.
  named.fileName = "weg.pdf";
  store_->saveExpense(named);
  Json sums = callJson("GET", "/api/v1/ausgaben/pruefsummen", nullptr, 200);
  ASSERT_EQ(sums.size(), 1u);
  // The request carried no name, so the route gave the file this one.
  EXPECT_EQ(sums[0]["datei"], "Beleg.pdf");
  EXPECT_EQ(sums[0]["sha256"], fileSha256Hex(std::string("eins")));
  // A replaced file gives its new checksum at once.
  store_->saveExpenseFile(a["id"], "neu.pdf", "zwei");
  // The replacement above went through the store, as the route refuses a second receipt. A
  // checksum remembered from the first call would show up here as the hash of "eins".
  sums = callJson("GET", "/api/v1/ausgaben/pruefsummen", nullptr, 200);
  EXPECT_EQ(sums[0]["datei"], "neu.pdf");
  EXPECT_EQ(sums[0]["sha256"], fileSha256Hex(std::string("zwei")));
}

// Works on one expense step by step, and each step builds on the one before: receipt, full
// payment, then another line that opens the expense again.
TEST_F(ApiRoutesExpenses, ReceiptPaymentAndLinesLater) {
  Json form = newExpense(Json::array({{{"brutto", "119"}}}), "R-1");
  const std::string id = form["id"];
  Expense marked = stored(form);
  // The note carries the mark of a bank rule that booked the rent without a receipt. The user's
  // own word stands before the mark.
  marked.note = "Miete Aus Bankregel „Miete“, Beleg fehlt";
  store_->saveExpense(marked);
  Json withFile =
      callJson("POST", "/api/v1/ausgaben/" + id + "/datei",
               Json{{"base64", base64Encode(std::string("x"))}, {"name", "m.pdf"}}, 200);
  // With the receipt there, the mark about the missing one is cut off and "Miete" remains.
  EXPECT_EQ(withFile["notiz"], "Miete");
  EXPECT_EQ(withFile["datei"], "m.pdf");

  // Without "betrag" the whole open amount is paid, here 119, and the method falls back to a bank
  // transfer.
  Json paid = callJson("POST", "/api/v1/ausgaben/" + id + "/zahlung",
                       Json{{"datum", "2025-04-05"}, {"notiz", "bar"}}, 200);
  EXPECT_EQ(paid["offen"], "0");
  const Payment& p = stored(form).payments.at(0);
  EXPECT_EQ(p.amount.toString(), "119");
  EXPECT_EQ(p.method, "Überweisung");
  EXPECT_EQ(p.note, "bar");

  Json more = callJson(
      "POST", "/api/v1/ausgaben/" + id + "/positionen",
      Json{{"positionen", {{{"netto", "50"}, {"steuer", "13b"}}}}, {"notiz", "  Nachtrag "}}, 200);
  // The 13b line goes to another account than the first line, so there are two.
  EXPECT_EQ(more["konten"].size(), 2u);
  // The first line is paid and the new one adds its net only, since 13b brings no VAT to pay to
  // the supplier: 0 + 50 = 50.
  EXPECT_EQ(more["offen"], "50");
  // The new note is trimmed and put on a line of its own below the old one, which must not be
  // overwritten.
  EXPECT_EQ(more["notiz"], "Miete\nNachtrag");
}

// A negative net makes the expense a credit note with -50 open, and the payment rule is mirrored.
// 20 has the wrong sign and -60 goes beyond the open amount, while -20 is accepted and leaves -30.
TEST_F(ApiRoutesExpenses, CreditNotePaymentsAreNegative) {
  Json credit = newExpense(Json::array({{{"netto", "-50"}, {"steuer", 0}}}));
  const std::string target = "/api/v1/ausgaben/" + credit["id"].get<std::string>() + "/zahlung";
  const std::string refused =
      "Gutschrift: betrag muss negativ und betragsmäßig höchstens der offene Betrag (-50) sein";
  expectRefusals(*this, {{target, Json{{"betrag", 20}}, 400, refused},
                         {target, Json{{"betrag", "-60"}}, 400, refused}});
  EXPECT_EQ(callJson("POST", target, Json{{"betrag", "-20"}}, 200)["offen"], "-30");
}

// The status tells the kinds of refusal apart: 400 for a faulty body, 404 for an unknown expense
// in the path, 409 where the request conflicts with the stored state, such as a locked period or
// an existing receipt.
TEST_F(ApiRoutesExpenses, RefusalsStoreNothing) {
  Json form = newExpense(Json::array({{{"brutto", "119"}}}), "R-9");
  const std::string id = form["id"];
  const std::string one = "/api/v1/ausgaben/" + id;
  // A valid line that is reused below, so that a case fails for the field it is about and not for
  // its lines.
  Json line = Json::array({{{"netto", 1}}});
  // The bounds are tested from just outside: a rate of 101 against the limit of 100, a payment of
  // 120 against 119 open. A rate of -100 would make the divisor 1 + rate/100 zero when net is
  // worked out from gross, so it has to be refused before that step.
  expectRefusals(
      *this,
      {
          {"/api/v1/ausgaben", Json{{"lieferant", "nix"}, {"positionen", line}}, 400,
           "Lieferant nix nicht gefunden"},
          {"/api/v1/ausgaben", Json{{"positionen", line}}, 400,
           "lieferant oder lieferantName angeben"},
          {"/api/v1/ausgaben", Json{{"lieferantName", "A"}, {"positionen", Json::array()}}, 400,
           "positionen fehlen"},
          {"/api/v1/ausgaben", Json{{"lieferantName", "A"}, {"positionen", {{{"steuer", 7}}}}}, 400,
           "netto oder brutto je Position angeben"},
          {"/api/v1/ausgaben",
           Json{{"lieferantName", "A"}, {"positionen", {{{"brutto", 1}, {"steuer", "-100"}}}}}, 400,
           "steuer ungültig: -100 (0 bis 100 oder 13b)"},
          {"/api/v1/ausgaben",
           Json{{"lieferantName", "A"}, {"positionen", {{{"brutto", 1}, {"steuer", "101"}}}}}, 400,
           "steuer ungültig: 101 (0 bis 100 oder 13b)"},
          {"/api/v1/ausgaben",
           Json{{"lieferantName", "A"}, {"positionen", line}, {"datei", {{"name", "a.pdf"}}}}, 400,
           "datei.base64 fehlt"},
          {"/api/v1/ausgaben",
           Json{{"lieferantName", "A"}, {"positionen", line}, {"datei", {{"base64", "@@@"}}}}, 400,
           "Ungültiges Base64"},
          {"/api/v1/ausgaben",
           Json{{"lieferantName", "A"}, {"positionen", line}, {"datum", "2024-06-01"}}, 409,
           "Der Zeitraum bis 31.12.2024 ist festgeschrieben (GoBD). Eine Ausgabe mit Datum "
           "01.06.2024 ist nicht mehr möglich."},
          {"/api/v1/ausgaben/nix/zahlung", Json::object(), 404, "Ausgabe nicht gefunden"},
          {one + "/zahlung", Json{{"betrag", 120}}, 400,
           "betrag muss größer 0 und höchstens der offene Betrag (119) sein"},
          {one + "/zahlung", Json{{"betrag", "1"}, {"datum", "2024-12-30"}}, 409,
           "Der Zeitraum bis 31.12.2024 ist festgeschrieben (GoBD). Eine Zahlung mit Datum "
           "30.12.2024 ist nicht mehr möglich."},
          {one + "/datei", Json{{"name", "a.pdf"}}, 400, "base64 fehlt"},
          {one + "/positionen", Json{{"notiz", "x"}}, 400, "positionen fehlen"},
      });
  // Wrong JSON types are unexpected failures.
  EXPECT_FIRM_UNCHANGED(*this, {
    post(Json{{"lieferantName", "A"}, {"positionen", {"netto"}}}, 400);
    post(Json{{"lieferantName", "A"}, {"positionen", line}, {"bauleistung", "ja"}}, 400);
  });
  // This first receipt is accepted and gets the default name. Only then can the same call below be
  // refused, with that name and the id in the answer.
  callJson("POST", one + "/datei", Json{{"base64", "eA=="}}, 200);
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = callJson("POST", one + "/datei", Json{{"base64", "eA=="}}, 409);
    EXPECT_EQ(r["fehler"], "Ausgabe hat schon einen Beleg (Beleg.pdf)");
    EXPECT_EQ(r["id"], id);
  });
  // Paid in full: no payment is left to make.
  callJson("POST", one + "/zahlung", Json::object(), 200);
  // With 0 open no amount can be above 0 and at most 0, so even a call without "betrag" is
  // refused.
  expectRefusals(*this, {{one + "/zahlung", Json::object(), 400,
                          "betrag muss größer 0 und höchstens der offene Betrag (0) sein"}});

  // The role changes last, because the steps above need an account that may write.
  signInAs(Role::taxAdvisor);
  EXPECT_FIRM_UNCHANGED(*this, {
    for (const std::string& target :
         {std::string("/api/v1/ausgaben"), one + "/zahlung", one + "/positionen", one + "/datei"}) {
      // One body serves all four routes although it suits only the first. Duplicates and locked
      // periods answer 409 as well, so the start of the text is what proves that the role was the
      // reason.
      Json r = callJson("POST", target, Json{{"lieferantName", "A"}, {"positionen", line}}, 409);
      EXPECT_TRUE(r["fehler"].get<std::string>().starts_with("Keine Berechtigung: ")) << target;
    }
  });
  // Reading the checksums needs the finance right, and this refusal is a 403, unlike the 409 for
  // the writes above.
  signInAs(Role::staff);
  EXPECT_EQ(callJson("GET", "/api/v1/ausgaben/pruefsummen", nullptr, 403)["fehler"],
            "Keine Berechtigung für Finanzen.");
}

// ---- assigning one bank transaction ----

class ApiRoutesBankAssign : public ApiFixture {
 protected:
  // Gives each test an expense with 500 open and a finalised invoice with 1000 open. The base
  // class runs first because the records go into its store_. With these amounts the 3 % discount
  // limit comes out even: 15 and 30.
  void SetUp() override {
    ApiFixture::SetUp();
    Expense e;
    e.id = "ausgabe-1";
    e.date = LocalDateTime(Date{2025, 4, 2});
    e.supplierName = "Müller GmbH";
    ExpenseLine line;
    line.net = Decimal::parse("500");
    // The rate is set to 0 so that gross equals net and exactly 500 is open.
    line.taxRate = 0;
    e.lines.push_back(line);
    store_->saveExpense(e);
    // The test firm's invoice gets 1000 open.
    SalesDoc invoice;
    invoice.id = "doc-1000";
    invoice.type = DocType::invoice;
    invoice.date = LocalDateTime(Date{2025, 3, 10});
    invoice.buyerName = "Bauherr Schmidt";
    invoice.buyerStreet = "Hauptstr. 1";
    invoice.buyerPostcode = "10115";
    invoice.buyerCity = "Berlin";
    DocLine l;
    l.name = "Pauschale";
    l.quantity = 1;
    l.price = Decimal::parse("1000");
    // No VAT is added under this key, so the open amount equals the price of 1000.
    l.taxKey = TaxKey::exempt4;
    invoice.lines.push_back(l);
    store_->saveDoc(invoice, "angelegt");
    // Finalising works on the stored document, so the invoice is saved first and fetched again by
    // its id.
    store_->finalizeDoc(*store_->doc(std::string("doc-1000")));
  }
  // Puts the transaction straight into the store. The sign gives the direction: a positive amount
  // has come in and can settle the invoice, a negative one has gone out and can settle the
  // expense.
  void transaction(const char* id, const char* amount) {
    BankTransaction t;
    t.id = id;
    t.date = LocalDateTime(Date{2025, 4, 3});
    t.amount = Decimal::parse(amount);
    store_->saveBank(t);
  }
  Json assign(const char* id, const Json& body, int status = 200) {
    return callJson("POST", std::string("/api/v1/bank/") + id + "/zuordnen", body, status);
  }
  // Looks the invoice up anew on each call, so the result includes payments that were assigned
  // since the last one.
  Decimal docOpen() { return store_->books().openOf(*store_->doc(std::string("doc-1000"))); }
};

// The discount may be at most 3 % of the open amount. For 1000 that is 30: paying 969 leaves 31
// and is refused, paying 970 leaves exactly 30 and settles the invoice.
TEST_F(ApiRoutesBankAssign, DiscountOnInvoiceAndExpense) {
  transaction("in-969", "969");
  expectRefusals(
      *this, {{"/api/v1/bank/in-969/zuordnen", Json{{"beleg", "doc-1000"}, {"skonto", true}}, 400,
               "Skonto nur bei einer Zahlung bis 3 % unter dem offenen Betrag (1000), "
               "gezahlt 969"}});
  transaction("in-970", "970");
  Json r = assign("in-970", Json{{"beleg", "doc-1000"}, {"skonto", true}});
  EXPECT_TRUE(r["zugeordnet"].get<bool>());
  EXPECT_EQ(r["offen"], "0");
  EXPECT_EQ(docOpen().toString(), "0");
  const SalesDoc& d = *store_->doc(std::string("doc-1000"));
  // The discount is a payment of its own beside the 970 from the bank. It carries the same
  // transaction id, which keeps the two together.
  ASSERT_EQ(d.payments.size(), 2u);
  EXPECT_EQ(d.payments[1].method, "Skonto");
  EXPECT_EQ(d.payments[1].amount.toString(), "30");
  EXPECT_EQ(d.payments[1].bankTxId, "in-970");

  transaction("out-485", "-485");
  // The same limit on the expense side: 500 - 485 = 15. "sachverhalt" is sent as well, but the
  // named expense takes precedence.
  assign("out-485", Json{{"ausgabe", "ausgabe-1"}, {"skonto", true}, {"sachverhalt", "privat"}});
  const Expense& e = *store_->expenses.find("ausgabe-1");
  ASSERT_EQ(e.payments.size(), 2u);
  EXPECT_EQ(e.payments[0].amount.toString(), "485");
  EXPECT_EQ(e.payments[1].amount.toString(), "15");
  EXPECT_EQ(e.payments[1].note, "Skonto zu Bankumsatz");
  // The allocation keeps the sign of the transaction and covers only the money that moved, while
  // the payments on the expense are positive and include the discount.
  EXPECT_EQ(store_->bankTx.find("out-485")->allocations.at(0).amount.toString(), "-485");
  reopen();  // both payments were written with the allocation
  EXPECT_EQ(store_->expenses.find("ausgabe-1")->open().toString(), "0");
}

// Covers assignments without a discount: a transaction split over two calls, a plain part payment
// of the invoice, and movements that belong to no document.
TEST_F(ApiRoutesBankAssign, PartsPlainMatchesAndMovements) {
  transaction("out-40", "-40");
  expectRefusals(
      *this, {{"/api/v1/bank/out-40/zuordnen", Json{{"ausgabe", "ausgabe-1"}, {"betrag", 50}}, 400,
               "betrag muss größer 0 sein und darf weder den offenen Umsatz (40) noch "
               "die Ausgabe (500) übersteigen"}});
  // "betrag" is given without a sign even for outgoing money, but the open rest keeps the sign of
  // the transaction: -40 less 15 leaves -25.
  Json part = assign("out-40", Json{{"ausgabe", "ausgabe-1"}, {"betrag", "15"}});
  EXPECT_EQ(part["offen"], "-25");
  EXPECT_FALSE(part["zugeordnet"].get<bool>());
  // The rest to the expense, limited to what it still owes.
  EXPECT_EQ(assign("out-40", Json{{"ausgabe", "ausgabe-1"}})["offen"], "0");
  // Both parts have arrived: 500 - 15 - 25 = 460.
  EXPECT_EQ(store_->expenses.find("ausgabe-1")->open().toString(), "460");

  transaction("in-200", "200");
  // "skonto" as a text is not set: a plain match.
  EXPECT_EQ(assign("in-200", Json{{"beleg", "doc-1000"}, {"skonto", "true"}})["offen"], "0");
  // Only the 200 were booked: 1000 - 200 = 800. As a discount this would have been refused, being
  // far more than 3 % short.
  EXPECT_EQ(docOpen().toString(), "800");

  // Upper or lower case and the spelling with ü or ue make no difference to the word.
  for (const char* word : {"Gebühren", "GEBUEHREN"}) {
    const std::string id = std::string("fee-") + word;
    transaction(id.c_str(), "-5");
    assign(id.c_str(), Json{{"sachverhalt", word}, {"notiz", "Kontoführung"}});
    const BankAllocation& a = store_->bankTx.find(id)->allocations.at(0);
    EXPECT_EQ(a.kind, AllocationKind::fee);
    EXPECT_EQ(a.amount.toString(), "-5");
    EXPECT_EQ(a.note, "Kontoführung");
  }
  transaction("acc", "-7");
  expectRefusals(
      *this, {{"/api/v1/bank/acc/zuordnen", Json{{"sachverhalt", "konto"}, {"konto", "123"}}, 400,
               "konto (Sachkonto, 4 bis 8 Ziffern) angeben"}});
  // The account number is trimmed before it is checked and stored. The "123" above fails because
  // it has fewer than four digits.
  assign("acc", Json{{"sachverhalt", "konto"}, {"konto", " 1800 "}});
  EXPECT_EQ(store_->bankTx.find("acc")->allocations.at(0).account, "1800");
  // The call before used up the whole -7, so nothing is left to assign, whatever the target.
  expectRefusals(*this, {{"/api/v1/bank/acc/zuordnen", Json{{"sachverhalt", "privat"}}, 409,
                          "Umsatz ist schon vollständig zugeordnet."}});
}

TEST_F(ApiRoutesBankAssign, RefusalsStoreNothing) {
  transaction("t", "-10");
  const std::string target = "/api/v1/bank/t/zuordnen";
  // An unknown transaction in the path gives 404, but an unknown expense or document in the body
  // gives 400. A null "ausgabe" counts as not given, and the unknown word is quoted in lower case,
  // as it was compared.
  expectRefusals(
      *this,
      {
          {"/api/v1/bank/nix/zuordnen", Json{{"sachverhalt", "privat"}}, 404,
           "Umsatz nicht gefunden"},
          {target, Json{{"ausgabe", nullptr}, {"notiz", "x"}}, 400,
           "ausgabe (ID), beleg (ID/Nummer) oder sachverhalt angeben"},
          {target, Json{{"ausgabe", "nix"}}, 400, "Ausgabe nicht gefunden"},
          {target, Json{{"beleg", "nix"}}, 400, "Beleg nicht gefunden"},
          {target, Json{{"sachverhalt", "Lotto"}}, 400,
           "sachverhalt unbekannt: lotto (finanzamt, privat, geldtransit, gebuehren, konto)"},
          {target, Json::array(), 400, "JSON-Objekt erwartet"},
      });
  BankTransaction old;
  old.id = "alt";
  old.date = LocalDateTime(Date{2025, 1, 2});
  old.amount = -3;
  store_->saveBank(old);
  // Closes January over the date of the transaction just saved, so the refusal below concerns the
  // assignment. The other transaction, from April, stays outside the lock.
  store_->lockUntil(LocalDateTime(Date{2025, 1, 31}));
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = assign("alt", Json{{"sachverhalt", "privat"}}, 409);
    EXPECT_TRUE(r["fehler"].get<std::string>().starts_with("Der Zeitraum bis 31.01.2025")) << r;
  });
  // Transaction "t" is open and lies in an unlocked period, so the role is the only reason left
  // for a refusal.
  signInAs(Role::taxAdvisor);
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = assign("t", Json{{"sachverhalt", "privat"}}, 409);
    EXPECT_TRUE(r["fehler"].get<std::string>().starts_with("Keine Berechtigung: ")) << r;
  });
}

}  // namespace
}  // namespace korvane::testing

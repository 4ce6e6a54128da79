/*
 * Tests how open expenses become bank transfers: the route that proposes them and the route that
 * answers a payment file as XML or CSV. Proposals come from the stored expenses, and a file
 * request may also mark its expenses as prepared, which takes them out of the next proposals. The
 * tests therefore check the answer first and then the mark in the store. Refused requests must
 * leave no mark behind, even if a part of them was valid. The last test validates the XML against
 * schemas with an external tool.
 */
#include <gtest/gtest.h>

#include "api/tests/api_fixture.h"
#include "core/tests/support/run_tool.h"

namespace korvane::testing {
namespace {

constexpr const char* kOwnIban = "DE89370400440532013000";
constexpr const char* kSupplierIban = "DE02120300000000202051";

class ApiRoutesPayments : public ApiFixture {
 protected:
  // Sets up the firm's own account, which a payment file needs, and two expenses with the same
  // supplier and IBAN. Each has a net of 100 and no explicit rate, so the default of 19 % leaves
  // 119 open.
  void SetUp() override {
    ApiFixture::SetUp();
    BankAccount own;
    own.iban = kOwnIban;
    own.bic = "COBADEFFXXX";
    // The company record is changed in place and only saveCompany() writes it, so the two calls
    // belong together.
    store_->company().bankAccounts.push_back(own);
    store_->saveCompany();
    for (const char* id : {"ausgabe-1", "ausgabe-2"}) {
      Expense e;
      e.id = id;
      e.date = LocalDateTime(Date{2025, 4, 2});
      e.supplierName = "Müller GmbH";
      // The number is built from the id, so that the two expenses of one supplier do not share a
      // number.
      e.documentNumber = std::string("R-") + id;
      e.iban = kSupplierIban;
      ExpenseLine line;
      line.net = Decimal::parse("100");
      e.lines.push_back(line);
      store_->saveExpense(e);
    }
  }
  // The list of expenses may be empty: a transfer need not belong to an expense.
  static Json transfer(const std::string& amount, std::vector<std::string> expenses) {
    return Json{{"ausgaben", expenses},
                {"betrag", amount},
                {"empfaenger", "Müller GmbH"},
                {"iban", kSupplierIban},
                {"zweck", "Rechnung"}};
  }
  // Joins the ids of all proposals into one list in the order of the answer. A proposal may cover
  // several expenses, so the length counts expenses, not transfers.
  std::vector<std::string> proposedIds(const std::string& target) {
    std::vector<std::string> ids;
    for (const Json& t : callJson("GET", target, nullptr, 200))
      for (const Json& id : t["ausgaben"]) ids.push_back(id);
    return ids;
  }
};

// None of these requests sets "vormerken", so the same expenses can be used for one format after
// another.
TEST_F(ApiRoutesPayments, ProposalsAndFilesInEveryFormat) {
  Json proposals = callJson("GET", "/api/v1/zahlungen/vorschlaege", nullptr, 200);
  ASSERT_EQ(proposals.size(), 2u);  // one transfer per open expense
  EXPECT_EQ(proposals[0]["iban"], kSupplierIban);
  EXPECT_EQ(proposals[0]["betrag"], "119");
  EXPECT_EQ(proposals[0]["ausgaben"], Json::array({"ausgabe-1"}));
  EXPECT_EQ(proposals[0]["fehler"], Json::array());

  // The own account is found although the IBAN comes in lower case with spaces. The transfer pays
  // 12.5 of the 119 open, so a part payment is allowed, and the sum is written with two decimals.
  Json xml = callJson("POST", "/api/v1/zahlungen/datei",
                      Json{{"konto", " de89 3704 0044 0532 0130 00 "},
                           {"format", "xml03"},
                           {"ausfuehrung", "2025-05-02"},
                           {"ueberweisungen", {transfer("12.5", {"ausgabe-1"})}}},
                      200);
  EXPECT_EQ(xml["anzahl"], 1);
  EXPECT_EQ(xml["summe"], "12.50");
  EXPECT_EQ(xml["format"], "xml03");
  const std::string x = xml["datei"];
  EXPECT_NE(x.find("pain.001.001.03"), std::string::npos);
  EXPECT_NE(x.find("<ReqdExctnDt>2025-05-02</ReqdExctnDt>"), std::string::npos);
  // Without "sammelbuchung" the bank is asked to book the transfers one by one; the next request
  // sets it and expects true.
  EXPECT_NE(x.find("<BtchBookg>false</BtchBookg>"), std::string::npos);

  // Any other format text is version 09 and is echoed as given.
  Json v09 = callJson("POST", "/api/v1/zahlungen/datei",
                      Json{{"format", "xml"},
                           {"sammelbuchung", true},
                           {"ueberweisungen",
                            {Json{{"ausgaben", {"ausgabe-1", "ausgabe-2"}},
                                  {"anteile", {{"ausgabe-1", "119"}, {"ausgabe-2", 119}}},
                                  {"betrag", "238"},
                                  {"empfaenger", "Müller GmbH"},
                                  {"iban", kSupplierIban}}}}},
                      200);
  // One transfer pays two expenses here, so it needs a share for each, as text or as a number, and
  // the shares add up to the amount: 119 + 119 = 238.
  EXPECT_EQ(v09["format"], "xml");
  EXPECT_NE(v09["datei"].get<std::string>().find("pain.001.001.09"), std::string::npos);
  EXPECT_NE(v09["datei"].get<std::string>().find("<BtchBookg>true</BtchBookg>"), std::string::npos);

  // A CSV file can be made for a transfer without any expense.
  Json csv = callJson("POST", "/api/v1/zahlungen/datei",
                      Json{{"format", "csv"}, {"ueberweisungen", {transfer("5", {})}}}, 200);
  EXPECT_EQ(csv["format"], "csv");
  EXPECT_TRUE(csv["datei"].get<std::string>().starts_with("beneficiary_name,iban,amount"));

  // Nothing was marked: the same expenses are proposed again.
  EXPECT_EQ(proposedIds("/api/v1/zahlungen/vorschlaege").size(), 2u);
}

// The mark is kept on the expense itself. It hides the expense from the normal proposals, and
// "alle" brings it back.
TEST_F(ApiRoutesPayments, MarkedTransfersAreProposedOnlyWithAlle) {
  callJson("POST", "/api/v1/zahlungen/datei",
           Json{{"vormerken", true}, {"ueberweisungen", {transfer("119", {"ausgabe-1"})}}}, 200);
  // The mark has to be saved, not just held in memory. The pointer below is taken only after this,
  // from the reloaded store.
  reopen();
  const Expense* e = store_->expenses.find("ausgabe-1");
  ASSERT_TRUE(e->transferPreparedAt);
  // The transfer names a single expense, so its whole amount becomes the share without "anteile"
  // being given.
  EXPECT_EQ(e->transferPart, Decimal::parse("119"));
  EXPECT_EQ(proposedIds("/api/v1/zahlungen/vorschlaege"), std::vector<std::string>{"ausgabe-2"});
  // The parameter works by its presence; it has no value here.
  EXPECT_EQ(proposedIds("/api/v1/zahlungen/vorschlaege?alle").size(), 2u);
  // "vormerken" must be JSON true.
  callJson("POST", "/api/v1/zahlungen/datei",
           Json{{"vormerken", "true"}, {"ueberweisungen", {transfer("119", {"ausgabe-2"})}}}, 200);
  EXPECT_FALSE(store_->expenses.find("ausgabe-2")->transferPreparedAt);
}

// A request is checked as a whole before anything is marked. In the case with a good and a bad
// transfer, marking while checking would leave ausgabe-1 flagged.
TEST_F(ApiRoutesPayments, RefusedFilesFlagNothing) {
  // The texts are compared in full. In the case with the bad second transfer, the message collects
  // all three faults, each with the position of the transfer in the list, instead of stopping at
  // the first.
  struct Refused {
    Json body;
    int status;
    std::string text;
  } cases[] = {
      {Json{{"vormerken", true}, {"ueberweisungen", Json::array()}}, 400,
       "Keine Überweisung ausgewählt"},
      {Json{{"konto", "DE02120300000000202051"}, {"ueberweisungen", {transfer("1", {})}}}, 400,
       "Eigenes Konto nicht gefunden (konto = IBAN aus den Firmendaten)."},
      {Json{{"vormerken", true}, {"ueberweisungen", {transfer("1", {"ausgabe-1", "nix"})}}}, 400,
       "Ausgabe nix nicht gefunden"},
      {Json{{"vormerken", true}, {"ueberweisungen", {transfer("100", {"ausgabe-1", "ausgabe-2"})}}},
       400, "Bei mehreren Ausgaben anteile {Ausgabe-ID: Betrag} angeben, Summe = betrag"},
      // One good transfer before a bad one: still nothing flagged.
      {Json{{"vormerken", true},
            {"ueberweisungen",
             {transfer("119", {"ausgabe-1"}),
              Json{{"ausgaben", {"ausgabe-2"}}, {"betrag", "-5"}, {"iban", "DE00"}}}}},
       400,
       "2. (ohne Namen): Empfänger fehlt; 2. (ohne Namen): IBAN ungültig; "
       "2. (ohne Namen): Betrag muss größer 0 sein"},
      {Json{{"ueberweisungen", {Json{{"betrag", "1.234,5"}}}}}, 400,
       "Zahl nicht lesbar: „1.234,5“ (erwartet z. B. 1234.56)"},
      {Json{{"ueberweisungen", "ausgabe-1"}}, 400, "ueberweisungen muss eine Liste sein"},
      {Json{{"ueberweisungen", {"ausgabe-1"}}}, 400, "Überweisung muss ein JSON-Objekt sein"},
  };
  // Most bodies ask for marking, so an expense flagged too early would show up as a change in the
  // firm's data.
  for (const auto& c : cases) {
    EXPECT_FIRM_UNCHANGED(*this, {
      Json r = callJson("POST", "/api/v1/zahlungen/datei", c.body, c.status);
      EXPECT_EQ(r["fehler"], c.text) << c.body.dump();
    });
  }
  // Comes after the cases, which need the own account. The empty body lacks the transfers too, but
  // the missing account is reported first.
  store_->company().bankAccounts.clear();
  store_->saveCompany();
  EXPECT_EQ(callJson("POST", "/api/v1/zahlungen/datei", Json::object(), 400)["fehler"],
            "Eigenes Konto nicht gefunden (konto = IBAN aus den Firmendaten).");
}

// Reading proposals and making a file need different rights: the tax advisor may do the first but
// not the second, and staff may do neither.
TEST_F(ApiRoutesPayments, RolesWithoutFinanceRightsAreRefused) {
  signInAs(Role::taxAdvisor);  // reads the books, writes nothing
  // Both proposals are expected, so the role sees the same list as before and not an empty one.
  EXPECT_EQ(callJson("GET", "/api/v1/zahlungen/vorschlaege", nullptr, 200).size(), 2u);
  EXPECT_FIRM_UNCHANGED(*this, {
    Json r = callJson("POST", "/api/v1/zahlungen/datei",
                      Json{{"vormerken", true}, {"ueberweisungen", {transfer("1", {})}}}, 403);
    EXPECT_EQ(r["fehler"], "Keine Berechtigung für Finanzen.");
  });
  signInAs(Role::staff);
  EXPECT_EQ(callJson("GET", "/api/v1/zahlungen/vorschlaege", nullptr, 403)["fehler"],
            "Keine Berechtigung für Finanzen.");
}

using ApiRoutesPaymentsCorpus = ApiRoutesPayments;

// The bank's side: the files the route answers pass the schemas.
TEST_F(ApiRoutesPaymentsCorpus, FilesPassTheBanksSchemas) {
  // Supplies the path "corpora" under which the schema files are looked up below.
  KORVANE_REQUIRE_CORPORA(corpora);
  const auto dir = testOutDir("api");
  // Version 03 is checked against two schemas, so one file has to satisfy both of them.
  const struct {
    const char* format;
    std::vector<const char*> xsds;
  } checks[] = {
      {"xml03",
       {"sepa/iso20022/pain.001.001.03.xsd", "sepa/dk-hbci4java-lgpl/pain.001.001.03.xsd"}},
      {"xml09", {"sepa/iso20022/pain.001.001.09.xsd"}}};
  for (const auto& c : checks) {
    // The amounts take in the smallest one in cents, 0.01, beside an ordinary 119.
    Json answer = callJson(
        "POST", "/api/v1/zahlungen/datei",
        Json{{"format", c.format},
             {"ueberweisungen", {transfer("119", {"ausgabe-1"}), transfer("0.01", {"ausgabe-2"})}}},
        200);
    // The format is part of the file name, so the second file does not overwrite the first and
    // both can be looked at after a failure.
    const auto file = writeOut(dir / ("zahlungen-" + std::string(c.format) + ".xml"),
                               answer["datei"].get<std::string>());
    for (const char* xsd : c.xsds) {
      // The "--nonet" option keeps xmllint from fetching anything over the network. Its messages
      // go to standard error, so they are redirected into the output that a failure prints.
      auto r = runTool("xmllint --noout --nonet --schema " + shellQuote((corpora / xsd).string()) +
                       " " + shellQuote(file.string()) + " 2>&1");
      EXPECT_EQ(r.exitCode, 0) << c.format << " / " << xsd << ":\n" << r.output;
    }
  }
}

}  // namespace
}  // namespace korvane::testing

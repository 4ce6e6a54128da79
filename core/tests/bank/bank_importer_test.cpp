#include <gtest/gtest.h>

#include "core/src/bank/bank.h"
#include "core/src/base/errors.h"

namespace korvane {
namespace {

std::string error(const std::string& bytes, const std::string& name = "umsatz.csv") {
  try {
    BankImporter().parse(bytes, name);
  } catch (const FormatError& e) {
    return e.what();
  }
  return "ok";
}

std::vector<BankTransaction> csv(const std::string& text) {
  return BankImporter().parse(text, "umsatz.csv").transactions;
}

TEST(BankImporter, CsvColumnsFromTheHeaderWords) {
  auto t =
      csv("\xEF\xBB\xBFKonto DE12;Sparkasse\n\nBuchungstag;Valuta;Auftraggeber/Empfänger;"
          "Verwendungszweck;IBAN;Betrag\n01.02.2024;02.02.2024;Müller;RE 1;DE12 3456;-12,50\n");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].date, LocalDateTime(Date{2024, 2, 1}));
  EXPECT_EQ(t[0].counterparty, "Müller");
  EXPECT_EQ(t[0].purpose, "RE 1");
  EXPECT_EQ(t[0].counterpartyIban, "DE123456");
  EXPECT_EQ(t[0].amount, "-12.5"_d);
  EXPECT_EQ(t[0].accountIban, "");
  EXPECT_TRUE(t[0].allocations.empty());

  EXPECT_EQ(csv("Datum,Betrag,Saldo\n1.2.24,\"1,5\",900\n")[0].amount, "1.5"_d);
  EXPECT_EQ(csv("Datum;Betrag (EUR);Währung\n1.2.24;3,00;EUR\n")[0].amount, "3"_d);
  auto sh = csv("Datum;Betrag Soll;Betrag Haben\n1.2.24;12,50;0,00\n2.2.24;;100,00\n");
  ASSERT_EQ(sh.size(), 2u);
  EXPECT_EQ(sh[0].amount, "-12.50"_d);
  EXPECT_EQ(sh[1].amount, "100"_d);
  auto ind = csv("Buchungstag;Betrag;S/H\n1.2.24;12,50;S\n1.2.24;-12,50;H\n1.2.24;5;x\n");
  EXPECT_EQ(ind[0].amount, "-12.5"_d);
  EXPECT_EQ(ind[1].amount, "12.5"_d);
  EXPECT_EQ(ind[2].amount, "5"_d);
  EXPECT_EQ(error("Buchungstag;Soll;Haben\n1.2.24;1;2\n"),
            "CSV: Kopfzeile mit Datum und Betrag nicht gefunden");
  EXPECT_EQ(error("Datum;Umsatzart\n"), "CSV: Spalten Datum/Betrag nicht erkannt");
  EXPECT_TRUE(csv("Datum;Betrag\n").empty());
  EXPECT_EQ(error("Datum;Betrag\nkein Datum;1,00\n"),
            "CSV: keine Zeile lesbar (Datum oder Betrag nicht erkannt)");
}

// Layouts of real exports, one booked row each: the columns the reader
// picks, and the rows not booked yet that it leaves out.
TEST(BankImporter, BankLayouts) {
  struct Layout {
    const char* name;
    std::string text;
    int day;  // of February 2024
    const char* amount;
    const char* counterparty;
    const char* iban;
    const char* purpose;
    std::size_t pending = 0;
  } layouts[] = {
      {"Sparkasse CSV-CAMT, a transfer: the original amount of a return debit is empty",
       "\"Auftragskonto\";\"Buchungstag\";\"Valutadatum\";\"Buchungstext\";\"Verwendungszweck\";"
       "\"Glaeubiger ID\";\"Mandatsreferenz\";\"Kundenreferenz (End-to-End)\";"
       "\"Sammlerreferenz\";\"Lastschrift Ursprungsbetrag\";\"Auslagenersatz Ruecklastschrift\";"
       "\"Beguenstigter/Zahlungspflichtiger\";\"Kontonummer/IBAN\";\"BIC (SWIFT-Code)\";"
       "\"Betrag\";\"Waehrung\";\"Info\"\n"
       "\"DE02120300000000202051\";\"01.02.24\";\"01.02.24\";\"GUTSCHR. UEBERWEISUNG\";"
       "\"RE-1001\";\"\";\"\";\"NOTPROVIDED\";\"\";\"\";\"\";\"Bauherr Meier\";"
       "\"DE89370400440532013000\";\"COBADEFFXXX\";\"1.190,00\";\"EUR\";\"Umsatz gebucht\"\n"
       "\"DE02120300000000202051\";\"02.02.24\";\"02.02.24\";\"GUTSCHR. UEBERWEISUNG\";"
       "\"RE-1002\";\"\";\"\";\"NOTPROVIDED\";\"\";\"\";\"\";\"Bauherr Schulz\";"
       "\"DE89370400440532013000\";\"COBADEFFXXX\";\"500,00\";\"EUR\";\"Umsatz vorgemerkt\"\n",
       1, "1190", "Bauherr Meier", "DE89370400440532013000", "RE-1001", 1},
      {"Sparkasse CSV-CAMT, a return debit with its original amount and fee",
       "Auftragskonto;Buchungstag;Valutadatum;Buchungstext;Verwendungszweck;Glaeubiger ID;"
       "Mandatsreferenz;Kundenreferenz (End-to-End);Sammlerreferenz;Lastschrift "
       "Ursprungsbetrag;Auslagenersatz Ruecklastschrift;Beguenstigter/Zahlungspflichtiger;"
       "Kontonummer/IBAN;BIC (SWIFT-Code);Betrag;Waehrung;Info\n"
       "DE02120300000000202051;05.02.24;05.02.24;RUECKLASTSCHRIFT;Beitrag;DE98ZZZ09999999999;"
       "M-17;E2E-1;;50,00;3,00;Versicherung AG;DE12500105170648489890;INGDDEFFXXX;-53,00;EUR;"
       "Umsatz gebucht\n",
       5, "-53", "Versicherung AG", "DE12500105170648489890", "Beitrag"},
      {"Sparkasse CSV-MT940",
       "\"Auftragskonto\";\"Buchungstag\";\"Valutadatum\";\"Buchungstext\";"
       "\"Verwendungszweck\";\"Beguenstigter/Zahlungspflichtiger\";\"Kontonummer\";\"BLZ\";"
       "\"Betrag\";\"Waehrung\";\"Info\"\n"
       "\"0000202051\";\"01.02.24\";\"01.02.24\";\"LASTSCHRIFT\";\"Strom\";\"Stadtwerke\";"
       "\"0532013000\";\"37040044\";\"-84,20\";\"EUR\";\"Umsatz gebucht\"\n",
       1, "-84.2", "Stadtwerke", "0532013000", "Strom"},
      {"an English export whose original amount stands first",
       "Date,Payee,Original amount,Amount,Currency\n2024-02-01,Shop,,\"-12.50\",EUR\n", 1, "-12.5",
       "Shop", "", ""},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    const BankImport read = BankImporter().parse(l.text, "umsatz.csv");
    const auto& t = read.transactions;
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].purpose, l.purpose);
    EXPECT_EQ(read.pendingSkipped, l.pending);
    EXPECT_TRUE(read.unreadableLines.empty());
    EXPECT_EQ(t[0].date, LocalDateTime(Date{2024, 2, l.day}));
    EXPECT_EQ(t[0].amount, Decimal::parse(l.amount));
    EXPECT_EQ(t[0].counterparty, l.counterparty);
    EXPECT_EQ(t[0].counterpartyIban, l.iban);
  }
}

TEST(BankImporter, UnreadableRowsAreReportedWithTheirLines) {
  BankImport r = BankImporter().parse(
      "Datum;Betrag;Zweck\n01.02.2024;1,00;x\n\n31.02.2024;2,00;x\n03.02.2024;EUR;x\n"
      "04.02.2024;3,00;\"offen\n05.02.2024;4,00;Rohr 1/2\"\n",
      "a.csv");
  ASSERT_EQ(r.transactions.size(), 2u);
  // No roll into March, no amount, a quote left open.
  EXPECT_EQ(r.unreadableLines, (std::vector<std::size_t>{4, 5, 6}));
  EXPECT_EQ(r.transactions[1].purpose, "Rohr 1/2\"");
}

TEST(BankImporter, AmountsDatesAndFields) {
  struct AmountCase {
    const char* text;
    std::optional<const char*> value;
  } amounts[] = {{"1.234,56", "1234.56"},
                 {"1,234.56", "1234.56"},
                 {"100-", "-100"},
                 {"+5", "5"},
                 {"-1.234,56 EUR", "-1234.56"},
                 {"1.234", "1.234"},
                 {"", std::nullopt},
                 {"EUR", std::nullopt},
                 {"1.2.3", std::nullopt}};
  for (const auto& c : amounts) {
    auto v = BankImporter::parseAmount(c.text);
    if (c.value)
      EXPECT_EQ(v, std::optional<Decimal>(Decimal::parse(*c.value))) << c.text;
    else
      EXPECT_EQ(v, std::nullopt) << c.text;
  }
  for (const char* d : {"1.2.24", "01.02.2024 10:15", "2024-02-01", " 2024-02-01T09:00:00 "})
    EXPECT_EQ(BankImporter::parseDate(d), LocalDateTime(Date{2024, 2, 1})) << d;
  for (const char* d : {"31.02.2024", "1.13.24", "Februar", "2024-02-30"})
    EXPECT_EQ(BankImporter::parseDate(d), std::nullopt) << d;
  EXPECT_EQ(BankImporter::parseDate("1.1.99"), LocalDateTime(Date{2099, 1, 1}));

  using F = std::vector<std::string>;
  EXPECT_EQ(BankImporter::_split(R"(a,"b,c", "say ""hi""" ,d)", ','),
            (F{"a", "b,c", R"(say "hi")", "d"}));
  // A quote inside an unquoted field is a character, not the start of quoting.
  EXPECT_EQ(BankImporter::_split(R"(Rohr 1/2";3,00;x)", ';'), (F{R"(Rohr 1/2")", "3,00", "x"}));
  EXPECT_EQ(BankImporter::_split(";", ';'), (F{"", ""}));
}

TEST(BankImporter, SingleByteFilesAreWindows1252) {
  // € and „“ of a German export, and ä.
  auto t = csv("Datum;Empf\xE4nger;Betrag;Zweck\n1.2.24;M\xE4ller;1,00;\x84Miete\x93 \x80\n");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].counterparty, "Mäller");
  EXPECT_EQ(t[0].purpose, "„Miete“ €");
}

std::string camt(const std::string& entries, const std::string& account = "") {
  return "<?xml version=\"1.0\"?>\n<Document "
         "xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">"
         "<BkToCstmrStmt><Stmt><Acct><Id><IBAN>" +
         account + "</IBAN></Id></Acct>" + entries + "</Stmt></BkToCstmrStmt></Document>";
}

std::string entry(const std::string& amount, const std::string& indicator,
                  const std::string& inner) {
  return "<Ntry><Amt Ccy=\"EUR\">" + amount + "</Amt><CdtDbtInd>" + indicator + "</CdtDbtInd>" +
         inner + "</Ntry>";
}

TEST(BankImporter, CamtEntries) {
  const std::string booked = "<BookgDt><Dt>2024-03-01</Dt></BookgDt>";
  auto t =
      BankImporter()
          .parse(
              camt(entry("100.00", "CRDT",
                         booked + "<NtryDtls><TxDtls><RltdPties><Dbtr><Nm>Kunde</Nm>"
                                  "</Dbtr><DbtrAcct><Id><IBAN>DE02</IBAN></Id></DbtrAcct>"
                                  "<Cdtr><Nm>Wir</Nm></Cdtr></RltdPties><RmtInf><Ustrd>"
                                  " RE 1 </Ustrd><Ustrd>RE 2</Ustrd></RmtInf></TxDtls>"
                                  "</NtryDtls>") +
                       entry("20.5", "DBIT",
                             "<ValDt><Dt>2024-03-02</Dt></ValDt><AddtlNtryInf>Gebühr"
                             "</AddtlNtryInf><NtryDtls><TxDtls><RltdPties><Cdtr><Nm>Bank"
                             "</Nm></Cdtr></RltdPties></TxDtls></NtryDtls>") +
                       entry("1", "CRDT", "<BookgDt><DtTm>2024-03-01T12:00:00</DtTm></BookgDt>") +
                       entry("9", "CRDT", booked + "<Sts>PDNG</Sts>") +
                       entry("9", "CRDT", booked + "<Sts><Cd>INFO</Cd></Sts>"),
                   "DE89"),
              "auszug.txt")
          .transactions;
  ASSERT_EQ(t.size(), 3u);  // pending and information entries are left out
  EXPECT_EQ(t[0].amount, "100"_d);
  EXPECT_EQ(t[0].counterparty, "Kunde");
  EXPECT_EQ(t[0].counterpartyIban, "DE02");
  EXPECT_EQ(t[0].purpose, "RE 1 RE 2");
  EXPECT_EQ(t[0].accountIban, "DE89");
  EXPECT_EQ(t[1].amount, "-20.5"_d);
  EXPECT_EQ(t[1].counterparty, "Bank");
  EXPECT_EQ(t[1].purpose, "Gebühr");
  EXPECT_EQ(t[1].date, LocalDateTime(Date{2024, 3, 2}));
  EXPECT_EQ(t[2].date, LocalDateTime(Date{2024, 3, 1}));
}

TEST(BankImporter, CamtFaultsAreGermanFormatErrorsNamingTheEntry) {
  const std::string d = "<BookgDt><Dt>2024-03-01</Dt></BookgDt>";
  struct Case {
    std::string text, message;
  } cases[] = {
      {camt(entry("1", "CRDT", d) + "<Ntry><CdtDbtInd>CRDT</CdtDbtInd>" + d + "</Ntry>"),
       "CAMT-Datei: Buchung 2 ohne Betrag"},
      {camt(entry("1,5", "CRDT", d)), "CAMT-Datei: Betrag „1,5“ in Buchung 1 ist keine Zahl"},
      {camt(entry("1", "CRDT", "")), "CAMT-Datei: Buchung 1 ohne Buchungs- oder Valutadatum"},
      {camt(entry("1", "CRDT", "<BookgDt><Dt>2024-3-1</Dt></BookgDt>")),
       "CAMT-Datei: Datum „2024-3-1“ in Buchung 1 ist kein gültiges Datum"},
      {camt(entry("1", "CRDT", "<BookgDt><Dt>2024-02-30</Dt></BookgDt>")),
       "CAMT-Datei: Datum „2024-02-30“ in Buchung 1 ist kein gültiges Datum"},
      {"<!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><d>&x;</d>",
       "CAMT-Datei: XML mit DOCTYPE-Deklaration wird nicht gelesen"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.text), c.message) << c.text;
  EXPECT_EQ(
      error("Datum;Betrag\n1.2.24;1\n", "AUSZUG.XML").rfind("CAMT-Datei: kein gültiges XML", 0),
      0u);
  EXPECT_EQ(error("  \n<a/>", "x.csv"), "ok");  // "<" after blanks: CAMT, whatever the name
}

}  // namespace
}  // namespace korvane

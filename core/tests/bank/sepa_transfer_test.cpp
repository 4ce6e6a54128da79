/*
 * Checks how open expenses become payment orders and how orders become a SEPA credit transfer file
 * or a CSV list. Texts, IBANs and single orders come first, then the problems a whole file
 * reports, then the XML and CSV that are written. toXml relies on the same problem list: a file
 * with problems ends in an exception instead of a document. The last test writes files in both
 * versions and has xmllint and a small Python script check schemas, counts and sums apart from the
 * C++ code.
 */
#include "core/src/bank/sepa_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/src/base/errors.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/expense.h"
#include "core/src/receipts/receipt_recognition.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

using testing::debianPython;
using testing::runTool;
using testing::shellQuote;
using testing::testOutDir;
using testing::writeOut;

// Written with blanks, while the expected XML and CSV show it without them, so compacting is
// checked along the way.
constexpr const char* kIban = "DE89 3704 0044 0532 0130 00";
constexpr const char* kOwnIban = "DE87200500001234567890";

TransferOrder order(const char* name, const char* amount, std::string bic = "",
                    std::string reference = "Rechnung 17") {
  return TransferOrder{.name = name,
                       .iban = kIban,
                       .bic = std::move(bic),
                       .reference = std::move(reference),
                       .amount = Decimal::parse(amount)};
}

SepaTransferFile file(std::vector<TransferOrder> orders, SepaVersion version,
                      std::string debtorBic = "") {
  // Creation time, execution date and message id are fixed so that the expected documents can be
  // compared as text. The id is given literally and not taken from sepaMessageId, so the XML does
  // not depend on what toEpochMicros returns for this local time.
  const LocalDateTime at(Date{2025, 3, 7}, 9, 5, 30, 250000);
  return SepaTransferFile{.debtorName = "Müller & Söhne Bau GmbH",
                          .debtorIban = kOwnIban,
                          .debtorBic = std::move(debtorBic),
                          .orders = std::move(orders),
                          .executionDate = Date{2025, 3, 10},
                          .version = version,
                          .batchBooking = true,
                          .createdAt = at,
                          .messageId = "KORVANE-1741334730250"};
}

TEST(SepaTransfer, TextsKeepOnlyTheSepaCharacterSet) {
  // Umlauts are written out, dashes become a hyphen, & becomes a plus and € becomes EUR. Letters
  // without a replacement vanish, so Café turns into Caf. Runs of white space, tabs and line
  // breaks included, shrink to one blank, and blanks at either end go.
  struct Case {
    const char* in;
    std::size_t max;
    const char* out;
  } cases[] = {
      {"Müller & Söhne – Straße", 70, "Mueller + Soehne - Strasse"},
      {"Café  Zoë\t\"Gold\"", 70, "Caf Zo Gold"},
      {"  12 € netto\nfällig  ", 70, "12 EUR netto faellig"},
      {"ÄÖÜ—ß", 70, "AeOeUe-ss"},
      {"O'Brien (Ltd.) a/b?c:d,e+f", 70, "O'Brien (Ltd.) a/b?c:d,e+f"},
      {"abcdef ghij", 7, "abcdef"},  // cut, then the blank at the end goes
  };
  for (const Case& c : cases) EXPECT_EQ(sepaText(c.in, c.max), c.out) << c.in;

  std::string purpose;
  for (int i = 0; i < 15; ++i) purpose += "Rechnung ";  // 135 characters
  purpose += "ABCDEFGHIJKLMNO";
  // The purpose has 135 + 15 = 150 characters, so a cut at 140 leaves the first five letters of
  // the last word.
  const std::string cut = sepaText(purpose, 140);
  EXPECT_EQ(cut.size(), 140u);
  EXPECT_EQ(cut.substr(135), "ABCDE");
  // Character 140 is the blank here. It is removed after the cut, so the result is one shorter
  // than the limit.
  EXPECT_EQ(sepaText(std::string(139, 'x') + " yy", 140), std::string(139, 'x'));
}

TEST(SepaTransfer, IbansAreCheckedCompactedAndGrouped) {
  // Lower case and blanks are accepted, hyphens are not. A right check sum is not enough either:
  // the length has to fit the country, 22 characters for DE and 20 for AT.
  EXPECT_TRUE(ibanValid("de89 3704 0044 0532 0130 00"));
  EXPECT_TRUE(ibanValid("AT611904300234573201"));
  EXPECT_FALSE(ibanValid("DE88370400440532013000"));  // check digits
  EXPECT_FALSE(ibanValid("DE5137040044053201300"));   // right check sum, 21 characters
  EXPECT_FALSE(ibanValid("DE89-3704-0044-0532-0130-00"));
  EXPECT_FALSE(ibanValid(""));
  EXPECT_EQ(compactIban(" de89 3704\u00a00044 0532 0130 00 "), "DE89370400440532013000");
  EXPECT_EQ(formatIban("DE89370400440532013000"), "DE89 3704 0044 0532 0130 00");
  EXPECT_EQ(formatIban("AT611904300234573201"), "AT61 1904 3002 3457 3201");
}

TEST(SepaTransfer, ProblemsOfATransfer) {
  // A BIC may be absent; otherwise it needs 8 or 11 characters in upper or lower case, so lengths
  // 9 and 10 fail, as does one that starts with a digit. An amount of 999999999.99 passes and one
  // cent more does not. Decimals count by value: 12.340 passes where 12.345 fails.
  struct Case {
    TransferOrder order;
    std::vector<std::string> problems;
  } cases[] = {
      {order("Nowak Bau", "10.00"), {}},
      {order("Nowak Bau", "999999999.99", "COBADEFFXXX"), {}},
      {order("Nowak Bau", "1.5", "cobadeff"), {}},
      {order("  ", "1000000000.00"), {"Empfänger fehlt", "Betrag zu groß"}},
      {order("Nowak Bau", "0.00", "COBADEFFX"), {"Betrag muss größer 0 sein", "BIC ungültig"}},
      {order("Nowak Bau", "-5", "COBADEFFXX"), {"Betrag muss größer 0 sein", "BIC ungültig"}},
      {order("Nowak Bau", "12.345"), {"Betrag hat mehr als zwei Nachkommastellen"}},
      {order("Nowak Bau", "12.340"), {}},
      {order("Nowak Bau", "1", "1OBADEFF"), {"BIC ungültig"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.order.problems(), c.problems) << c.order.name << " " << c.order.amount.toString();
  TransferOrder badIban = order("Nowak Bau", "5");
  badIban.iban = "DE5137040044053201300";
  EXPECT_EQ(badIban.problems(), std::vector<std::string>{"IBAN ungültig"});
}

TEST(SepaTransfer, ProblemsOfAFileNameEveryOrder) {
  SepaTransferFile f = file({order("", "0"), order("Nowak Bau", "5")}, SepaVersion::v09, "BANK");
  f.debtorIban = "DE00";
  f.debtorName = "€";  // "EUR" survives, so the name is there
  f.orders[1].iban = "";
  // The debtor's problems come first, then those of each order, led by its position counted from 1
  // and its name, or a placeholder where the name is empty.
  EXPECT_EQ(f.problems(), (std::vector<std::string>{
                              "Eigene IBAN (Auftraggeberkonto) ungültig",
                              "Eigene BIC (Auftraggeberkonto) ungültig",
                              "1. (ohne Namen): Empfänger fehlt",
                              "1. (ohne Namen): Betrag muss größer 0 sein",
                              "2. Nowak Bau: IBAN ungültig",
                          }));
  // Quotes and blanks leave nothing once the text is reduced to the SEPA characters, so this name
  // counts as missing.
  f.debtorName = " \"\" ";
  f.orders.clear();
  EXPECT_EQ(f.problems(),
            (std::vector<std::string>{
                "Keine Überweisung ausgewählt", "Eigene IBAN (Auftraggeberkonto) ungültig",
                "Eigene BIC (Auftraggeberkonto) ungültig", "Name des Auftraggebers fehlt"}));
  // The exception carries the same messages in the same order, joined by line breaks. Without
  // ADD_FAILURE the test would pass if toXml threw nothing.
  try {
    (void)f.toXml();
    ADD_FAILURE() << "toXml wrote a file with problems";
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(),
                 "Keine Überweisung ausgewählt\nEigene IBAN (Auftraggeberkonto) ungültig\n"
                 "Eigene BIC (Auftraggeberkonto) ungültig\nName des Auftraggebers fehlt");
  }
}

TEST(SepaTransfer, Version09Document) {
  // The orders differ in their optional fields: the first has a BIC and a reference, the second
  // neither, so its CdtrAgt and RmtInf elements are left out. The debtor has no BIC either, but
  // DbtrAgt is still written, with NOTPROVIDED inside.
  SepaTransferFile f =
      file({order("O'Neill & Partner", "1234.5", "cobadeffxxx", "Rechnung 17 <Mai>"),
            order("Nowak Bau", "0.5", "", "")},
           SepaVersion::v09);
  // The id counts in milliseconds, hence the division of the microseconds by 1000.
  EXPECT_EQ(sepaMessageId(f.createdAt),
            "KORVANE-" + std::to_string(f.createdAt.toEpochMicros() / 1000));
  // The whole text is compared because an XML schema sequence fixes the order of elements, not
  // just their presence. 1234.50 + 0.50 gives the 1235.00 that stands in both the group header and
  // the payment block. The angle brackets around Mai fall to the character set, while the
  // apostrophe survives it and has to be escaped.
  EXPECT_EQ(f.toXml(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.09\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
            "<CstmrCdtTrfInitn>\n"
            "<GrpHdr><MsgId>KORVANE-1741334730250</MsgId><CreDtTm>2025-03-07T09:05:30</CreDtTm>"
            "<NbOfTxs>2</NbOfTxs><CtrlSum>1235.00</CtrlSum><InitgPty><Nm>Mueller + Soehne Bau "
            "GmbH</Nm></InitgPty></GrpHdr>\n"
            "<PmtInf><PmtInfId>KORVANE-1741334730250-1</PmtInfId><PmtMtd>TRF</PmtMtd>"
            "<BtchBookg>true</BtchBookg><NbOfTxs>2</NbOfTxs><CtrlSum>1235.00</CtrlSum><PmtTpInf>"
            "<SvcLvl><Cd>SEPA</Cd></SvcLvl></PmtTpInf><ReqdExctnDt><Dt>2025-03-10</Dt>"
            "</ReqdExctnDt><Dbtr><Nm>Mueller + Soehne Bau GmbH</Nm></Dbtr><DbtrAcct><Id><IBAN>"
            "DE87200500001234567890</IBAN></Id></DbtrAcct><DbtrAgt><FinInstnId><Othr><Id>"
            "NOTPROVIDED</Id></Othr></FinInstnId></DbtrAgt><ChrgBr>SLEV</ChrgBr>\n"
            "<CdtTrfTxInf><PmtId><EndToEndId>KORVANE-1741334730250-1</EndToEndId></PmtId><Amt>"
            "<InstdAmt Ccy=\"EUR\">1234.50</InstdAmt></Amt><CdtrAgt><FinInstnId><BICFI>COBADEFFXXX"
            "</BICFI></FinInstnId></CdtrAgt><Cdtr><Nm>O&apos;Neill + Partner</Nm></Cdtr><CdtrAcct>"
            "<Id><IBAN>DE89370400440532013000</IBAN></Id></CdtrAcct><RmtInf><Ustrd>Rechnung 17 "
            "Mai</Ustrd></RmtInf></CdtTrfTxInf>\n"
            "<CdtTrfTxInf><PmtId><EndToEndId>KORVANE-1741334730250-2</EndToEndId></PmtId><Amt>"
            "<InstdAmt Ccy=\"EUR\">0.50</InstdAmt></Amt><Cdtr><Nm>Nowak Bau</Nm></Cdtr><CdtrAcct>"
            "<Id><IBAN>DE89370400440532013000</IBAN></Id></CdtrAcct></CdtTrfTxInf>\n"
            "</PmtInf>\n</CstmrCdtTrfInitn>\n</Document>\n");
}

TEST(SepaTransfer, Version03PutsTheDateDirectlyAndUsesBic) {
  // Version 03 calls the bank code BIC where version 09 has BICFI, and writes the date without an
  // inner Dt element. The code given in lower case comes out in capitals.
  SepaTransferFile f = file({order("Nowak Bau", "10", "COBADEFF")}, SepaVersion::v03, "spuede2u");
  f.batchBooking = false;
  const std::string x = f.toXml();
  EXPECT_NE(x.find("pain.001.001.03\""), std::string::npos);
  EXPECT_NE(x.find("<BtchBookg>false</BtchBookg>"), std::string::npos);
  EXPECT_NE(x.find("<ReqdExctnDt>2025-03-10</ReqdExctnDt>"), std::string::npos);
  EXPECT_NE(x.find("<DbtrAgt><FinInstnId><BIC>SPUEDE2U</BIC></FinInstnId></DbtrAgt>"),
            std::string::npos);
  EXPECT_NE(x.find("<CdtrAgt><FinInstnId><BIC>COBADEFF</BIC></FinInstnId></CdtrAgt>"),
            std::string::npos);
  EXPECT_EQ(x.find("BICFI"), std::string::npos);
}

TEST(SepaTransfer, CsvQuotesNameAndReferenceAlways) {
  SepaTransferFile f = file({order("O'Neill & Partner", "1234.5"), order("Nowak Bau", "3", "", "")},
                            SepaVersion::v09);
  // An empty reference still gets its pair of quotes, and amounts have two decimals with a point,
  // whatever was entered.
  EXPECT_EQ(f.toCsv(),
            "beneficiary_name,iban,amount,currency,reference\n"
            "\"O'Neill + Partner\",DE89370400440532013000,1234.50,EUR,\"Rechnung 17\"\n"
            "\"Nowak Bau\",DE89370400440532013000,3.00,EUR,\"\"\n");
  EXPECT_EQ(SepaTransferFile::_amt("-3"_d), "-3.00");
  EXPECT_EQ(SepaTransferFile::_amt("0.005"_d), "0.01");
  // The double quote stays as it is: in element text it needs no escaping, only inside an
  // attribute value delimited by double quotes.
  EXPECT_EQ(SepaTransferFile::_esc("a&b<c>d'e\"f"), "a&amp;b&lt;c&gt;d&apos;e\"f");
}

TEST(SepaTransfer, ControlSumAddsTheWrittenAmounts) {
  // Three orders of 0.005 would add to 0.015 and round to 0.02, while each
  // is written as 0.01; the bank adds what is written.
  SepaTransferFile f =
      file({order("A", "0.005"), order("B", "0.005"), order("C", "0.005")}, SepaVersion::v09);
  EXPECT_EQ(f.total(), "0.015"_d);
  EXPECT_EQ(f.controlSum(), "0.03"_d);
  EXPECT_EQ(f.problems().size(), 3u);  // and toXml refuses the fractions in the first place
}

// ---- proposals ----

Expense expense(const char* id, const char* supplier, const char* number, const char* gross,
                std::optional<int> dueDay, int day = 1) {
  // One line without tax makes the net amount the gross amount, so a negative value is a credit
  // note. The document date lies in March and the due date in April; without dueDay the due date
  // stays unset.
  Expense e;
  e.id = id;
  e.supplierName = supplier;
  e.documentNumber = number;
  e.date = LocalDateTime(Date{2025, 3, day});
  if (dueDay) e.dueDate = LocalDateTime(Date{2025, 4, *dueDay});
  e.lines = {ExpenseLine{.net = Decimal::parse(gross), .taxRate = 0}};
  return e;
}

TEST(SepaTransfer, ProposalsNetCreditNotesIntoTheEarliestTransfer) {
  ContactRecord nowak;
  nowak.id = "c-nowak";
  nowak.name = "Nowak Bau GmbH";
  nowak.iban = "DE89370400440532013000";
  nowak.bic = "COBADEFF";
  std::vector<Expense> es{
      expense("e-late", "Nowak", "N-2", "300", 20),
      expense("e-early", "Nowak", "N-1", "500", 10),
      expense("e-credit", "Nowak", "GS-1", "-200", std::nullopt),
      expense("e-none", "Lang", "", "40", std::nullopt),
      expense("e-big-credit", "Lang", "GS-9", "-600", std::nullopt),
      expense("e-paid", "Lang", "L-1", "10", 1),
  };
  // The first three share a contact. The Lang expenses have none and are told apart by the
  // supplier's name.
  for (int i : {0, 1, 2}) es[i].contactId = "c-nowak";
  es[1].iban = "DE02120300000000202051";  // the expense's own IBAN wins
  es[3].paymentReference = "Kd 4711";
  // The payment covers the whole 10, so nothing is left to transfer and e-paid gets no order,
  // although its due date is the earliest.
  es[5].payments = {Payment{.date = LocalDateTime(Date{2025, 3, 2}), .amount = "10"_d}};

  // Orders come by due date, 10 April before 20 April, and the one without a date last. The credit
  // of 200 goes to the earliest: 500 - 200 = 300.
  std::vector<TransferOrder> got = transferProposals(es, std::vector<ContactRecord>{nowak}, false);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].expenseIds, (std::vector<std::string>{"e-early", "e-credit"}));
  EXPECT_EQ(got[0].amount, "300"_d);
  EXPECT_EQ(got[0].parts,
            (std::map<std::string, Decimal>{{"e-early", "500"_d}, {"e-credit", "-200"_d}}));
  EXPECT_EQ(got[0].reference, "Rechnung N-1 abzgl. Gutschrift GS-1");
  EXPECT_EQ(got[0].name, "Nowak Bau GmbH");
  EXPECT_EQ(got[0].iban, "DE02120300000000202051");
  EXPECT_EQ(got[0].bic, "COBADEFF");
  EXPECT_EQ(got[1].expenseIds, std::vector<std::string>{"e-late"});
  EXPECT_EQ(got[1].amount, "300"_d);
  // A credit of 600 would leave nothing of 40 to pay: it is not used.
  EXPECT_EQ(got[2].expenseIds, std::vector<std::string>{"e-none"});
  EXPECT_EQ(got[2].amount, "40"_d);
  // A payment reference on the expense replaces the text built from document numbers. With neither
  // a contact nor an IBAN of its own the order keeps an empty IBAN, which problems() reports as
  // invalid.
  EXPECT_EQ(got[2].reference, "Kd 4711");
  EXPECT_EQ(got[2].name, "Lang");
  EXPECT_EQ(got[2].iban, "");

  // Paying 50 less lowers the part of the invoice from 500 to 450 and leaves the credit whole. The
  // parts have to add up to the new amount: 450 - 200 = 250.
  got[0].setAmount("250"_d);
  EXPECT_EQ(got[0].amount, "250"_d);
  EXPECT_EQ(got[0].parts,
            (std::map<std::string, Decimal>{{"e-early", "450"_d}, {"e-credit", "-200"_d}}));
}

TEST(SepaTransfer, ProposalsTellPartiesWithoutContactByTheirNameAndSkipPrepared) {
  // Case, blanks and punctuation do not separate parties, so e-1, e-2 and e-4 belong together.
  // Their credits leave 100 - 30 - 10 = 60. The credit e-3 finds no invoice of its party and gives
  // no order.
  std::vector<Expense> es{
      expense("e-1", "Müller-Bau GmbH", "M-1", "100", 5),
      expense("e-2", "MÜLLER BAU GMBH", "GS-2", "-30", std::nullopt, 2),
      expense("e-3", "Muller Bau", "GS-3", "-20", std::nullopt, 1),
      expense("e-4", "müller-bau gmbh.", "GS-4", "-10", std::nullopt, 3),
      expense("e-5", "Schulz", "S-1", "70", std::nullopt),
  };
  es[4].transferPreparedAt = LocalDateTime(Date{2025, 3, 3});
  std::vector<TransferOrder> got = transferProposals(es, {}, false);
  ASSERT_EQ(got.size(), 1u);
  // "Muller Bau" is another party; the other two credits apply oldest first.
  EXPECT_EQ(got[0].expenseIds, (std::vector<std::string>{"e-1", "e-2", "e-4"}));
  EXPECT_EQ(got[0].amount, "60"_d);
  EXPECT_EQ(got[0].reference, "Rechnung M-1 abzgl. Gutschrift GS-2 abzgl. Gutschrift GS-4");
  // With true the prepared e-5 is proposed again, next to the order for e-1.
  EXPECT_EQ(transferProposals(es, {}, true).size(), 2u);
}

// ---- files for the bank's own checks ----

std::vector<TransferOrder> bankCases() {
  // The orders sit at the edges of what is accepted: the smallest and the largest amount, a
  // reference of 150 characters that has to be cut to 140, a foreign IBAN, and an amount with one
  // decimal.
  std::vector<TransferOrder> v{
      order("Müller & Söhne Bau GmbH", "1190.00", "COBADEFFXXX", "Rechnung RE-2025-0017 – März"),
      order("O'Neill Café Zoë", "0.01", "", ""),
      order("Nowak Bau", "999999999.99", "spuede2u", std::string(150, 'x')),
      order("Baustoff Handel KG", "583.1", "", "Rechnung BH-5521 abzgl. Gutschrift GS-1"),
  };
  v[1].iban = "AT611904300234573201";
  return v;
}

TEST(SepaTransferCorpus, FilesPassTheBanksSchemasAndControlSums) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const std::filesystem::path dir = testOutDir("sepa");
  const std::filesystem::path sepa = corpora / "sepa";
  struct Out {
    const char* name;
    SepaVersion version;
    std::string debtorBic;
    std::vector<std::filesystem::path> schemas;
  } outs[] = {
      {"Ueberweisungen_v09.xml",
       SepaVersion::v09,
       "BANKDEFFXXX",
       {sepa / "iso20022/pain.001.001.09.xsd"}},
      {"Ueberweisungen_v09_ohne_BIC.xml",
       SepaVersion::v09,
       "",
       {sepa / "iso20022/pain.001.001.09.xsd"}},
      {"Ueberweisungen_v03.xml",
       SepaVersion::v03,
       "BANKDEFFXXX",
       {sepa / "iso20022/pain.001.001.03.xsd", sepa / "dk-hbci4java-lgpl/pain.001.001.03.xsd"}},
      {"Ueberweisungen_v03_ohne_BIC.xml",
       SepaVersion::v03,
       "",
       {sepa / "iso20022/pain.001.001.03.xsd", sepa / "dk-hbci4java-lgpl/pain.001.001.03.xsd"}},
  };
  for (const Out& o : outs) {
    SepaTransferFile f = file(bankCases(), o.version, o.debtorBic);
    // The four amounts add up to 1000001773.10, more than a single order may hold. The limit
    // applies to each order and not to the sum, so the file has no problems.
    ASSERT_TRUE(f.problems().empty()) << ::testing::PrintToString(f.problems());
    const std::filesystem::path path = writeOut(dir / o.name, f.toXml());
    for (const auto& xsd : o.schemas) {
      // --nonet keeps xmllint off the network, and the redirected error output puts its messages
      // into the failure text.
      auto r = runTool("xmllint --noout --nonet --schema " + shellQuote(xsd.string()) + " " +
                       shellQuote(path.string()) + " 2>&1");
      EXPECT_EQ(r.exitCode, 0) << o.name << " / " << xsd.filename() << ":\n" << r.output;
    }
  }
  writeOut(dir / "Ueberweisungen.csv", file(bankCases(), SepaVersion::v09).toCsv());

  // The bank's side: counts and control sums recomputed from the amounts written.
  const std::string script = R"PY(
import csv, decimal, glob, os, sys
import xml.etree.ElementTree as ET
d = sys.argv[1]
for path in sorted(glob.glob(os.path.join(d, "Ueberweisungen_*.xml"))):
    root = ET.parse(path).getroot()
    ns = {"p": root.tag[1:].split("}")[0]}
    amounts = [decimal.Decimal(a.text) for a in root.iterfind(".//p:InstdAmt", ns)]
    for where in ("p:CstmrCdtTrfInitn/p:GrpHdr", "p:CstmrCdtTrfInitn/p:PmtInf"):
        node = root.find(where, ns)
        assert int(node.find("p:NbOfTxs", ns).text) == len(amounts), path
        assert decimal.Decimal(node.find("p:CtrlSum", ns).text) == sum(amounts), path
    for a in amounts:
        assert a == a.quantize(decimal.Decimal("0.01")), (path, a)
with open(os.path.join(d, "Ueberweisungen.csv"), newline="", encoding="utf-8") as f:
    rows = list(csv.DictReader(f))
assert [r["amount"] for r in rows] == ["1190.00", "0.01", "999999999.99", "583.10"], rows
assert rows[0]["beneficiary_name"] == "Mueller + Soehne Bau GmbH", rows[0]
assert len(rows[2]["reference"]) == 140, rows[2]
assert all(r["currency"] == "EUR" for r in rows)
print("ok")
)PY";
  // The script takes the namespace from the root element, so one script serves both versions. It
  // adds the InstdAmt values as decimals and compares sum and count with the group header and the
  // payment block.
  const std::filesystem::path check = writeOut(dir / "check_sepa.py", script);
  auto r = runTool(debianPython() + " " + shellQuote(check.string()) + " " +
                   shellQuote(dir.string()) + " 2>&1");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Error output is merged into r.output, so even a mere warning from Python fails this
  // comparison.
  EXPECT_EQ(r.output, "ok\n");
}

}  // namespace
}  // namespace korvane

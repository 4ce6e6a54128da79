#include "core/src/model/doc_query.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

// Figures per document as the invoice model would give them.
struct Figures {
  Decimal net, gross, open;
};

class FixedFigures : public DocFigures {
 public:
  std::map<std::string, Figures> byId;
  Decimal netOf(const SalesDoc& d) const override { return byId.at(d.id).net; }
  Decimal grossOf(const SalesDoc& d) const override { return byId.at(d.id).gross; }
  Decimal openOf(const SalesDoc& d) const override { return byId.at(d.id).open; }
  bool isOverdue(const SalesDoc& d, const LocalDateTime& now) const override {
    return openOf(d) > 0 && d.dueDate && d.dueDate->date() < now.date();
  }
};

LocalDateTime at(const char* iso) { return LocalDateTime::parse(iso); }

class DocQueryTest : public ::testing::Test {
 protected:
  SalesDoc& add(SalesDoc d, Figures f) {
    books.byId[d.id] = f;
    docs.push_back(std::move(d));
    return docs.back();
  }
  std::vector<std::string> ids(const DocList& list) {
    std::vector<std::string> out;
    for (const SalesDoc* d : list) out.push_back(d->id);
    return out;
  }
  void SetUp() override {
    docs.reserve(16);
    add(SalesDoc{.id = "a",
                 .type = DocType::invoice,
                 .status = DocStatus::open,
                 .number = "RE-25-999",
                 .date = at("2025-03-10T08:00:00"),
                 .dueDate = at("2025-03-24"),
                 .contactId = "c1",
                 .buyerName = "Müller Bau",
                 .subject = "Fliesen Bad",
                 .lines = {DocLine{.oz = "01.10", .name = "Feinsteinzeug"}},
                 .finalizedAt = at("2025-03-10T09:00:00"),
                 .createdAt = at("2025-03-10T08:00:00")},
        {1000, 1190, 1190});
    add(SalesDoc{.id = "b",
                 .type = DocType::invoice,
                 .status = DocStatus::paid,
                 .number = "RE-25-1000",
                 .date = at("2025-03-10T17:00:00"),
                 .buyerName = "anders gmbh",
                 .finalizedAt = at("2025-03-10T18:00:00"),
                 .createdAt = at("2025-03-10T07:00:00")},
        {300, 357, 0});
    add(SalesDoc{.id = "c",
                 .type = DocType::creditNote,
                 .status = DocStatus::paid,
                 .number = "GU-25-1000",
                 .date = at("2025-04-01"),
                 .buyerName = "Zander",
                 .projectId = "p1",
                 .finalizedAt = at("2025-04-01"),
                 .createdAt = at("2025-04-01")},
        {100, 119, 0});
    add(SalesDoc{.id = "d",
                 .type = DocType::invoice,
                 .date = at("2025-02-01"),
                 .buyerName = "Älter",
                 .internalNote = "Rückruf",
                 .createdAt = at("2025-02-01")},
        {50, "59.5"_d, 0});
    add(SalesDoc{.id = "e",
                 .type = DocType::offer,
                 .status = DocStatus::accepted,
                 .number = "AN-25-1000",
                 .date = at("2025-01-05"),
                 .finalizedAt = at("2025-01-05"),
                 .createdAt = at("2025-01-05")},
        {10, "11.9"_d, 0});
  }

  FixedFigures books;
  std::vector<SalesDoc> docs;
  LocalDateTime today = at("2025-03-25T12:00:00");
  DocQuery invoices{.types = {DocType::invoice, DocType::creditNote, DocType::cancellation}};
};

TEST_F(DocQueryTest, OnlyTypesAcceptsAllOfThem) {
  EXPECT_FALSE(invoices.hasFilters());
  EXPECT_EQ(ids(invoices.apply(books, docs, today)),
            (std::vector<std::string>{"c", "b", "a", "d"}));
}

TEST_F(DocQueryTest, StatusFilters) {
  struct Case {
    DocStatusFilter filter;
    std::vector<std::string> expected;
  };
  for (const Case& c :
       {Case{DocStatusFilter::draft, {"d"}}, Case{DocStatusFilter::open, {"a"}},
        Case{DocStatusFilter::overdue, {"a"}}, Case{DocStatusFilter::paid, {"c", "b"}},
        Case{DocStatusFilter::cancelled, {}}}) {
    DocQuery q = invoices;
    q.status = c.filter;
    EXPECT_TRUE(q.hasFilters());
    EXPECT_EQ(ids(q.apply(books, docs, today)), c.expected) << name(c.filter);
  }
  DocQuery q = invoices;
  q.status = DocStatusFilter::overdue;
  EXPECT_TRUE(q.apply(books, docs, at("2025-03-24T23:59:00")).empty());  // due that day
}

TEST_F(DocQueryTest, ContactProjectDateAndAmount) {
  DocQuery q = invoices;
  q.contactId = "c1";
  EXPECT_EQ(ids(q.apply(books, docs, today)), std::vector<std::string>{"a"});
  q = invoices;
  q.projectId = "p1";
  EXPECT_EQ(ids(q.apply(books, docs, today)), std::vector<std::string>{"c"});

  // Days, not instants: a bound with a time of day still takes that whole day.
  q = invoices;
  q.dateFrom = at("2025-03-10T23:00:00");
  q.dateTo = at("2025-03-10T09:00:00");
  EXPECT_EQ(ids(q.apply(books, docs, today)), (std::vector<std::string>{"b", "a"}));

  // The absolute gross counts, so the credit note of 119 is inside 100 to 357.
  q = invoices;
  q.minAmount = 100;
  q.maxAmount = 357;
  EXPECT_EQ(ids(q.apply(books, docs, today)), (std::vector<std::string>{"c", "b"}));
  books.byId["c"] = {-100, -119, 0};
  EXPECT_EQ(ids(q.apply(books, docs, today)), (std::vector<std::string>{"c", "b"}));
}

TEST_F(DocQueryTest, SearchWords) {
  DocQuery q = invoices;
  q.text = "  Müller \t 1.190,00  ";
  EXPECT_EQ(ids(q.apply(books, docs, today)), std::vector<std::string>{"a"});
  q.text = "MÜLLER feinstein";  // the name of a line, and upper-case umlauts
  EXPECT_EQ(ids(q.apply(books, docs, today)), std::vector<std::string>{"a"});
  q.text = "mueller";  // the umlaut spelt out
  EXPECT_EQ(ids(q.apply(books, docs, today)), std::vector<std::string>{"a"});
  q.text = "müller anders";
  EXPECT_TRUE(q.apply(books, docs, today).empty());
  q.text = "rückruf";
  EXPECT_EQ(ids(q.apply(books, docs, today)), std::vector<std::string>{"d"});
  q.text = "   ";
  EXPECT_EQ(q.apply(books, docs, today).size(), 4u);
  EXPECT_EQ(DocQuery::searchText(docs[0], books),
            "re-25-999 mueller bau fliesen bad   01.10 feinsteinzeug 1.190,00 1.000,00");
}

// The kept texts give what a fresh fold gives once the owner of the
// documents has forgotten what it changed; moved figures need no word.
TEST_F(DocQueryTest, KeptSearchTextsFollowEveryChange) {
  DocSearchTexts texts;
  auto both = [&](const char* words) {
    DocQuery q = invoices;
    q.text = words;
    std::vector<std::string> kept = ids(q.apply(books, docs, today, texts));
    EXPECT_EQ(kept, ids(q.apply(books, docs, today))) << words;
    return kept;
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(both("müller feinstein"), Ids{"a"});
  EXPECT_EQ(both("1.190,00"), Ids{"a"});
  EXPECT_EQ(texts.size(), 4u);  // the offer never reaches the text test

  docs[0].buyerName = "Schmidt";
  docs[0].lines[0].name = "Naturstein";
  docs[0].lines.push_back(DocLine{.oz = "01.20", .name = "Fuge"});
  texts.forget("a");
  EXPECT_TRUE(both("müller").empty());
  EXPECT_TRUE(both("feinstein").empty());
  EXPECT_EQ(both("schmidt naturstein 01.20 fuge"), Ids{"a"});
  books.byId["a"].gross = 2380;  // the figures moved, the document did not
  EXPECT_TRUE(both("1.190,00").empty());
  EXPECT_EQ(both("2.380,00"), Ids{"a"});
  docs[3].number = "RE-25-1001";
  texts.clear();
  EXPECT_EQ(both("re-25-1001 älter"), Ids{"d"});
  // Another document now sits at the place of one that went.
  docs.erase(docs.begin() + 1);
  EXPECT_TRUE(both("anders").empty());
  EXPECT_EQ(both("zander"), Ids{"c"});
}

TEST_F(DocQueryTest, KeptSearchTextsOfGoneDocumentsAreDropped) {
  DocSearchTexts texts;
  std::vector<SalesDoc> many;
  for (int i = 0; i < 1500; ++i) {
    many.push_back(SalesDoc{.type = DocType::invoice, .buyerName = "Kunde " + std::to_string(i)});
    books.byId[many.back().id] = {1, 1, 0};
  }
  DocQuery q = invoices;
  q.text = "kunde 7";
  EXPECT_EQ(q.apply(books, many, today, texts).size(), 366u);
  EXPECT_EQ(texts.size(), 1500u);
  many.resize(10);
  EXPECT_EQ(q.apply(books, many, today, texts).size(), 1u);
  EXPECT_EQ(texts.size(), 10u);
}

TEST_F(DocQueryTest, SortOrders) {
  struct Case {
    DocSort sort;
    std::vector<std::string> expected;
  };
  for (const Case& c : {
           Case{DocSort::dateDesc, {"c", "b", "a", "d"}},
           Case{DocSort::dateAsc, {"d", "a", "b", "c"}},
           // Text order: RE-25-1000 before RE-25-999; drafts (no number) first.
           Case{DocSort::numberAsc, {"d", "c", "b", "a"}},
           Case{DocSort::numberDesc, {"a", "b", "c", "d"}},
           Case{DocSort::amountDesc, {"a", "b", "c", "d"}},
           Case{DocSort::amountAsc, {"d", "c", "b", "a"}},
           Case{DocSort::openDesc, {"a", "b", "c", "d"}},
           Case{DocSort::dueAsc, {"a", "b", "c", "d"}},
           // Lower case by character codes: umlauts after z.
           Case{DocSort::customer, {"b", "a", "c", "d"}},
       }) {
    DocQuery q = invoices;
    q.sort = c.sort;
    EXPECT_EQ(ids(q.apply(books, docs, today)), c.expected) << name(c.sort);
  }
  // Same day: the creation time breaks the tie.
  docs[1].date = docs[0].date;
  DocQuery q = invoices;
  q.sort = DocSort::dateDesc;
  EXPECT_EQ(ids(q.apply(books, docs, today)), (std::vector<std::string>{"c", "a", "b", "d"}));
  EXPECT_EQ(label(DocSort::customer), "Kunde A–Z");
}

TEST_F(DocQueryTest, Describe) {
  EXPECT_EQ(invoices.describe(std::nullopt, std::nullopt), "");
  DocQuery q = invoices;
  q.dateFrom = at("2025-03-05T10:00:00");
  EXPECT_EQ(q.describe(std::nullopt, std::nullopt), "Zeitraum: 05.03.2025 bis …");
  q.status = DocStatusFilter::overdue;
  q.minAmount = "1000.5"_d;
  q.text = " Müller ";
  EXPECT_EQ(q.describe("Müller Bau", "Bad"),
            "Status: überfällig · Kunde: Müller Bau · Projekt: Bad · Zeitraum: 05.03.2025 bis … · "
            "Betrag: 1.000,50 bis … € · Suche: „ Müller “");
}

TEST_F(DocQueryTest, TotalsCountCreditNotesNegative) {
  DocList list = invoices.apply(books, docs, today);
  EXPECT_EQ(docTotals(books, list),
            (DocTotals{.net = "1250"_d, .gross = "1487.5"_d, .open = 1190}));
  EXPECT_EQ(docTotals(books, {}), DocTotals{});
}

TEST_F(DocQueryTest, CsvList) {
  docs[0].buyerName = "Müller \"Bau\"";
  docs[0].payments = {
      Payment{.date = at("2025-03-12"), .amount = 100},
      Payment{.date = at("2025-03-13"), .amount = "0.5"_d, .method = "Forderungsausfall"}};
  docs[1].subject = "=HYPERLINK(\"http://x\")";
  docs[2].buyerName = "-1+2";
  docs[3].buyerName = "@Ärger";
  books.byId["a"] = {"1000.004"_d, "1190.005"_d, "1089.505"_d};
  DocQuery q = invoices;
  q.sort = DocSort::dateAsc;
  std::string csv = docListCsv(books, q.apply(books, docs, today));
  EXPECT_EQ(
      csv,
      "Belegart;Nummer;Datum;Fällig;Kunde;Betreff;Netto;USt;Brutto;Bezahlt;Offen;Status\r\n"
      "\"Rechnung\";\"Entwurf\";01.02.2025;;\"'@Ärger\";\"\";50,00;9,50;59,50;0,00;0,00;"
      "\"Entwurf\"\r\n"
      "\"Rechnung\";\"RE-25-999\";10.03.2025;24.03.2025;\"Müller \"\"Bau\"\"\";\"Fliesen "
      "Bad\";1000,00;190,00;1190,01;100,50;1089,51;\"Offen\"\r\n"
      "\"Rechnung\";\"RE-25-1000\";10.03.2025;;\"anders gmbh\";\"'=HYPERLINK(\"\"http://"
      "x\"\")\";300,00;57,00;357,00;0,00;0,00;\"Bezahlt\"\r\n"
      "\"Gutschrift\";\"GU-25-1000\";01.04.2025;;\"'-1+2\";\"\";100,00;19,00;119,00;0,00;0,00;"
      "\"Bezahlt\"\r\n");
  EXPECT_EQ(docListCsv(books, {}),
            "Belegart;Nummer;Datum;Fällig;Kunde;Betreff;Netto;USt;Brutto;Bezahlt;Offen;Status\r\n");
}

// Python's csv module reads the Windows-1252 file back: the same cells,
// umlauts, the euro sign and typographic quotes mapped by the real table.
TEST_F(DocQueryTest, CsvReadsBackInPython) {
  docs[0].buyerName = "Müller \"Bau\" – €uro „Test“ Œ";
  docs[0].subject = "Emoji 😀 and 中";
  DocQuery q = invoices;
  q.sort = DocSort::dateAsc;
  std::string bytes = docListCsvAnsi(books, q.apply(books, docs, today));
  EXPECT_NE(bytes.find('\x80'), std::string::npos);  // the euro sign is 0x80, not "?"
  auto path = testing::testOutDir("model") / "dokumentliste.csv";
  std::ofstream(path, std::ios::binary) << bytes;
  std::string cmd =
      "python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1],encoding='cp1252',"
      "newline=''),delimiter=';')); print(len(r)); print(r[2][4]); print(r[2][5]); "
      "print(r[0][3]); print(r[2][10])\" " +
      path.string();
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  ASSERT_EQ(pclose(p), 0) << out;
  // What Windows-1252 lacks goes as its code point, never as "?".
  EXPECT_EQ(out,
            "5\nMüller \"Bau\" – €uro „Test“ Œ\nEmoji [U+1F600] and [U+4E2D]\nFällig\n1190,00\n");
}

}  // namespace
}  // namespace korvane

/*
 * Renders lists of business documents to PDF and checks the result through external command line
 * tools, by text, page count, page size and drawn rules. One test runs four documents through real
 * Books, so amounts come from the document lines. The others use a stub with fixed amounts, which
 * lets 150 documents or none be listed without setting up books. In each test a DocList of
 * pointers goes to docListPdf, keepPdf turns the bytes into a file, and the helpers read that file
 * back. The documents must therefore outlive the list that points at them.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/src/base/money.h"
#include "core/src/model/doc_query.h"
#include "core/src/render/pdf_invoice.h"
#include "core/src/sales/books.h"
#include "core/tests/support/pdf_tools.h"

namespace korvane {
namespace {

using korvane::testing::countOf;
using korvane::testing::expectSoundPdf;
using korvane::testing::flatText;
using korvane::testing::keepPdf;
using korvane::testing::pdfText;
using korvane::testing::runPdfTool;

LocalDateTime at(const char* iso) { return LocalDateTime::parse(iso); }

// Reads the number after "Pages:" in the pdfinfo output; std::stoi skips the padding and stops at
// the line end. Without such a line the result is -1, which no page count check here accepts.
int pdfPages(const std::filesystem::path& pdf) {
  std::string info = runPdfTool("pdfinfo '" + pdf.string() + "'").output;
  auto p = info.find("Pages:");
  return p == std::string::npos ? -1 : std::stoi(info.substr(p + 6));
}

// The page size pdfinfo reports, e.g. "841.89 x 595.28 pts".
std::string pageSize(const std::filesystem::path& pdf) {
  std::string info = runPdfTool("pdfinfo '" + pdf.string() + "'").output;
  auto p = info.find("Page size:");
  if (p == std::string::npos) return {};
  auto end = info.find(" pts", p);
  // The 10 is the length of "Page size:", so what remains is the text up to " pts". flatText takes
  // off the padding that pdfinfo puts in front of the value.
  return flatText(info.substr(p + 10, end - p - 10));
}

DocLine item(std::string_view qty, std::string_view price) {
  DocLine l;
  l.name = "Leistung";
  l.quantity = Decimal::parse(qty);
  l.price = Decimal::parse(price);
  l.taxKey = TaxKey::standard19;
  return l;
}

// Builds a document without a due date; a test that needs one sets it afterwards. Passing
// std::nullopt as number also leaves finalizedAt unset, as for the draft in the mixed list.
SalesDoc doc(std::string id, DocType type, DocStatus status, std::optional<std::string> number,
             const char* date, std::string buyer, std::string subject, std::vector<DocLine> lines) {
  SalesDoc d;
  d.id = std::move(id);
  d.type = type;
  d.status = status;
  d.number = std::move(number);
  d.date = at(date);
  d.buyerName = std::move(buyer);
  d.subject = std::move(subject);
  d.lines = std::move(lines);
  if (d.number) d.finalizedAt = d.date;
  return d;
}

// Figures given per document, for lists too long to set up through real books.
class FixedFigures : public DocFigures {
 public:
  Decimal net = "1000"_d;
  Decimal netOf(const SalesDoc&) const override { return net; }
  Decimal grossOf(const SalesDoc&) const override { return net * "1.19"_d; }
  Decimal openOf(const SalesDoc& d) const override {
    return d.status == DocStatus::paid ? Decimal{} : grossOf(d);
  }
  bool isOverdue(const SalesDoc&, const LocalDateTime&) const override { return false; }
};

TEST(DocListPdf, MixedListShowsHeaderRowsTotalsAndFooter) {
  CompanySettings firm;
  firm.name = "Muster Bau GmbH";
  Books books(firm);
  books.setDocuments({
      doc("a", DocType::invoice, DocStatus::open, "RE-25-1000", "2025-03-10T08:00:00",
          "Müller \"Bau\" & Söhne", "Fliesen Bad", {item("10", "100")}),
      doc("b", DocType::creditNote, DocStatus::open, "GS-25-7", "2025-03-12T08:00:00",
          "Müller \"Bau\" & Söhne", "Gutschrift Fliesen", {item("1", "100")}),
      doc("c", DocType::offer, DocStatus::draft, std::nullopt, "2025-03-14T08:00:00",
          "Schmidt GmbH",
          "Angebot über die Sanierung des Dachstuhls mit neuer Eindeckung und "
          "Dämmung zwischen "
          "den Sparren sowie Erneuerung der Dachrinnen",
          {item("2", "50")}),
      doc("d", DocType::invoice, DocStatus::cancelled, "RE-25-1001", "2025-03-15T08:00:00",
          "Weber KG", "Storniert", {item("1", "10")}),
  });
  // doc() takes no due date, so the first invoice gets it here, before pointers to the documents
  // are collected. It is the 24.03.2025 expected in the row of RE-25-1000.
  books.editDocuments([](std::vector<SalesDoc>& ds) { ds[0].dueDate = at("2025-03-24T00:00:00"); });
  DocList list;
  // The list holds pointers into the books and no copies, so the books must not be edited from
  // here on.
  for (const SalesDoc& d : books.documents()) list.push_back(&d);

  DocQuery query;
  query.status = DocStatusFilter::open;
  // The query supplies just the filter text "Status: offen" for the heading. It does not filter
  // the list, which still has the draft and the cancelled invoice, so all four rows and "4 Belege"
  // are expected.
  auto file = keepPdf("doc_list_mixed", docListPdf(books, list, PdfResources::load(),
                                                   query.describe(std::nullopt, std::nullopt),
                                                   "Belege", at("2025-12-31T17:45:00")));
  expectSoundPdf(file);
  EXPECT_EQ(pdfPages(file), 1);
  EXPECT_EQ(pageSize(file), "841.89 x 595.28");

  DocTotals sum = docTotals(BooksFigures(books), list);
  EXPECT_EQ(sum.net,
            "1010"_d);  // 1000 - 100 + 100 + 10: only the credit note counts negative
  std::string t = flatText(pdfText(file));
  for (const std::string& s : std::vector<std::string>{
           "Muster Bau GmbH · Belege", "Status: offen", "Stand 31.12.2025 · 4 Belege",
           "Nummer Datum Fällig Kunde Betreff Netto Brutto Offen Status",
           "RE-25-1000 10.03.2025 24.03.2025", "Müller \"Bau\" & Söhne", "1.000,00 1.190,00",
           // The credit note with the sign its sum gives it.
           "GS-25-7 12.03.2025", "-100,00 -119,00", "Entwurf 14.03.2025", "Dachrinnen", "Weber KG",
           "Seite 1 von 1",
           std::string("Summe ") + fmtDe(sum.net) + " " + fmtDe(sum.gross) + " " +
               fmtDe(sum.open)}) {
    EXPECT_NE(t.find(s), std::string::npos) << s << "\nin: " << t;
  }
  // The Summe string in the loop is built from docTotals, so it would follow a wrong total. These
  // figures are written out: 1190 - 119 + 119 + 11.90 = 1201.90 gross.
  EXPECT_NE(t.find("Summe 1.010,00 1.201,90"), std::string::npos) << t;
  for (DocStatus st : {DocStatus::open, DocStatus::draft, DocStatus::cancelled})
    EXPECT_NE(t.find(std::string(label(st))), std::string::npos) << label(st);

  // The sum row in bold, under a rule.
  std::string xml = runPdfTool("pdftohtml -xml -i -stdout '" + file.string() + "'", false).output;
  EXPECT_NE(xml.find("<b>Summe</b>"), std::string::npos);
  EXPECT_NE(xml.find("<b>" + fmtDe(sum.gross) + "</b>"), std::string::npos);
  auto words = korvane::testing::pdfWords(file);
  const auto* sumWord = korvane::testing::findWord(words, "Summe");
  const auto* weber = korvane::testing::findWord(words, "Weber");
  // Stops the test before the positions below are read through a null pointer.
  ASSERT_TRUE(sumWord && weber);
  // Weber KG is the last row of the list, so the space between its lower edge and the top of
  // "Summe" must hold exactly one rule.
  EXPECT_EQ(
      korvane::testing::horizontalRules(file, 1, weber->yMax + 1, sumWord->yMin, 28, 800).size(),
      1u);
}

TEST(DocListPdf, LongListRepeatsHeaderOnEveryPageAndAddsUpAtTheEnd) {
  FixedFigures figures;
  std::vector<SalesDoc> docs;
  docs.reserve(150);
  // Each third document is paid, which gives 50 paid and 100 open ones. The line list can stay
  // empty because FixedFigures supplies the amounts.
  for (int i = 1; i <= 150; ++i)
    docs.push_back(doc(std::to_string(i), DocType::invoice,
                       i % 3 ? DocStatus::open : DocStatus::paid, "RE-" + std::to_string(1000 + i),
                       "2025-05-02T09:00:00", "Kunde " + std::to_string(i), "Wartung", {}));
  DocList list;
  // Pointers are taken in a second loop, once the vector has its final size; growth during filling
  // could move the documents and leave them dangling.
  for (const SalesDoc& d : docs) list.push_back(&d);

  auto file =
      keepPdf("doc_list_long", docListPdf(figures, list, PdfResources::load(), "", "Rechnungen",
                                          "Muster Bau GmbH", at("2025-06-01T08:00:00")));
  expectSoundPdf(file);
  int pages = pdfPages(file);
  // With one page the loop would prove nothing about repeated headers, and -1 from pdfPages would
  // skip it altogether.
  ASSERT_GT(pages, 1);
  for (int p = 1; p <= pages; ++p) {
    std::string t = flatText(pdfText(file, p));
    EXPECT_NE(t.find("Muster Bau GmbH · Rechnungen Stand 01.06.2025 · 150 Belege"),
              std::string::npos)
        << p;
    EXPECT_NE(t.find("Nummer Datum Fällig Kunde Betreff Netto Brutto Offen Status"),
              std::string::npos)
        << p;
    EXPECT_NE(t.find("Seite " + std::to_string(p) + " von " + std::to_string(pages)),
              std::string::npos)
        << p;
    // Compares two truth values, so it fails both when the sum is missing on the last page and
    // when it shows up on an earlier one.
    EXPECT_EQ(t.find("Summe") != std::string::npos, p == pages) << p;
  }
  std::string all = pdfText(file);
  // Exactly one hit per number shows that no row is lost or printed twice at a page break.
  for (int i = 1; i <= 150; ++i)
    EXPECT_EQ(countOf(all, "RE-" + std::to_string(1000 + i) + " "), 1) << i;
  // 150 × 1000 net, 1190 gross; the 50 paid ones are not open.
  EXPECT_NE(flatText(all).find("Summe 150.000,00 178.500,00 119.000,00"), std::string::npos);
}

TEST(DocListPdf, EmptyListHasHeaderRowAndZeroSums) {
  FixedFigures figures;
  auto file =
      keepPdf("doc_list_empty", docListPdf(figures, {}, PdfResources::load(), "", "Angebote",
                                           "Muster Bau GmbH", at("2025-06-01T08:00:00")));
  expectSoundPdf(file);
  std::string t = flatText(pdfText(file));
  // Compares the whole text, so any extra output fails too, such as a leftover separator for the
  // empty filter text. The sums are zero although the stub answers 1000 for any document, as there
  // is none to ask about.
  EXPECT_EQ(t,
            "Muster Bau GmbH · Angebote Stand 01.06.2025 · 0 Belege Nummer Datum "
            "Fällig Kunde "
            "Betreff Netto Brutto Offen Status Summe 0,00 0,00 0,00 Seite 1 von 1");
}

}  // namespace
}  // namespace korvane

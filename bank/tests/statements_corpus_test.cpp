// Every statement file of the shared corpora through the readers as the
// bank page uses them, the results written to testout/bank/statements.csv
// and checked from outside (aqbanking for MT940, Python for camt).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bank/src/fints_mapping.h"
#include "core/src/bank/bank.h"
#include "core/src/base/errors.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "fints/src/formats/statement_readers.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

using korvane::testing::fileBytes;

// Runs every file of the MT940 corpus and every .xml file of the camt corpus through
// readStatement, which picks a reader from content and file name, and notes each outcome as one
// CSV row. Camt statements and reports are read a second time by the FinTS reader, and the booked
// sums of both must agree. The finished table then goes to a Python script together with the
// corpora. The files are sorted because directory iteration has no fixed order; this keeps the
// rows in the same order from run to run.
std::vector<fs::path> filesBelow(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Quotes a field only when it holds the separator, a quote or a line break, and doubles inner
// quotes: a;"b becomes "a;""b".
std::string csvField(const std::string& s) {
  if (s.find_first_of(";\"\n\r") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

struct Reading {
  std::string reader;
  std::optional<std::vector<BankTransaction>> transactions;
  std::string error;
};

// As the bank page reads a picked file: MT940 when it looks like it, else
// the statement importer.
Reading readStatement(const std::string& bytes, const std::string& name) {
  const std::string text = BankImporter::_decode(bytes);
  Reading r;
  // For text of nothing but whitespace the start is text.size(), so lead is empty; substr with
  // npos would throw.
  const std::string lead = text.substr(text.find_first_not_of(" \t\r\n") == std::string::npos
                                           ? text.size()
                                           : text.find_first_not_of(" \t\r\n"));
  r.reader = looksLikeMt940(text)                              ? "mt940"
             : lead.starts_with("<") || name.ends_with(".xml") ? "camt"
                                                               : "csv";
  // Only a FormatError counts as a rejection. Any other exception leaves this function and fails
  // the EXPECT_NO_THROW in the test.
  try {
    r.transactions =
        r.reader == "mt940" ? parseMt940(text) : BankImporter().parse(bytes, name).transactions;
  } catch (const FormatError& e) {
    r.error = e.what();
  }
  return r;
}

Decimal sumOf(const std::vector<BankTransaction>& txs) {
  Decimal s;
  for (const auto& t : txs) s += t.amount;
  return s;
}

TEST(StatementsCorpus, EveryFileIsReadOrRejectedWithItsMessage) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const fs::path out = korvane::testing::testOutDir("bank") / "statements.csv";
  std::ofstream table(out, std::ios::binary);
  table << "file;reader;result;count;sum\n";
  std::vector<fs::path> files = filesBelow(corpora / "mt940");
  for (const fs::path& p : filesBelow(corpora / "camt"))
    if (p.extension() == ".xml") files.push_back(p);
  int mt940Read = 0, camtCompared = 0;
  for (const fs::path& p : files) {
    const std::string bytes = fileBytes(p);
    const std::string name = p.filename().string();
    Reading r;
    EXPECT_NO_THROW(r = readStatement(bytes, name)) << p;
    const std::string rel = fs::relative(p, corpora).string();
    table << csvField(rel) << ";" << r.reader << ";"
          << csvField(r.transactions ? "ok" : "error: " + r.error) << ";"
          << (r.transactions ? std::to_string(r.transactions->size()) : "") << ";"
          << (r.transactions ? sumOf(*r.transactions).toString() : "") << "\n";
    if (r.reader == "mt940" && r.transactions) ++mt940Read;
    // Both camt readers agree on what is booked.
    const bool reportOrStatement = bytes.find("BkToCstmrStmt") != std::string::npos ||
                                   bytes.find("BkToCstmrAcctRpt") != std::string::npos;
    // Only camt.052 and camt.053 documents are compared; a camt.054 notification has neither
    // element name and is left out.
    if (r.reader != "camt" || !reportOrStatement || !r.transactions) continue;
    std::vector<fints::Transaction> fints;
    try {
      fints = fints::camtTransactions({bytes}, {});
    } catch (const FormatError& e) {
      // A document without statements: nothing booked either way.
      EXPECT_TRUE(r.transactions->empty()) << rel << ": " << e.what();
      continue;
    }
    // Entries the FinTS reader marks with another status are left out, while the importer's sum
    // takes all its transactions, so one it wrongly returned as booked would shift the sum.
    Decimal booked;
    for (const auto& t : fints)
      if (t.status == fints::TransactionStatus::booked)
        booked += Decimal::parse(t.amount.toDecimalString());
    EXPECT_EQ(booked, sumOf(*r.transactions)) << rel;
    ++camtCompared;
  }
  // Closing flushes the rows to disk before the script opens the table.
  table.close();
  // These minimums make the test fail if the corpora shrink or a reader starts rejecting most
  // files, which the loop alone would accept.
  EXPECT_GT(mt940Read, 30);
  EXPECT_GT(camtCompared, 15);

  if (korvane::testing::runTool("command -v aqbanking-cli >/dev/null").exitCode != 0)
    GTEST_SKIP() << "aqbanking-cli fehlt (tools/install-deps.sh)";
  const fs::path work = korvane::testing::testOutDir("bank") / "oracle";
  fs::create_directories(work);
  auto check = korvane::testing::runTool(
      korvane::testing::debianPython() + " " +
      korvane::testing::shellQuote(KORVANE_SOURCE_DIR "/bank/tests/statements_oracle.py") + " " +
      korvane::testing::shellQuote(out.string()) + " " +
      korvane::testing::shellQuote(corpora.string()) + " " +
      korvane::testing::shellQuote(work.string()) + " 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  std::cout << check.output;
}

}  // namespace
}  // namespace korvane

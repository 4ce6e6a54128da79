// Random mutations of every statement and CSV sample, fed to every reader of
// outside bank files: each must read the text or refuse it with a format
// error, and never crash (asan). Fixed seed and few rounds here;
// tools/fuzz-bank-files.sh runs many more.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "bank/src/fints_mapping.h"
#include "core/src/bank/bank.h"
#include "core/src/bank/csv_import.h"
#include "core/src/base/errors.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "fints/src/formats/mt940.h"
#include "fints/src/formats/statement_readers.h"
#include "fints/src/util/bank_xml.h"
#include "fints/src/util/text_encoding.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

using korvane::testing::fileBytes;

// Works on its own copy and draws every choice from rng, so the same generator state gives the
// same mutation.
std::string mutated(std::string s, std::mt19937& rng) {
  // Besides tags and delimiters of the formats there are pieces meant to hurt: \xFF is never valid
  // in UTF-8, \xC3 starts a two-byte character without its second byte, \xEF\xBB\xBF is a byte
  // order mark in the wrong place, &#x0; names a character XML forbids, and 31 February does not
  // exist.
  static const std::vector<std::string> tokens = {":61:",
                                                  ":86:",
                                                  ":20:",
                                                  ":62F:",
                                                  "?20",
                                                  "@@",
                                                  "\r\n",
                                                  "\n-",
                                                  "<",
                                                  ">",
                                                  "</",
                                                  "&",
                                                  "&#x0;",
                                                  "<!DOCTYPE",
                                                  "<![CDATA[",
                                                  "\"",
                                                  ";",
                                                  ",",
                                                  "\xFF",
                                                  "\xC3",
                                                  "\xEF\xBB\xBF",
                                                  "9999999999999999",
                                                  "CRDT",
                                                  "DBIT",
                                                  "<Ntry>",
                                                  "</Ntry>",
                                                  "-",
                                                  ".",
                                                  "31.02.2024",
                                                  "EREF+",
                                                  "SVWZ+"};
  // One to four edits.
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    // Ranges from 0 to the size inclusive, so an insertion can also land at the very end. Drawn
    // anew for each edit, because the one before may have changed the length.
    const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 6) {
      case 0:  // flip a byte
        // At the end position there is no byte to change, and the edit does nothing.
        if (at < s.size()) s[at] = static_cast<char>(rng() % 256);
        break;
      case 1:  // insert a token of the formats
        s.insert(at, tokens[rng() % tokens.size()]);
        break;
      case 2:  // cut a piece out
        // Removes up to 63 bytes; erase stops at the end of the string by itself, and at never
        // exceeds the size, which would throw.
        s.erase(at, rng() % 64);
        break;
      case 3:  // repeat a piece
        // substr makes a copy first, so the string is not read while it grows.
        s.insert(at, s.substr(at, rng() % 200));
        break;
      case 4:  // cut off the end
        // Only ever shortens, as at is at most the size. At 0 the text becomes empty, and later
        // edits must cope with that.
        s.resize(at);
        break;
      default:  // swap two bytes
        // The check avoids a modulo by zero; at % size turns the end position into 0.
        if (!s.empty()) std::swap(s[at % s.size()], s[rng() % s.size()]);
    }
  }
  return s;
}

// Cuts the bytes into pieces at random places, as FinTS pages may.
std::vector<std::string> pieces(const std::string& s, std::mt19937& rng) {
  // Joined again, the pieces give the input; an empty input gives no piece at all. A cut may fall
  // inside a tag or a multi-byte character.
  std::vector<std::string> out;
  for (std::size_t at = 0; at < s.size();) {
    // At least 1, or the loop would not advance. The last piece may be shorter than n, since
    // substr stops at the end.
    const std::size_t n = 1 + rng() % 400;
    out.push_back(s.substr(at, n));
    at += n;
  }
  return out;
}

TEST(BankFilesCorpus, RandomMutationsAreReadOrRefusedWithAFormatError) {
  KORVANE_REQUIRE_CORPORA(corpora);
  int rounds = 2;
  // atoi gives 0 for text that is no number; at least one round runs anyway.
  if (const char* env = std::getenv("KORVANE_FUZZ_ROUNDS")) rounds = std::max(1, std::atoi(env));
  std::vector<fs::path> files;
  for (const char* topic : {"mt940", "camt", "datev"})
    for (const auto& e : fs::recursive_directory_iterator(corpora / topic))
      if (e.is_regular_file() && e.path().extension() != ".xsd" && e.path().extension() != ".md")
        files.push_back(e.path());
  // The order of a directory walk is unspecified. Without sorting, the same seed would mutate
  // other files on another machine.
  std::sort(files.begin(), files.end());
  // Keeps a nearly empty sample directory from passing as a success.
  ASSERT_GT(files.size(), 100u);

  using Reader = std::function<void(const std::string&, std::mt19937&)>;
  // The name is printed on failure. The readers share one signature, though only mt940Transactions
  // uses the generator, to cut its input into pages.
  const std::vector<std::pair<const char*, Reader>> readers = {
      {"Mt940.parse",
       [](const std::string& b, std::mt19937&) { fints::Mt940::parse(fints::decodeBankText(b)); }},
      {"mt940Transactions",
       [](const std::string& b, std::mt19937& rng) {
         fints::mt940Transactions(pieces(b, rng), std::string("EUR"), pieces(b, rng));
       }},
      {"camtTransactions",
       [](const std::string& b, std::mt19937&) { fints::camtTransactions({b}, {b}); }},
      {"parseBankXml",
       [](const std::string& b, std::mt19937&) { fints::parseBankXml(fints::decodeXmlText(b)); }},
      {"parseMt940",
       [](const std::string& b, std::mt19937&) { parseMt940(BankImporter::_decode(b)); }},
      {"BankImporter.parse",
       [](const std::string& b, std::mt19937&) { BankImporter().parse(b, "datei.csv"); }},
      {"BankImporter.parse xml",
       [](const std::string& b, std::mt19937&) { BankImporter().parse(b, "datei.xml"); }},
      {"CsvImporter.contacts",
       [](const std::string& b, std::mt19937&) { CsvImporter().contacts(b); }},
      {"CsvImporter.articles",
       [](const std::string& b, std::mt19937&) { CsvImporter().articles(b); }},
  };
  unsigned seed = 940053;
  if (const char* env = std::getenv("KORVANE_FUZZ_SEED"))
    seed = static_cast<unsigned>(std::atol(env));
  // One generator runs through all rounds, files and readers, so an input depends on everything
  // drawn before it.
  std::mt19937 rng(seed);
  int refused = 0, read = 0;
  for (int round = 0; round < rounds; ++round)
    for (const fs::path& p : files) {
      // Mutated once per file and round, so all readers see the same bytes.
      const std::string input = mutated(fileBytes(p), rng);
      for (const auto& [name, reader] : readers) {
        try {
          reader(input, rng);
          ++read;
        } catch (const FormatError&) {
          ++refused;
        } catch (const std::exception& e) {
          const fs::path kept = korvane::testing::testOutDir("bank") / "fuzz-failure.bin";
          // Written before FAIL, which leaves the test at once; the exact bytes can then be
          // replayed without repeating the run.
          korvane::testing::writeOut(kept, input);
          FAIL() << name << " on a mutation of " << p << " (kept as " << kept << "): " << e.what();
        }
      }
    }
  // Both outcomes must occur: mutations so mild that nothing is refused, or so harsh that nothing
  // is read, would test little.
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace korvane

// Mutants of the CSV fixtures (flipped bytes, cut and doubled spans, quotes,
// separators, control bytes, broken UTF-8) through the whole import under the
// sanitizers: each imports or is refused with a German message, and a
// refusal leaves the repository as it was. The seed is fixed;
// KORVANE_CSV_MUTANTS raises the count for longer runs.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/src/bank/csv_import.h"
#include "core/tests/support/mutation.h"
#include "data/src/store_import.h"
#include "data/tests/store_fixture.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A refusal must speak to the user: no English, no empty text.
struct Refused {};

class StoreImportFuzz : public testing::StoreFixture {};

TEST_F(StoreImportFuzz, MutantsOfTheFixturesImportOrAreRefused) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fs::path(KORVANE_SOURCE_DIR) / "testdata/contacts"))
    files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 6u);
  testing::Mutator mutate(
      {"\"", ";", ",", "\t", "\r\n", "\n", "\"\"", std::string(1, '\0'), "\x01", "\xFF", "\xC3",
       "\xEF\xBB\xBF", "Firma", "Bezeichnung", "99999999999999999999", "-1"},
      20261231);
  const std::size_t count = testing::mutantCount("KORVANE_CSV_MUTANTS", 60);
  std::size_t imported = 0, refused = 0;
  for (const fs::path& file : files) {
    const bool articles = file.filename().string().starts_with("artikel");
    testing::expectEveryMutantHandled<Refused>(
        "contacts/fuzz", file.stem().string(), testing::fileBytes(file), count, mutate,
        [&](const std::string& mutant) {
          const std::size_t before = articles ? store_->articles.size() : store_->contacts.size();
          try {
            const ImportCount n = articles
                                      ? importArticles(*store_, CsvImporter().articles(mutant))
                                      : importContacts(*store_, CsvImporter().contacts(mutant));
            const std::size_t after = articles ? store_->articles.size() : store_->contacts.size();
            if (after != before + n.imported) throw std::logic_error("Zählung stimmt nicht");
            ++imported;
          } catch (const std::logic_error&) {
            throw;
          } catch (const std::runtime_error& e) {
            // FormatError and StateError carry the user's message.
            const std::string m = e.what();
            const bool german =
                m.starts_with("CSV") || m.starts_with("Kontakt „") || m.starts_with("Keine freie");
            if (!german) throw std::logic_error("Meldung: " + m);
            if ((articles ? store_->articles.size() : store_->contacts.size()) != before)
              throw std::logic_error("Abgelehnt, aber gespeichert: " + m);
            ++refused;
          }
        },
        std::chrono::seconds(5));
  }
  EXPECT_GT(imported, 0u);
  EXPECT_GT(refused, 0u);
  // What the cache holds is what reached the file.
  const std::size_t contacts = store_->contacts.size(), articles = store_->articles.size();
  reopen();
  EXPECT_EQ(store_->contacts.size(), contacts);
  EXPECT_EQ(store_->articles.size(), articles);
}

}  // namespace
}  // namespace korvane

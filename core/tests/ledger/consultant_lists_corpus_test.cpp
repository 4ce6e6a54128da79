// The consultant's lists against outside files: every DATEV file of the
// corpus read as an account list (Python's csv module tells what a
// "Kontenbeschriftungen" file holds), and random mutants of those files and
// of hand-made balance lists, which both readers must answer with an import.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "core/src/base/json.h"
#include "core/src/ledger/advisor_balance.h"
#include "core/src/ledger/ledger_accounts.h"
#include "core/tests/support/mutation.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

std::vector<std::filesystem::path> datevFiles(const std::filesystem::path& corpora) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(corpora / "datev"))
    if (e.is_regular_file() && e.path().extension() == ".csv") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Never thrown: the readers fail on no content at all.
struct NoFailureAllowed : std::exception {};

TEST(AccountListCorpus, EveryDatevFileReadsItsAccountsOrNamesItsCategory) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const std::vector<std::filesystem::path> files = datevFiles(corpora);
  ASSERT_GE(files.size(), 15u);
  int labelFiles = 0;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const testing::ToolResult oracle = testing::runTool(
        testing::debianPython() + " " +
        testing::shellQuote(KORVANE_SOURCE_DIR "/core/tests/ledger/datev_accounts.py") + " " +
        testing::shellQuote(file.string()));
    ASSERT_EQ(oracle.exitCode, 0) << oracle.output;
    const Json expected = Json::parse(oracle.output);
    const int category = expected.at("category").get<int>();
    const AccountImport read = parseAccountList(testing::fileBytes(file), "SKR03");
    if (category != 20) {
      EXPECT_TRUE(read.accounts.empty());
      EXPECT_EQ(read.format, "DATEV");
      EXPECT_EQ(read.skipped,
                std::vector<std::string>{"Keine DATEV-Kontenbeschriftungen "
                                         "(Datenkategorie " +
                                         std::to_string(category) + ", erwartet 20)"});
      continue;
    }
    ++labelFiles;
    EXPECT_EQ(read.format, "DATEV Kontenbeschriftungen");
    EXPECT_TRUE(read.skipped.empty()) << read.skipped.front();
    const Json& lines = expected.at("accounts");
    ASSERT_EQ(read.accounts.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(read.accounts[i].number, normalizeAccountNumber(lines[i][0].get<std::string>()));
      EXPECT_EQ(read.accounts[i].name, lines[i][1].get<std::string>());
      EXPECT_EQ(read.accounts[i].source, AccountSource::advisor);
    }
  }
  EXPECT_EQ(labelFiles, 2);
}

TEST(AccountListCorpus, MutantsOfTheDatevFilesAreAnsweredWithAnImport) {
  KORVANE_REQUIRE_CORPORA(corpora);
  testing::Mutator mutate({";", "\"", "\r\n", "\"EXTF\";700;20;", "\xfc", "\xc3", "99999999"});
  const std::size_t count = testing::mutantCount("KORVANE_FUZZ_MUTANTS", 150);
  for (const std::filesystem::path& file : datevFiles(corpora)) {
    const std::string bytes = testing::fileBytes(file);
    testing::expectEveryMutantHandled<NoFailureAllowed>(
        "accounts", file.stem().string(), bytes, count, mutate,
        [](const std::string& mutant) {
          // Lines without a name or on personal accounts go without a
          // message; every account read has a number and a name.
          const AccountImport read = parseAccountList(mutant, "SKR04");
          for (const LedgerAccount& a : read.accounts)
            if (a.number.size() < 4 || a.name.empty())
              throw std::runtime_error("Konto „" + a.number + "“ ohne Nummer oder Namen");
        },
        std::chrono::milliseconds(2000));
  }
}

TEST(AdvisorBalanceMutants, HandMadeListsAreAnsweredWithAnImport) {
  const std::vector<std::string> lists = {
      "Summen- und Saldenliste 2024\nKonto;Bezeichnung;Saldo\n1200;Bank;1.000,00 S\n"
      "10001;Meier;500,00 S\n0800;Kapital;1.500,00 H\n",
      "Kto\tName\tSaldo\tS/H\n1200\tBank\t1000,00\tS\n0800\tKapital\t1000,00\tH\n",
      "sachkonto,bezeichnung,saldo soll,saldo haben\n1200,Bank,\"1.000,00\",\n"
      "0800,Kapital,,\"1.000,00\"\n",
      "Konto;Bezeichnung;Saldo\n1200;Bank M\xFC"
      "nchen;-1.234,56\n"};
  testing::Mutator mutate(
      {";", "\t", ",", "\"", "S", "H", "-", "1.000,00", "\xef\xbb\xbf", "Saldo Soll", "Konto"});
  const std::size_t count = testing::mutantCount("KORVANE_FUZZ_MUTANTS", 400);
  for (std::size_t i = 0; i < lists.size(); ++i)
    testing::expectEveryMutantHandled<NoFailureAllowed>(
        "balances", "list-" + std::to_string(i), lists[i], count, mutate,
        [](const std::string& mutant) {
          // A list of its column line alone reads nothing, without a message.
          const AdvisorBalanceImport read = parseAdvisorBalances(mutant);
          for (const AdvisorBalance& b : read.balances)
            if (b.account.size() < 4) throw std::runtime_error("Konto " + b.account);
        },
        std::chrono::milliseconds(2000));
}

}  // namespace
}  // namespace korvane

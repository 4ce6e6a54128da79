/*
 * Checks the bank directory: reading the CSV list, finding a bank by code or IBAN, judging
 * addresses, and the stored JSON form. Most cases build a small CSV text on a shared header line
 * and compare the parsed institutes. The last one works on a real file in Qt's test location and
 * unloads the directory between steps, so that each load has to read the disk.
 */
#include "bank/src/bank_directory.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardPaths>

#include <filesystem>
#include <fstream>

#include "bank/src/bank_directory_store_io.h"
#include "core/src/base/errors.h"
#include "fints/tests/support/qt_loop.h"

namespace korvane {
namespace {

// Gives the message of the FormatError, or "passed" when parsing succeeds, which equals none of
// the expected messages. Other exceptions go through and fail the test.
std::string failureOf(std::string_view bytes) {
  try {
    FintsDirectory::parseCsv(bytes);
  } catch (const FormatError& e) {
    return e.what();
  }
  return "passed";
}

const std::string kHeader = "Nr.;BLZ;BIC;Institut;Ort;PIN/TAN-Zugang URL\n";

TEST(BankDirectoryCsv, ColumnsRowsAndSkippedLines) {
  // The header varies in case and blanks, and the line ends mix "\r\n" with a lone "\r". Three
  // rows must drop out: the seven-digit code, the http address and the second row for 12030000,
  // where the first one wins.
  const auto d = FintsDirectory::parseCsv(
      "NR. ; BLZ ;Bic;  INSTITUT ;Ort;PIN/TAN-Zugang   URL\r\n"
      "1;1203 0000;BYLADEM1001;Testbank;Berlin;https://bank.example/fints\r\n"
      "2;1234567;X;Sieben;Ort;https://seven.example/\r\n"
      "3;10000000;X;Klartext;Ort;http://plain.example/\r\n"
      "4;12030000;X;Zweite Zeile;Ort;https://other.example/\r\n"
      "\r\n"
      "5;20000000;;Ohne Ort;;https://bank.example/fints\r");
  ASSERT_EQ(d.length(), 2u);
  EXPECT_EQ(d.institutes[0], (FintsInstitute{"12030000", "Testbank", "Berlin", "BYLADEM1001",
                                             "https://bank.example/fints"}));
  EXPECT_EQ(d.institutes[0].label(), "Testbank, Berlin");
  EXPECT_EQ(d.institutes[1].label(), "Ohne Ort");
  EXPECT_FALSE(d.imported.empty());
  // Two institutes with one address keep it once.
  const Json j = d.toJson();
  EXPECT_EQ(j["urls"].size(), 1u);
  const auto back = FintsDirectory::fromJson(Json::parse(j.dump()));
  EXPECT_EQ(back.institutes, d.institutes);
  EXPECT_EQ(back.imported, d.imported);
}

TEST(BankDirectoryCsv, ThreeMessages) {
  // One text for each stage: nothing but blank lines, a header whose address column is misnamed,
  // and a correct header whose only row has a four-digit code.
  EXPECT_EQ(failureOf(" \n\r\n"), "Die Datei ist leer.");
  EXPECT_EQ(failureOf("BLZ;Institut;PIN-TAN URL\n12030000;A;https://a/\n"),
            "Das ist keine FinTS-Bankenliste: Spalten „BLZ“, „Institut“ und „PIN/TAN-Zugang URL“ "
            "fehlen.");
  EXPECT_EQ(failureOf(kHeader + "1;1203;X;A;B;https://a/\n"),
            "Die Liste enthält keine Bank mit FinTS-Adresse (https://).");
}

TEST(BankDirectoryCsv, EncodingsAndQuotes) {
  // The byte FC is "ü" in Latin-1 but never valid in UTF-8, so the reader has to tell the
  // encodings apart by content.
  const std::string latin1 = kHeader + "1;12030000;X;Sparkasse M\xFCnchen;M\xFCnchen;https://a/\n";
  EXPECT_EQ(FintsDirectory::parseCsv(latin1).institutes[0].name, "Sparkasse München");
  const std::string utf8 = kHeader + "1;12030000;X;Sparkasse München;München;https://a/\n";
  // A byte order mark ahead of the header must not change the result.
  EXPECT_EQ(FintsDirectory::parseCsv("\xEF\xBB\xBF" + utf8).institutes,
            FintsDirectory::parseCsv(utf8).institutes);
  // Inside quotes a doubled quote stands for one, and a semicolon belongs to the name instead of
  // ending the field.
  const auto quoted = FintsDirectory::parseCsv(
      kHeader + "1;12030000;X;\"Bank \"\"Nord\"\"; Filiale\";Kiel;https://a/\n");
  EXPECT_EQ(quoted.institutes[0].name, "Bank \"Nord\"; Filiale");
  // A quote inside a name is a character, not the start of quoting: the row stays.
  const auto inner = FintsDirectory::parseCsv(
      kHeader + "1;12030000;X;Volksbank 5\" Süd;Ulm;https://a/\n2;20000000;X;B;C;https://b/\n");
  ASSERT_EQ(inner.length(), 2u);
  EXPECT_EQ(inner.institutes[0].name, "Volksbank 5\" Süd");
}

TEST(BankDirectoryLookup, BankCodesAndIbans) {
  const auto d = FintsDirectory::parseCsv(kHeader + "1;12030000;X;A;B;https://a/\n");
  // In a German IBAN the bank code is characters 5 to 12. The Austrian one has the full 22
  // characters and fails by its country alone; the last German one is a character short.
  struct Case {
    std::string text;
    std::optional<std::string> code;
  } cases[] = {{"12030000", "12030000"},
               {" 1203 0000 ", "12030000"},
               {"DE02 1203 0000 0001 2345 67", "12030000"},
               {"de02120300000001234567", "12030000"},
               {"AT02120300000001234567", std::nullopt},
               {"1203000", std::nullopt},
               {"DE0212030000000123456", std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(bankCodeFrom(c.text), c.code) << c.text;
    // The directory holds just 12030000, so a lookup must hit exactly where a code was extracted.
    EXPECT_EQ(d.lookup(c.text) != nullptr, c.code.has_value()) << c.text;
  }
}

TEST(BankDirectoryLookup, SecureAddresses) {
  // Blanks around the address, an upper-case scheme and a port are accepted; a missing host or a
  // user name and password are refused.
  for (const char* ok : {"https://bank.example/fints", " HTTPS://bank.example ", "https://a:443/x"})
    EXPECT_TRUE(isSecureBankUrl(ok)) << ok;
  for (const char* bad : {"http://bank.example", "https://", "https://u:p@bank.example/",
                          "bank.example", "", "ftp://bank.example"})
    EXPECT_FALSE(isSecureBankUrl(bad)) << bad;
}

// A stored index beyond the list is named, not cast (1e300 overflowed the cast).
TEST(BankDirectoryFile, AnIndexOutOfRangeIsDamage) {
  // The list has one address, so 0 is the only valid index and 1 is the first beyond it.
  // 18446744073709551615 is 2^64 - 1, which would turn into -1 in a signed 64-bit type, and 0.5 is
  // no whole number.
  for (const std::string index : {"1e300", "-1e300", "18446744073709551615", "-1", "1", "0.5"}) {
    const Json j = Json::parse(R"({"institutes":[["12030000","a","b","c",)" + index +
                               R"(]],"urls":["https://a/"]})");
    try {
      (void)FintsDirectory::fromJson(j);
      ADD_FAILURE() << index;
    } catch (const FormatError& e) {
      EXPECT_STREQ(e.what(), "Bankenliste beschädigt: Adressnummer außerhalb des Wertebereichs")
          << index;
    }
  }
  // The same document with index 0 loads, so the failures above come from the index alone.
  EXPECT_EQ(FintsDirectory::fromJson(Json::parse(
                R"({"institutes":[["12030000","a","b","c",0]],"urls":["https://a/"]})"))
                .length(),
            1u);
}

// Bank codes in falling order were inserted at the front of a sorted vector:
// quadratic. Any order gives the same directory, in file order.
TEST(BankDirectoryCsv, FallingCodesReadLikeRisingOnes) {
  std::string falling = kHeader, rising = kHeader;
  constexpr int kRows = 20'000;
  for (int i = 0; i < kRows; ++i) {
    // The codes run from 99999999 down to 99980000, which is 99999999 - 19999.
    falling += "1;" + std::to_string(99'999'999 - i) + ";BIC;Bank " + std::to_string(i) + ";Ort;https://a/\n";
    rising += "1;" + std::to_string(10'000'000 + i) + ";BIC;Bank;Ort;https://a/\n";
  }
  const auto d = FintsDirectory::parseCsv(falling);
  ASSERT_EQ(d.length(), static_cast<std::size_t>(kRows));
  // The first row stays in front although its code is the highest, while find still reaches both
  // ends. 99979999 lies just below the last code and must not be found.
  EXPECT_EQ(d.institutes.front().blz, "99999999");
  EXPECT_EQ(d.find("99980000")->name, "Bank 19999");
  EXPECT_EQ(d.find("99999999")->name, "Bank 0");
  EXPECT_FALSE(d.find("99979999"));
  EXPECT_EQ(FintsDirectory::parseCsv(rising).length(), static_cast<std::size_t>(kRows));
}

TEST(BankDirectoryFile, SaveLoadDamageAndClear) {
  fints::testing::qtApp();
  // Must come before the path is asked for: the whole folder is deleted below, and outside test
  // mode that would be the user's own.
  QStandardPaths::setTestModeEnabled(true);
  const auto dir = std::filesystem::path(_directoryFile()).parent_path();
  std::filesystem::remove_all(dir);
  FintsDirectory::_unload();
  EXPECT_TRUE(FintsDirectory::load().isEmpty());

  const auto d = FintsDirectory::parseCsv(kHeader + "1;12030000;X;A;B;https://a/\n");
  FintsDirectory::save(d);
  FintsDirectory::_unload();
  EXPECT_EQ(FintsDirectory::load().institutes, d.institutes);

  // Cut-off JSON, a list at the top level, an index without addresses, an entry that is no list,
  // and indexes far out of range or negative. Here load must give an empty directory, where
  // fromJson throws.
  for (const std::string damaged :
       {"{", "[]", R"({"institutes":[["1","a","b","c",5]],"urls":[]})",
        R"({"institutes":[7],"urls":["https://a/"]})",
        R"({"institutes":[["1","a","b","c",1e300]],"urls":["https://a/"]})",
        R"({"institutes":[["1","a","b","c",-1e300]],"urls":["https://a/"]})",
        R"({"institutes":[["1","a","b","c",-1]],"urls":["https://a/"]})"}) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // load reads it.
    std::ofstream(_directoryFile()) << damaged;
    FintsDirectory::_unload();
    EXPECT_TRUE(FintsDirectory::load().isEmpty()) << damaged;
  }
  FintsDirectory::clear();
  EXPECT_FALSE(std::filesystem::exists(_directoryFile()));
  EXPECT_TRUE(FintsDirectory::load().isEmpty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvane

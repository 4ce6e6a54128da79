#include "ui/settings/recovery.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include <QVariant>

#include "core/src/sync/db_crypt.h"
#include "core/tests/support/test_paths.h"

namespace korvane::ui {
namespace {

Bytes keyOf(unsigned char fill) { return Bytes(32, fill); }

TEST(RecoveryConfirm, LastGroupRetyped) {
  std::string code = recoveryCodeOf(keyOf(7));
  std::string last = lastGroupOf(code);
  ASSERT_EQ(last.size(), 4u);
  EXPECT_TRUE(lastGroupMatches(code, last));
  std::string lower;
  for (char c : last) lower += static_cast<char>(std::tolower(c));
  EXPECT_TRUE(lastGroupMatches(code, "  " + lower + "\n"));
  // "o" for zero is accepted; "I" or "L" for one are not.
  EXPECT_TRUE(lastGroupMatches("AAAA-0001", "oo01"));
  EXPECT_FALSE(lastGroupMatches("AAAA-0001", "000I"));
  EXPECT_FALSE(lastGroupMatches("AAAA-0001", "000L"));
  EXPECT_FALSE(lastGroupMatches("AAAA-0001", "0001X"));
  RecoveryModel m;
  m.setProperty("code", QString::fromStdString(code));
  EXPECT_FALSE(m.confirmLastGroup("ZZZZ"));
  EXPECT_EQ(m.error().toStdString(),
            "Stimmt nicht mit dem Schlüssel überein. Bitte die letzte Gruppe vom Ausdruck "
            "abtippen.");
  EXPECT_TRUE(m.confirmLastGroup(QString::fromStdString(last)));
  EXPECT_EQ(m.error(), "");
}

TEST(RecoveryCodeInput, AcceptsSloppyCodesAndRefusesTheCurrentKey) {
  Bytes key = keyOf(42);
  std::string code = recoveryCodeOf(key);
  std::string id = dbKeyId(key);
  std::string sloppy;
  for (char c : code) {
    if (c == '-') continue;
    char l = static_cast<char>(std::tolower(c));
    sloppy += l == '0' ? 'O' : l == '1' ? 'l' : l;
    if (sloppy.size() % 9 == 0) sloppy += ' ';
  }
  EXPECT_EQ(otherDeviceCodeError(sloppy + "\n", ""), std::nullopt);
  EXPECT_EQ(otherDeviceCodeError(code, "ABCD"), std::nullopt);
  EXPECT_EQ(otherDeviceCodeError(code, id),
            "Das ist schon der Schlüssel dieser Datenbank (Kennung " + id + ").");
  EXPECT_EQ(otherDeviceCodeError("ABCD-EFGH", ""),
            "Der Wiederherstellungsschlüssel hat 14 Gruppen zu je 4 Zeichen.");
  RecoveryModel m;
  m.setProperty("currentKeyId", QString::fromStdString(id));
  EXPECT_FALSE(m.acceptOtherDeviceCode(QString::fromStdString(code)));
  EXPECT_NE(m.error(), "");
  m.setProperty("currentKeyId", QString());
  EXPECT_TRUE(m.acceptOtherDeviceCode(QString::fromStdString(sloppy)));
  EXPECT_EQ(m.error(), "");
}

std::string pdfText(const std::filesystem::path& pdf) {
  std::string cmd = "pdftotext -layout '" + pdf.string() + "' -";
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 4096> buf{};
  while (std::size_t n = fread(buf.data(), 1, buf.size(), p.get())) out.append(buf.data(), n);
  return out;
}

TEST(RecoverySheet, PrintedSheetCarriesCodeAndTexts) {
  Bytes key = keyOf(3);
  std::string code = recoveryCodeOf(key);
  RecoverySheet sheet{.code = code,
                      .firmName = "Holzbau Meier GmbH",
                      .keyId = dbKeyId(key),
                      .date = Date{2026, 3, 5}};
  EXPECT_EQ(recoverySheetLine(sheet),
            "Holzbau Meier GmbH, Datenbank dieses Geräts, erstellt am 05.03.2026");
  sheet.firmName = "";
  EXPECT_EQ(recoverySheetLine(sheet), "Datenbank dieses Geräts, erstellt am 05.03.2026");
  sheet.firmName = "Holzbau Meier GmbH";
  std::string pdf = recoverySheetPdf(sheet);
  auto path = korvane::testing::testOutDir("pdf") / "wiederherstellungsschluessel.pdf";
  std::ofstream(path, std::ios::binary) << pdf;
  std::string text = pdfText(path);
  EXPECT_NE(text.find("Korvane – Wiederherstellungsschlüssel"), std::string::npos) << text;
  EXPECT_NE(text.find("Kennung: " + dbKeyId(key)), std::string::npos);
  EXPECT_NE(text.find("erstellt am 05.03.2026"), std::string::npos);
  EXPECT_NE(text.find("Aufbewahrung: getrennt vom Gerät"), std::string::npos);
  EXPECT_NE(text.find("Wofür: Öffnet die verschlüsselte Datenbank"), std::string::npos);
  // The code, broken only after a hyphen, reads back whole.
  std::string flat;
  for (char c : text)
    if (c != ' ' && c != '\n') flat += c;
  std::string codeFlat = code;
  EXPECT_NE(flat.find(codeFlat), std::string::npos) << text;
  EXPECT_EQ(pdf.find("/Count 1"), pdf.find("/Count"));  // one page
}

}  // namespace
}  // namespace korvane::ui

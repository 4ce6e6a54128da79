#include "core/src/sync/db_crypt.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "core/src/base/errors.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

std::string hex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(DbCrypt, LinesRoundTripWithAndWithoutPrefix) {
  Bytes key = newDbKey();
  std::string plain = R"({"key":"a","value":{"name":"Müller € GmbH"}})";
  std::string a = encryptDbLine(key, plain);
  std::string b = encryptDbLine(key, plain);
  EXPECT_NE(a, b);
  EXPECT_EQ(decryptDbLine(key, a), plain);
  EXPECT_EQ(decryptDbLine(key, "  " + withDbKeyId(key, b) + "\n"), plain);
  EXPECT_EQ(decryptDbLine(key, encryptDbLine(key, "")), "");
  EXPECT_EQ(dbKeyIdOfLine(withDbKeyId(key, a)), dbKeyId(key));
  EXPECT_FALSE(dbKeyIdOfLine(a).has_value());
  EXPECT_FALSE(dbKeyIdOfLine(plain).has_value());
  EXPECT_EQ(dbKeyId(key).size(), 4u);
}

TEST(DbCrypt, DecryptFailures) {
  Bytes key = newDbKey();
  std::string line = encryptDbLine(key, "{}");
  EXPECT_EQ(messageOf([&] { decryptDbLine(newDbKey(), line); }),
            "Falscher Schlüssel oder Datensatz beschädigt.");
  std::string changed = line;
  changed[20] = changed[20] == 'A' ? 'B' : 'A';
  EXPECT_EQ(messageOf([&] { decryptDbLine(key, changed); }),
            "Falscher Schlüssel oder Datensatz beschädigt.");
  EXPECT_EQ(messageOf([&] { decryptDbLine(key, "not base64!"); }), "Ungültiges Base64");
  EXPECT_EQ(messageOf([&] { decryptDbLine(key, "AAAA"); }).rfind("Datensatz nicht lesbar: ", 0),
            0u);
  EXPECT_THROW(encryptDbLine(Bytes(16), "x"), ArgumentError);
}

TEST(DbCrypt, KeyIdIsTheFirstTwentyBitsOfSha256) {
  // SHA-256 of 32 zero bytes begins 66 68 7a ...: 0x66687 = 01100 11001 10100 00111.
  EXPECT_EQ(dbKeyId(Bytes(32, 0)), "CSM7");
}

TEST(DbCrypt, RecoveryCodeRoundTripsAndToleratesTyping) {
  for (int i = 0; i < 50; ++i) {
    Bytes key = newDbKey();
    std::string code = recoveryCodeOf(key);
    ASSERT_EQ(code.size(), 69u);
    EXPECT_TRUE(code[63] == '0' || code[63] == 'G') << code;  // 52nd body character
    EXPECT_EQ(keyFromRecoveryCode(code), key);
  }
  Bytes key = newDbKey();
  std::string code = recoveryCodeOf(key);
  std::string lower, spaced, bare, typed;
  for (char c : code) {
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    spaced += c == '-' ? ' ' : c;
    if (c != '-') bare += c;
    typed += c == '0' ? 'O' : (c == '1' ? 'l' : c);
  }
  for (const std::string& variant : {lower, spaced, bare, typed}) {
    EXPECT_EQ(keyFromRecoveryCode(variant), key) << variant;
  }
}

TEST(DbCrypt, RecoveryCodeErrors) {
  std::string code = recoveryCodeOf(newDbKey());
  EXPECT_EQ(messageOf([&] { keyFromRecoveryCode(code.substr(5)); }),
            "Der Wiederherstellungsschlüssel hat 14 Gruppen zu je 4 Zeichen.");
  EXPECT_EQ(messageOf([&] { keyFromRecoveryCode(code + "-0000"); }),
            "Der Wiederherstellungsschlüssel hat 14 Gruppen zu je 4 Zeichen.");
  std::string withU = code;
  withU[0] = 'U';
  EXPECT_EQ(messageOf([&] { keyFromRecoveryCode(withU); }),
            "Ungültiges Zeichen im Wiederherstellungsschlüssel.");
  std::string swapped = code;
  std::size_t at = 0;
  while (swapped[at] == swapped[at + 1] || swapped[at + 1] == '-') ++at;
  std::swap(swapped[at], swapped[at + 1]);
  EXPECT_EQ(messageOf([&] { keyFromRecoveryCode(swapped); }),
            "Tippfehler im Wiederherstellungsschlüssel (Prüfgruppe passt nicht).");
  std::string changed = code;
  changed[10] = changed[10] == 'X' ? 'Y' : 'X';
  EXPECT_EQ(messageOf([&] { keyFromRecoveryCode(changed); }),
            "Tippfehler im Wiederherstellungsschlüssel (Prüfgruppe passt nicht).");
  EXPECT_EQ(messageOf([] { recoveryCodeOf(Bytes(31)); }), "Schlüssel muss 32 Byte lang sein");
}

// Python's cryptography package opens our lines with nothing but the key.
TEST(DbCrypt, IndependentImplementationDecryptsOurLines) {
  std::string python = testing::debianPython();
  if (testing::runTool(python + " -c 'import cryptography'").exitCode != 0) {
    GTEST_SKIP() << "python3-cryptography fehlt";
  }
  Bytes key = newDbKey();
  std::string plain = R"({"key":"x","value":"Größe – „gut“"})";
  auto dir = testing::testOutDir("db");
  std::ofstream(dir / "crypt-line.txt") << withDbKeyId(key, encryptDbLine(key, plain)) << "\n";
  std::string script =
      "import base64,sys\n"
      "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
      "line=open(sys.argv[2]).read().strip()\n"
      "line=line[7:] if line.startswith('K-') else line\n"
      "raw=base64.b64decode(line)\n"
      "sys.stdout.write(AESGCM(bytes.fromhex(sys.argv[1])).decrypt(raw[:12],raw[12:],None).decode()"
      ")\n";
  std::ofstream(dir / "decrypt.py") << script;
  auto result = testing::runTool(python + " " + (dir / "decrypt.py").string() + " " + hex(key) +
                                 " " + (dir / "crypt-line.txt").string());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, plain);
}

}  // namespace
}  // namespace korvane

#include "core/src/sync/sealed.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/base/regex.h"

namespace korvane {
namespace {

std::string openMessage(ByteView file, const SealedIdentity& id) {
  try {
    openSealed(file, id);
  } catch (const FormatError& e) {
    return e.what();
  }
  return "";
}

Bytes bytesFrom(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(Sealed, OpensForEveryAddresseeAndTheSender) {
  SealedIdentity firm = SealedIdentity::generate("Muster Bau GmbH");
  SealedIdentity consultant = SealedIdentity::generate("Kanzlei Berger");
  SealedIdentity stranger = SealedIdentity::generate("Fremd");
  Bytes content = bytesFrom("Lohnjournal 05/2025 – vertraulich");
  Bytes file = seal(content, "lohn-05.pdf", {consultant.publicKey()}, firm);
  EXPECT_TRUE(isSealed(file));
  for (const SealedIdentity* reader : {&consultant, &firm}) {
    SealedFile opened = openSealed(file, *reader);
    EXPECT_EQ(opened.name, "lohn-05.pdf");
    EXPECT_EQ(opened.bytes, content);
    EXPECT_TRUE(opened.sender.sameKey(firm.publicKey()));
    EXPECT_EQ(opened.sender.name, "Muster Bau GmbH");
    ASSERT_TRUE(opened.created);
    EXPECT_TRUE(opened.created->isUtc());
  }
  EXPECT_EQ(openMessage(file, stranger), "Diese Datei ist nicht an diesen Schlüssel gerichtet.");
}

TEST(Sealed, OneEntryPerKey) {
  SealedIdentity firm = SealedIdentity::generate("Firma");
  SealedIdentity other = SealedIdentity::generate("Andere");
  Bytes file = seal({}, "", {firm.publicKey(), other.publicKey(), other.publicKey()}, firm);
  std::uint32_t h = (file[21] << 24) | (file[22] << 16) | (file[23] << 8) | file[24];
  Json header = Json::parse(file.begin() + 25, file.begin() + 25 + h);
  EXPECT_EQ(header["recipients"].size(), 2u);
  EXPECT_EQ(header["recipients"][0]["fp"], firm.publicKey()._fingerprint());
  SealedFile empty = openSealed(file, other);
  EXPECT_EQ(empty.name, "");
  EXPECT_TRUE(empty.bytes.empty());
}

TEST(Sealed, DamagedFiles) {
  SealedIdentity firm = SealedIdentity::generate("Firma");
  const Bytes file = seal(bytesFrom("Inhalt"), "a.txt", {}, firm);
  // Any changed byte past the magic line breaks the signature or the frame.
  for (std::size_t i = 21; i < file.size(); i += 7) {
    Bytes changed = file;
    changed[i] ^= 0x01;
    std::string m = openMessage(changed, firm);
    EXPECT_FALSE(m.empty()) << i;
    if (i >= 25) {
      EXPECT_TRUE(m == "Signatur ungültig: Die Datei wurde verändert oder ist beschädigt." ||
                  m == "Kopf der Datei beschädigt.")
          << i << ": " << m;
    }
  }
  EXPECT_EQ(openMessage(Bytes(file.begin(), file.end() - 1), firm),
            "Signatur ungültig: Die Datei wurde verändert oder ist beschädigt.");
  EXPECT_EQ(openMessage(Bytes(file.begin(), file.begin() + 104), firm), "Datei unvollständig.");
  EXPECT_EQ(openMessage(bytesFrom("PDF-1.7 irgendwas anderes"), firm),
            "Keine versiegelte Korvane-Datei.");
  // A header length near 2^32 does not wrap.
  Bytes huge = file;
  huge[21] = huge[22] = huge[23] = huge[24] = 0xFF;
  EXPECT_EQ(openMessage(huge, firm), "Datei unvollständig.");
  EXPECT_FALSE(isSealed(bytesFrom(sealed_labels::magic)));
  EXPECT_THROW(seal({}, std::string(65536, 'a'), {}, firm), ArgumentError);
}

TEST(Sealed, VersionIsCheckedBeforeTheSignature) {
  SealedIdentity firm = SealedIdentity::generate("Firma");
  Bytes file = seal(bytesFrom("x"), "x", {}, firm);
  std::uint32_t h = (file[21] << 24) | (file[22] << 16) | (file[23] << 8) | file[24];
  std::string header(file.begin() + 25, file.begin() + 25 + h);
  ASSERT_TRUE(header.starts_with("{\"v\":1,"));
  file[25 + 5] = '2';
  EXPECT_EQ(openMessage(file, firm), "Unbekannte Version, bitte Korvane aktualisieren.");
}

TEST(Sealed, KeyCodesAndSafetyNumbers) {
  SealedIdentity firm = SealedIdentity::generate("Muster Bau GmbH");
  const SealedPublicKey& pub = firm.publicKey();
  std::string code = pub.code();
  ASSERT_TRUE(code.starts_with("KORVANE-SCHLUESSEL-1:"));
  EXPECT_EQ(code.find('='), std::string::npos);
  std::string broken;
  for (std::size_t i = 0; i < code.size(); ++i)
    broken += (i % 30 == 29 ? "\r\n " : "") + code.substr(i, 1);
  SealedPublicKey back = SealedPublicKey::parse(broken);
  EXPECT_TRUE(back.sameKey(pub));
  EXPECT_EQ(back.name, "Muster Bau GmbH");

  auto parseMessage = [](std::string_view text) -> std::string {
    try {
      SealedPublicKey::parse(text);
    } catch (const FormatError& e) {
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(parseMessage("SCHLUESSEL-2:abc"),
            "Das ist kein Korvane-Schlüssel (beginnt mit KORVANE-SCHLUESSEL-1:).");
  // Cut short: still Base64, no longer JSON.
  EXPECT_EQ(parseMessage(code.substr(0, 21 + (code.size() - 21) / 8 * 4)),
            "Der Schlüssel ist beschädigt oder unvollständig kopiert.");
  // Not Base64 at all: the decoder's own message.
  EXPECT_EQ(parseMessage("KORVANE-SCHLUESSEL-1:a"), "Ungültiges Base64");
  EXPECT_EQ(parseMessage("KORVANE-SCHLUESSEL-1:" + base64UrlEncode(bytesFrom("[1,2]"))),
            "Der Schlüssel ist beschädigt oder unvollständig kopiert.");
  EXPECT_EQ(parseMessage("KORVANE-SCHLUESSEL-1:" +
                         base64UrlEncode(bytesFrom(R"({"n":"x","x":"AAAA","e":"AAAA"})"))),
            "Schlüssel unvollständig.");

  std::string safety = pub.safetyNumber();
  EXPECT_TRUE(Regex("^[0-9]{5}( [0-9]{5}){5}$").search(safety)) << safety;
  EXPECT_EQ(back.safetyNumber(), safety);
  EXPECT_NE(SealedIdentity::generate("x").publicKey().safetyNumber(), safety);
}

TEST(Sealed, IdentitySecretAndRenaming) {
  SealedIdentity firm = SealedIdentity::generate("Alt");
  SealedIdentity back = SealedIdentity::fromSecret(firm.toSecret());
  EXPECT_TRUE(back.publicKey().sameKey(firm.publicKey()));
  EXPECT_EQ(back.name(), "Alt");
  SealedIdentity renamed = firm.renamed("Neu");
  EXPECT_EQ(renamed.name(), "Neu");
  EXPECT_TRUE(renamed.publicKey().sameKey(firm.publicKey()));
  EXPECT_EQ(SealedIdentity::fromSecret(R"({"x":")" + base64Encode(firm.x().data(), 32) +
                                       R"(","e":")" + base64Encode(firm.e().data(), 32) + "\"}")
                .name(),
            "");
  EXPECT_THROW(SealedIdentity::fromSecret("{}"), FormatError);
  EXPECT_THROW(SealedIdentity::fromSecret("kaputt"), FormatError);
}

}  // namespace
}  // namespace korvane

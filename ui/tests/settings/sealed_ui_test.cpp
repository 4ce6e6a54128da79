// Files for the tax consultant and sealed files opened here: a stored key
// that does not read stops the save, the name inside a sealed file only
// suggests a clean base name, and damaged keys and files give German errors.
#include "ui/settings/sealed_ui.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/src/base/errors.h"
#include "data/src/credential_store.h"
#include "ui/settings/service_common.h"
#include "ui/tests/support_store.h"

namespace korvane::ui {
namespace {

// Both helpers copy byte for byte, so a sealed file full of zero or non-ASCII bytes passes between
// Bytes and std::string unchanged.
Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Sets only the two fields that matter here: consultantKey decides whether forConsultant seals,
// and the name comes back as the sender when the consultant opens the file.
CompanySettings firmFor(const std::string& key) {
  CompanySettings firm;
  firm.name = "Muster Bau GmbH";
  firm.consultantKey = key;
  return firm;
}

TEST(SealedUi, AFileForTheConsultantIsSealedForHisKeyOrNotSavedAtAll) {
  MemoryCredentialStore secrets;
  const SealedIdentity consultant = SealedIdentity::generate("Kanzlei Beispiel");
  const std::string text = "Buchungsstapel";

  // No key: the file goes out as it is.
  ConsultantFile plain = forConsultant(firmFor("  "), secrets, "EXTF.csv", text);
  // The key was two spaces, so a blank field counts as no key and does not raise the error for a
  // broken one.
  EXPECT_EQ(plain.fileName, "EXTF.csv");
  EXPECT_EQ(plain.bytes, text);
  EXPECT_FALSE(plain.recipient);

  // A key: sealed, and the consultant opens it with his identity.
  ConsultantFile sealed = forConsultant(firmFor("\n" + consultant.publicKey().code() + " \n"),
                                        secrets, "EXTF.csv", text);
  // The code was passed with a newline before it and a space and newline after it, as pasting may
  // leave them, and still reads. The suffix follows the whole name, so the .csv ending survives
  // inside it.
  EXPECT_EQ(sealed.fileName, "EXTF.csv.korvane-versiegelt");
  EXPECT_EQ(sealed.recipient, "Kanzlei Beispiel");
  ASSERT_TRUE(isSealed(bytesOf(sealed.bytes)));
  SealedFile opened = openSealed(bytesOf(sealed.bytes), consultant);
  EXPECT_EQ(opened.name, "EXTF.csv");
  EXPECT_EQ(textOf(opened.bytes), text);
  EXPECT_EQ(opened.sender.name, "Muster Bau GmbH");

  // A key that does not read never lets the file out in clear.
  std::string broken = consultant.publicKey().code();
  // Cutting six characters keeps the start of a real code, so this case fails on an incomplete key
  // and not on a missing prefix.
  broken.resize(broken.size() - 6);
  for (const std::string& key :
       {std::string("KORVANE-SCHLUESSEL-1:kaputt"), broken, std::string("irgendein Text")}) {
    try {
      forConsultant(firmFor(key), secrets, "EXTF.csv", text);
      // Reached only when nothing was thrown. An exception of another type is not caught below and
      // fails the test as well.
      ADD_FAILURE() << "saved with " << key;
    } catch (const StateError& e) {
      const std::string message = e.what();
      // Searching backwards from position 0 can match only at the very start, so 0 means that the
      // message begins with this text.
      EXPECT_EQ(message.rfind("Schlüssel des Steuerberaters ist ungültig: ", 0), 0u) << message;
      EXPECT_TRUE(message.ends_with(" Datei nicht gespeichert.")) << message;
    }
  }
}

TEST(SealedUi, TheNameInsideASealedFileSuggestsOnlyACleanBaseName) {
  struct Case {
    std::string inner, suggested;
  };
  for (const Case& c : std::vector<Case>{
           {"pruefdatei.txt", "pruefdatei.txt"},
           {"../../.config/autostart/x.desktop", "x.desktop"},
           {"C:\\Windows\\System32\\evil.exe", "evil.exe"},
           {"ordner/", "entschluesselt"},
           {"..", "entschluesselt"},
           {"", "entschluesselt"},
           {" . ", "entschluesselt"},
       }) {
    // Backslashes separate folders here too, whatever the platform: the Windows path leaves
    // evil.exe. Where nothing usable follows the last separator, as in "ordner/", or only dots and
    // blanks remain, the fixed name steps in.
    EXPECT_EQ(openedFileName(c.inner), c.suggested) << c.inner;
  }
  // Whatever the name, the suggestion stays one name in the chosen folder.
  for (std::string inner : {std::string("a\nb:c*?.txt"), std::string("con\x01trol.pdf"),
                            std::string("/etc/passwd"), std::string(".bashrc")}) {
    const std::string name = openedFileName(inner);
    EXPECT_FALSE(name.empty()) << inner;
    // These inputs are held to rules and not to exact names, so the way a forbidden character is
    // replaced may change without breaking the test.
    EXPECT_EQ(name.find_first_of("/\\\n\x01:"), std::string::npos) << name;
    EXPECT_NE(name, "..");
  }
}

TEST(SealedUi, DamagedKeysAndSealedFilesGiveGermanErrors) {
  MemoryCredentialStore secrets;
  const SealedIdentity me = SealedIdentity::generate("Muster Bau GmbH");
  const SealedIdentity consultant = SealedIdentity::generate("Kanzlei Beispiel");
  const std::string code = consultant.publicKey().code();
  const Bytes file =
      seal(bytesOf("Versiegelt-Prüftext-4711"), "pruefdatei.txt", {consultant.publicKey()}, me);
  // A fixed seed gives the same damage in each run, so a failing round can be repeated.
  std::mt19937 random(4711);
  // Works on its own copy, so code and file stay intact for the next round. It makes one to four
  // edits and stops early on an empty string, where the modulo by the size would divide by zero.
  auto mutate = [&](std::string s) {
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < edits && !s.empty(); ++i) {
      const std::size_t at = random() % s.size();
      switch (random() % 3) {
        case 0:
          // The new byte may equal the old one, so a mutated key or file can come out unchanged
          // and rightly be accepted.
          s[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          // erase stops at the end of the string: with three characters left, a count of 8 removes
          // three.
          s.erase(at, 1 + random() % 8);
          break;
        default:
          s.insert(at, 1, static_cast<char>(random() % 256));
          break;
      }
    }
    return s;
  };
  // This does not check the language. It rejects empty messages and those that show the text of a
  // standard library exception.
  auto german = [](const std::string& m) {
    return !m.empty() && m.find("std::") == std::string::npos &&
           m.find("basic_string") == std::string::npos;
  };
  for (int round = 0; round < 300; ++round) {
    const std::string key = mutate(code);
    try {
      (void)SealedPublicKey::parse(key);
    } catch (const FormatError& e) {
      EXPECT_TRUE(german(e.what())) << e.what();
    }
    const std::string damaged = mutate(textOf(file));
    try {
      // Opening may succeed, since the edits can cancel out, but then the content must be exactly
      // what was sealed.
      SealedFile opened = openSealed(bytesOf(damaged), consultant);
      // Only an untouched content opens.
      EXPECT_EQ(textOf(opened.bytes), "Versiegelt-Prüftext-4711");
    } catch (const FormatError& e) {
      EXPECT_TRUE(german(e.what())) << e.what();
    }
    try {
      // The same damaged key now takes the saving path. It must either seal, which sets the
      // recipient, or throw StateError; a result without a recipient would be a file in clear.
      ConsultantFile out = forConsultant(firmFor(key), secrets, "EXTF.csv", "Daten");
      EXPECT_TRUE(out.recipient) << "a key that reads seals";
    } catch (const StateError& e) {
      EXPECT_TRUE(std::string(e.what()).ends_with("Datei nicht gespeichert.")) << e.what();
    }
  }
}

// A device without a keyring has no own key: sealing and opening stay off,
// and the section says why.
TEST(SealedUi, WithoutAKeyringTheSectionSaysWhyItCannotSeal) {
  // Each call throws, read included, so an unreachable keyring stays distinct from one that merely
  // holds no entry.
  struct NoKeyring : CredentialStore {
    std::optional<std::string> read(const std::string&) override { throw unavailable(); }
    void write(const std::string&, const std::string&) override { throw unavailable(); }
    void remove(const std::string&) override { throw unavailable(); }
    static KeyringUnavailable unavailable() {
      // Only the first text appears in ownLine below; the second is left out of what the user
      // reads.
      return {"Auf diesem Gerät ist kein Schlüsselbund erreichbar.", "kein Dienst"};
    }
  } none;
  testing::TestRepository repo("sealed-no-keyring");
  auto context = repo.context();
  useServiceSecrets(&none);
  {
    // The model lives in its own block, so it is gone before the secrets are switched, and the
    // second model loads its identity afresh.
    SealedKeysModel m;
    m.setStoreContext(context.get());
    EXPECT_FALSE(m.identityLoaded());
    EXPECT_EQ(m.ownLine().toStdString(),
              "Versiegeln und Öffnen nicht möglich, der eigene Schlüssel dieses Geräts fehlt: Auf "
              "diesem Gerät ist kein Schlüsselbund erreichbar.");
  }
  MemoryCredentialStore keys;
  useServiceSecrets(&keys);
  {
    SealedKeysModel m;
    m.setStoreContext(context.get());
    // The test put no key into this store, so attaching the context is enough to get an identity
    // made.
    EXPECT_TRUE(m.identityLoaded());
    EXPECT_TRUE(m.ownLine().startsWith("Eigener Schlüssel dieses Geräts („Muster Bau GmbH“)"));
  }
  // The setting is global and points at a local object, so it must be cleared before keys goes out
  // of scope.
  useServiceSecrets(nullptr);
}

}  // namespace
}  // namespace korvane::ui

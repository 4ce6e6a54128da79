// The update feed, the version rule, the addresses, the signature, the
// installer commands, and the network and download against the tests'
// update source.
#include "data/src/updater.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QSslCertificate>
#include <QString>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "core/src/base/sha256_stream.h"
#include "core/src/sync/crypto.h"
#include "core/tests/support/run_task.h"
#include "core/tests/support/test_paths.h"
#include "data/src/updater_io.h"
#include "data/tests/support/update_test_server.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::runTask;
using testing::UpdateTestServer;
using File = UpdateTestServer::File;

const std::string kDigest(64, 'a');

std::string pkg(const std::string& version, const std::string& datei = "setup.exe",
                const std::string& digest = kDigest) {
  return Json{{"version", version}, {"datei", datei}, {"sha256", digest}}.dump();
}
std::string feedWith(const std::string& paket, const std::string& versionen = "[]") {
  return R"({"pakete":{")" + std::string(plattformKey()) + R"(":)" + paket + R"(},"versionen":)" +
         versionen + "}";
}

template <class F>
std::string failure(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(UpdaterFeed, PackagesAndNotesAsTheFeedGivesThem) {
  const std::string notes = R"([
    {"version":"1.9.3","titel":"Alt","neu":["a"]},
    {"version":"1.10.0","titel":"Zehn","neu":["n1"],"verbessert":["v1"],"behoben":["b1","b2"]},
    {"version":"1.2.3","titel":"Installiert"},
    {"version":"1.2.4"}])";
  const UpdateInfo info = UpdateInfo::ausFeed(
      feedWith(pkg("1.10.0", "releases/2025/setup.exe", std::string(64, 'F')), notes), "1.2.3+7");
  ASSERT_TRUE(info.paket);
  EXPECT_TRUE(info.verfuegbar());
  EXPECT_EQ(info.plattform, plattformKey());
  EXPECT_EQ(info.paket->dateiname(), "setup.exe");
  EXPECT_EQ(info.paket->sha256, std::string(64, 'f'));
  EXPECT_EQ(info.paket->groesse, 0);
  ASSERT_EQ(info.hinweise.size(), 3u);
  EXPECT_EQ(info.hinweise[0].version, "1.10.0");
  EXPECT_EQ(info.hinweise[0].punkte, (std::vector<std::string>{"n1", "v1", "b1", "b2"}));
  EXPECT_EQ(info.hinweise[1].version, "1.9.3");
  EXPECT_EQ(info.hinweise[2].version, "1.2.4");
  EXPECT_EQ(info.hinweise[2].titel, "");
  EXPECT_TRUE(info.hinweise[2].punkte.empty());

  // No package for this platform: no update, the notes all the same.
  const UpdateInfo none = UpdateInfo::ausFeed(R"({"versionen":[{"version":"2.0"}]})", "1.0");
  EXPECT_FALSE(none.paket);
  EXPECT_FALSE(none.verfuegbar());
  EXPECT_EQ(none.hinweise.size(), 1u);
  // Another platform's package is not this one's.
  const std::string other = plattformKey() == "linux" ? "windows" : "linux";
  EXPECT_FALSE(
      UpdateInfo::ausFeed(R"({"pakete":{")" + other + R"(":)" + pkg("9.0") + "}}", "1.0").paket);
  // Equal or older: nothing to install.
  EXPECT_FALSE(UpdateInfo::ausFeed(feedWith(pkg("1.2.3")), "1.2.3").verfuegbar());
  EXPECT_FALSE(UpdateInfo::ausFeed(feedWith(pkg("1.2.2")), "1.2.3").verfuegbar());
  // A fraction of a size is cut off.
  EXPECT_EQ(UpdateInfo::ausFeed(feedWith(R"({"version":"2","datei":"s","sha256":")" + kDigest +
                                         R"(","groesse":1234.9})"),
                                "1")
                .paket->groesse,
            1234);
}

TEST(UpdaterFeed, WhatIsNoFeedIsRefusedInGerman) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"kein json", "Das ist kein JSON."},
      {"[1,2]", "Kein JSON-Objekt."},
      {R"({"versionen":{}})", "„versionen“ ist keine Liste."},
      {R"({"versionen":[3]})", "Ein Eintrag in „versionen“ ist kein Objekt."},
      {R"({"versionen":[{"titel":"x"}]})", "Versionshinweis ohne Text „version“."},
      {R"({"versionen":[{"version":"2","neu":"x"}]})", "Versionshinweis: „neu“ ist keine Liste."},
      {R"({"versionen":[{"version":"2","behoben":[1]}]})",
       "Versionshinweis: „behoben“ enthält etwas anderes als Text."},
      {R"({"pakete":[]})", "„pakete“ ist kein Objekt."},
      {feedWith("7"), "Das Paket ist kein Objekt."},
      {feedWith(R"({"datei":"s","sha256":")" + kDigest + R"("})"), "Paket ohne Text „version“."},
      {feedWith(R"({"version":2,"datei":"s","sha256":")" + kDigest + R"("})"),
       "Paket ohne Text „version“."},
      {feedWith(pkg("2", "s", "123")), "Die Prüfsumme des Pakets ist keine SHA-256-Summe."},
      {feedWith(R"({"version":"2","datei":"s","sha256":")" + kDigest + R"(","groesse":"1"})"),
       "Die Größe des Pakets ist keine Zahl."},
      {feedWith(R"({"version":"2","datei":"s","sha256":")" + kDigest + R"(","groesse":-1})"),
       "Die Größe des Pakets ist ungültig."},
      {feedWith(R"({"version":"2","datei":"s","sha256":")" + kDigest + R"(","groesse":1e300})"),
       "Die Größe des Pakets ist ungültig."},
      {std::string(100, '[') + std::string(100, ']'), "Das ist kein JSON."},
  };
  for (const auto& [feed, why] : cases)
    EXPECT_EQ(failure([&] { UpdateInfo::ausFeed(feed, "1.0"); }), "Update-Liste unlesbar: " + why)
        << feed;
}

TEST(UpdaterFeed, AFileNameThatLeavesTheFolderIsRefused) {
  for (const char* bad : {"..", "a..b", ".versteckt", "a\\b.exe", "c:setup.exe", "a\nb", "\x7f",
                          "ordner/", "ordner/.."}) {
    EXPECT_EQ(failure([&] { UpdateInfo::ausFeed(feedWith(pkg("2", bad)), "1"); }), kBadFileName)
        << bad;
  }
  EXPECT_EQ(
      UpdateInfo::ausFeed(feedWith(pkg("2", "a/b/Korvane-2.0 (x64).run")), "1").paket->dateiname(),
      "Korvane-2.0 (x64).run");
}

TEST(UpdaterVersion, TheFirstThreeNumbersBeforeThePlusDecide) {
  const std::vector<std::tuple<const char*, const char*, int>> cases = {
      {"1.2.10", "1.2.9", 1},
      {"1.10.0", "1.9.9", 1},
      {"1.2", "1.2.0", 0},
      {"1.2.3.9", "1.2.3", 0},
      {"1.2.3+99", "1.2.3", 0},
      {" 2.0 ", "2.0.0", 0},
      {"1.2.3-beta", "1.2.1", -1},
      {"", "0.0.0", 0},
      {"x.y", "0", 0},
      {"1.25.4+64", "1.26.0", -1},
      {"99999999999999999999", "1", -1},
  };
  for (const auto& [a, b, want] : cases) {
    EXPECT_EQ(vergleicheVersion(a, b), want) << a << " " << b;
    EXPECT_EQ(vergleicheVersion(b, a), -want) << b << " " << a;
  }
}

TEST(UpdaterUrl, AddressesOfFilesAtTheSource) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"https://u.example/dl/", "update.json", "https://u.example/dl/update.json"},
      {"https://u.example/dl", "a b/c ä.exe", "https://u.example/dl/a%20b/c%20%C3%A4.exe"},
      {"https://u.example/get?f={datei}", "a/b.exe", "https://u.example/get?f=a%2Fb.exe"},
      {"  ", "update.json", updateConfig().defaultSource + "/update.json"},
  };
  for (const auto& [source, file, want] : cases) EXPECT_EQ(updateUrl(source, file), want);
  EXPECT_TRUE(updateConfig().defaultSource.starts_with("https://"));
  EXPECT_TRUE(updateConfig().defaultSource.ends_with("/korvane/download"));
}

TEST(UpdaterSafety, OnlyHttpsOrThisMachineAndTheTokenOnlyToTheConfiguredHost) {
  for (const char* ok :
       {"https://u.example/x", "http://127.0.0.1:8080/x", "http://localhost/x", "http://[::1]:9/x"})
    EXPECT_FALSE(updateAddressProblem(ok)) << ok;
  for (const char* bad : {"http://u.example/x", "ftp://u.example/x", "file:///etc/passwd",
                          "https:///x", "kein url", "http://127.0.0.1.example/x"})
    EXPECT_TRUE(updateAddressProblem(bad)) << bad;

  const std::string src = "https://quelle.example/dl";
  EXPECT_EQ(tokenFor(src, "https://quelle.example/dl/update.json", "t"), "t");
  EXPECT_EQ(tokenFor(src, "https://QUELLE.example/other", "t"), "t");
  EXPECT_EQ(tokenFor(src, "https://fremd.example/dl/update.json", "t"), "");
  EXPECT_EQ(tokenFor(src, "http://quelle.example/dl/update.json", "t"), "");
  EXPECT_EQ(tokenFor(src, "https://quelle.example:444/dl/update.json", "t"), "");
  EXPECT_EQ(tokenFor("", updateUrl("", "update.json"), "t"), "");
}

TEST(UpdaterSafety, OnlyAFeedTheReleaseKeySignedPasses) {
  const std::string feed = feedWith(pkg("2"));
  const Bytes key = testing::testReleaseKey();
  EXPECT_NO_THROW(pruefeSignatur(feed, "  " + testing::signFeed(feed) + "\n", key));
  Bytes otherSeed = testing::testReleaseSeed();
  otherSeed[0] ^= 1;
  const std::string foreign = base64Encode(ed25519Sign(otherSeed, bytesOf(feed)));
  for (const std::string& sig :
       {std::string(), std::string("kein base64!"), base64Encode(std::string(64, 'x')), foreign,
        testing::signFeed(feed + " ")})
    EXPECT_EQ(failure([&] { pruefeSignatur(feed, sig, key); }), kUnsignedFeed) << sig;
  // A build without a key accepts nothing.
  EXPECT_EQ(failure([&] { pruefeSignatur(feed, testing::signFeed(feed), {}); }), kUnsignedFeed);
}

// Bytes of a feed changed at random: every outcome is a feed or a German refusal.
TEST(UpdaterFeed, MutatedFeedsGiveOnlyGermanErrors) {
  const std::string good = feedWith(
      R"({"version":"2.1.0","datei":"dl/setup.exe","sha256":")" + kDigest + R"(","groesse":77})",
      R"([{"version":"2.1.0","titel":"Neu","neu":["a","b"],"behoben":["c"]}])");
  std::mt19937 rnd(4711);
  const std::string alphabet = "{}[]\":,.0123456789abcdefnulltrue-+\\/ \n\x01\xc3\xff";
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string feed = good;
    const int edits = 1 + static_cast<int>(rnd() % 4);
    for (int e = 0; e < edits && !feed.empty(); ++e) {
      const std::size_t at = rnd() % feed.size();
      switch (rnd() % 3) {
        case 0:
          feed[at] = alphabet[rnd() % alphabet.size()];
          break;
        case 1:
          feed.erase(at, 1 + rnd() % 8);
          break;
        default:
          feed.insert(at, 1, alphabet[rnd() % alphabet.size()]);
      }
    }
    try {
      UpdateInfo::ausFeed(feed, "1.0");
    } catch (const UpdateError& e) {
      const std::string m = e.what();
      EXPECT_TRUE(m.starts_with("Update-Liste unlesbar: ") || m == kBadFileName) << m;
      ++refused;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "kein deutscher Fehler: " << e.what() << "\n" << feed;
    }
    // The signature of the good feed never covers a changed one.
    if (feed != good) {
      EXPECT_EQ(failure([&] {
                  pruefeSignatur(feed, testing::signFeed(good), testing::testReleaseKey());
                }),
                kUnsignedFeed);
    }
  }
  EXPECT_GT(refused, 1000);
}

TEST(UpdaterWindows, TheHiddenScriptDecodedAndQuoted) {
  auto decode = [](const std::string& base64) {
    const QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(base64));
    QString s;
    for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
      s += QChar(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) |
                                       (static_cast<unsigned char>(raw[i + 1]) << 8)));
    return s.toStdString();
  };
  const ProgramCall perUser =
      windowsUpdateStart("C:\\Users\\O'Brien\\AppData\\Local\\Korvane\\korvane.exe",
                         "C:\\T\\setup.log", true, "C:\\T\\Korvane‘Setup’.exe");
  ASSERT_EQ(perUser.program, "cmd.exe");
  ASSERT_EQ(perUser.args.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(perUser.args.begin(), perUser.args.end() - 1),
            (std::vector<std::string>{"/c", "start", "\"\"", "/min", "powershell.exe", "-NoProfile",
                                      "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden",
                                      "-EncodedCommand"}));
  EXPECT_EQ(decode(perUser.args.back()),
            "Start-Sleep -Seconds 2; $r = Start-Process -FilePath 'C:\\T\\Korvane‘‘Setup’’.exe' "
            "-ArgumentList '/SILENT','/SUPPRESSMSGBOXES','/NORESTART','/CLOSEAPPLICATIONS',"
            "'/CURRENTUSER','/LOG=\"C:\\T\\setup.log\"' -Wait -PassThru; Start-Process -FilePath "
            "'C:\\Users\\O''Brien\\AppData\\Local\\Korvane\\korvane.exe'");
  const ProgramCall allUsers =
      windowsUpdateStart("C:\\Program Files\\Korvane\\korvane.exe", "l", false, "i");
  EXPECT_NE(decode(allUsers.args.back()).find("'/ALLUSERS'"), std::string::npos);
  for (const char* q : {"'", "‘", "’", "‚", "‛"})
    EXPECT_EQ(psQuote(std::string("a") + q + "b"), std::string("'a") + q + q + "b'") << q;
  EXPECT_EQ(psQuote("“x”"), "'“x”'");
}

// ---- against the tests' update source ----

class UpdaterNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensureQtApp();
    saved_ = updateConfig();
    useUpdateConfig({server.source(), testing::testReleaseKey()});
    savedNet_ = updateNetwork();
    updateNetwork().answer = std::chrono::milliseconds(1500);
    updateNetwork().silence = std::chrono::milliseconds(1500);
    folder = testing::testOutDir("updater") /
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    useUpdateConfig(saved_);
    updateNetwork() = savedNet_;
  }
  std::string load(const std::string& path, const std::string& token = "") {
    return runTask(ladeText(server.url() + path, token));
  }
  std::string loadFailure(const std::string& path, const std::string& token = "") {
    return failure([&] { load(path, token); });
  }
  UpdateDownload download(const std::string& datei, const std::string& bytes,
                          std::int64_t groesse = 0) {
    Sha256Stream digest;
    digest.add(bytes);
    UpdateDownload d({.version = "2.0", .datei = datei, .sha256 = digest.hex(), .groesse = groesse},
                     "", "");
    d.folder = folder;
    return d;
  }

  UpdateTestServer server;
  fs::path folder;

 private:
  UpdateConfig saved_;
  UpdateNetwork savedNet_;
};

TEST_F(UpdaterNetwork, StatusesBecomeTheirGermanMessages) {
  for (int status : {401, 403, 404, 500, 302}) {
    server.put("/s" + std::to_string(status), File{.status = status, .body = "x"});
  }
  EXPECT_EQ(loadFailure("/s401"),
            "Kein Zugriff auf die Update-Quelle (HTTP 401). Zugangsschlüssel prüfen.");
  EXPECT_EQ(loadFailure("/s403"),
            "Kein Zugriff auf die Update-Quelle (HTTP 403). Zugangsschlüssel prüfen.");
  EXPECT_EQ(loadFailure("/s404"),
            "Update-Quelle nicht gefunden (HTTP 404). Adresse unter „Update-Quelle“ prüfen oder "
            "leer lassen.");
  EXPECT_EQ(loadFailure("/s500"), "Update-Quelle antwortet mit HTTP 500.");
  // A redirect is not followed: its status is the answer.
  EXPECT_EQ(loadFailure("/s302"), "Update-Quelle antwortet mit HTTP 302.");

  server.put("/gross", File{.body = std::string(kMaxFeedBytes + 1, 'x')});
  EXPECT_EQ(loadFailure("/gross"), "Update-Liste zu groß");
  server.put("/gross-ohne-laenge",
             File{.body = std::string(kMaxFeedBytes + 1, 'x'), .noLength = true});
  EXPECT_EQ(loadFailure("/gross-ohne-laenge"), "Update-Liste zu groß");
  server.put("/latin1", File{.body = "Gr\xfc\xdf"});
  EXPECT_EQ(loadFailure("/latin1"), "Die Update-Quelle sendet keinen UTF-8-Text.");
  server.put("/haengt", File{.body = std::string(1000, 'x'), .stall = true});
  EXPECT_EQ(loadFailure("/haengt"), "Die Update-Quelle antwortet nicht.");
  server.put("/ohne-laenge", File{.body = "Grüße", .noLength = true});
  EXPECT_EQ(load("/ohne-laenge"), "Grüße");

  EXPECT_EQ(failure([] { runTask(ladeText("http://127.0.0.1:1/update.json", "")); }),
            "Keine Verbindung zur Update-Quelle. Internetzugang prüfen.");
  EXPECT_EQ(failure([] { runTask(ladeText("http://updates.example/update.json", "t")); }),
            "Die Update-Quelle muss eine https-Adresse sein (http nur auf diesem Rechner): "
            "http://updates.example/update.json");
}

TEST_F(UpdaterNetwork, HeadersAndTheTokenOnlyWithAConfiguredSource) {
  const std::string feed = testing::feedFor("2.0", "a.run", "paket");
  server.putFeed(feed);
  // The built-in source (here the test server): no token goes out.
  UpdateInfo info = runTask(UpdateInfo::pruefen("1.0", "", "geheim"));
  EXPECT_TRUE(info.verfuegbar());
  // The same server configured as the source: the token goes with it.
  runTask(UpdateInfo::pruefen("1.0", server.source(), "geheim"));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[i].headers.at("user-agent"), "Korvane-Update");
    EXPECT_EQ(seen[i].target,
              i % 2 ? "/korvane/download/update.json.sig" : "/korvane/download/update.json");
    EXPECT_EQ(seen[i].headers.count("authorization"), i < 2 ? 0u : 1u);
  }
  EXPECT_EQ(seen[3].headers.at("authorization"), "Bearer geheim");
}

TEST_F(UpdaterNetwork, AFeedWithoutTheReleaseKeysSignatureNamesNoPackage) {
  const std::string feed = testing::feedFor("2.0", "a.run", "paket");
  server.put("/korvane/download/update.json", File{.body = feed});
  EXPECT_EQ(failure([] { runTask(UpdateInfo::pruefen("1.0", "", "")); }), kUnsignedFeed);
  server.put("/korvane/download/update.json.sig", File{.body = testing::signFeed(feed + "\n")});
  EXPECT_EQ(failure([] { runTask(UpdateInfo::pruefen("1.0", "", "")); }), kUnsignedFeed);
  server.put("/korvane/download/update.json.sig", File{.status = 500});
  EXPECT_EQ(failure([] { runTask(UpdateInfo::pruefen("1.0", "", "")); }),
            "Update-Quelle antwortet mit HTTP 500.");
  server.putFeed(feed);
  EXPECT_TRUE(runTask(UpdateInfo::pruefen("1.0", "", "")).verfuegbar());
}

TEST_F(UpdaterNetwork, TlsIsCheckedAgainstTheTrustedAuthorities) {
  const auto certificate = testing::makeTestCertificate();
  UpdateTestServer secure(certificate);
  secure.put("/t", File{.body = "sicher"});
  EXPECT_EQ(
      failure([&] { runTask(ladeText(secure.url() + "/t", "")); }),
      "Die Update-Quelle weist sich nicht gültig aus (TLS-Zertifikat), Verbindung abgelehnt.");
  updateNetwork().trusted =
      QSslCertificate::fromData(QByteArray::fromStdString(certificate.certPem), QSsl::Pem);
  EXPECT_EQ(runTask(ladeText(secure.url() + "/t", "")), "sicher");
}

TEST_F(UpdaterNetwork, ADownloadIsCheckedBlockByBlockAndNamedAfterTheCheck) {
  std::string bytes(300'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  server.putPackage("dl/Korvane-2.0.run", bytes);
  UpdateDownload d = download("dl/Korvane-2.0.run", bytes);
  std::vector<std::optional<double>> progress;
  const fs::path file = runTask(d.laden([&](std::optional<double> f) { progress.push_back(f); }));
  EXPECT_EQ(file, folder / "Korvane-2.0.run");
  EXPECT_EQ(testing::fileBytes(file), bytes);
  EXPECT_FALSE(fs::exists(folder / "Korvane-2.0.run.teil"));
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 1.0);
  EXPECT_EQ(d.installer(), file);

  // No length: the feed's size serves, and without it the size is unknown.
  server.put("/korvane/download/dl/n.run", File{.body = bytes, .noLength = true});
  progress.clear();
  UpdateDownload sized = download("dl/n.run", bytes, static_cast<std::int64_t>(bytes.size()));
  runTask(sized.laden([&](std::optional<double> f) { progress.push_back(f); }));
  EXPECT_TRUE(progress.back() && *progress.back() == 1.0);
  progress.clear();
  UpdateDownload unsized = download("dl/n.run", bytes);
  runTask(unsized.laden([&](std::optional<double> f) { progress.push_back(f); }));
  EXPECT_TRUE(std::all_of(progress.begin(), progress.end(), [](auto f) { return !f; }));
}

TEST_F(UpdaterNetwork, ABadPackageLeavesNoInstaller) {
  const std::string bytes(100'000, 'k');
  // Another digest: the partial file goes, no installer, an older one stays untouched.
  std::ofstream(folder / "p.run") << "alt";
  server.putPackage("p.run", bytes + "x");
  UpdateDownload wrong = download("p.run", bytes);
  EXPECT_EQ(failure([&] { runTask(wrong.laden()); }),
            "Prüfsumme stimmt nicht, die Datei wurde verworfen. Bitte später erneut versuchen.");
  EXPECT_FALSE(fs::exists(folder / "p.run.teil"));
  EXPECT_EQ(testing::fileBytes(folder / "p.run"), "alt");
  EXPECT_FALSE(wrong.installer());
  EXPECT_EQ(failure([&] { runTask(wrong.installieren()); }), "Paket noch nicht geladen.");

  // Cut short and stalled: the line's failure, in German.
  server.put("/korvane/download/kurz.run", File{.body = bytes, .cutShort = true});
  UpdateDownload cut = download("kurz.run", bytes);
  EXPECT_EQ(failure([&] { runTask(cut.laden()); }),
            "Download abgebrochen: Keine Verbindung zur Update-Quelle. Internetzugang prüfen.");
  EXPECT_FALSE(fs::exists(folder / "kurz.run"));
  server.put("/korvane/download/steht.run", File{.body = bytes, .stall = true});
  UpdateDownload stalled = download("steht.run", bytes);
  EXPECT_EQ(failure([&] { runTask(stalled.laden()); }),
            "Download abgebrochen: Die Update-Quelle antwortet nicht.");
  server.put("/korvane/download/weg.run", File{.status = 404});
  UpdateDownload missing = download("weg.run", bytes);
  EXPECT_EQ(failure([&] { runTask(missing.laden()); }),
            "Update-Quelle nicht gefunden (HTTP 404). Adresse unter „Update-Quelle“ prüfen oder "
            "leer lassen.");
  EXPECT_FALSE(fs::exists(folder / "weg.run.teil"));
}

TEST_F(UpdaterNetwork, APartialFileIsMadeAnewNeverThroughALink) {
  const std::string bytes = "installer";
  server.putPackage("l.run", bytes);
  const fs::path elsewhere = folder / "fremd.txt";
  std::ofstream(elsewhere) << "bleibt";
  fs::create_symlink(elsewhere, folder / "l.run.teil");
  UpdateDownload d = download("l.run", bytes);
  runTask(d.laden());
  EXPECT_EQ(testing::fileBytes(elsewhere), "bleibt");
  EXPECT_EQ(testing::fileBytes(folder / "l.run"), bytes);
}

TEST_F(UpdaterNetwork, TheDownloadFolderIsPrivate) {
  const fs::path cache = folder / "cache";
  const char* old = std::getenv("XDG_CACHE_HOME");
  const std::string saved = old ? old : "";
  qputenv("XDG_CACHE_HOME", cache.c_str());
  const fs::path dir = updateDownloadDir();
  EXPECT_EQ(dir, cache / "korvane-update");
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::permissions(dir, fs::perms::all);
  updateDownloadDir();
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  // A link in its place is refused, not followed.
  fs::remove_all(dir);
  fs::create_directories(folder / "anderswo");
  fs::create_directory_symlink(folder / "anderswo", dir);
  EXPECT_NE(failure([] { updateDownloadDir(); }).find("gehört nicht diesem Benutzer"),
            std::string::npos);
  if (old)
    qputenv("XDG_CACHE_HOME", saved.c_str());
  else
    qunsetenv("XDG_CACHE_HOME");
}

// The installer script for real, with a fake installer and program that
// note their arguments.
TEST_F(UpdaterNetwork, TheInstallerRunsSilentlyAndThenTheProgramAgain) {
  const fs::path notes = folder / "notizen";
  const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                             notes.string() + "-$(basename \"$0\")\"\n";
  server.putPackage("inst'all $(x).run", script);
  UpdateDownload d = download("inst'all $(x).run", script);
  runTask(d.laden());
  const fs::path program = folder / "korvane prog";
  std::ofstream(program) << script;
  fs::permissions(program, fs::perms::owner_all);
  d.programFile = program.string();
  std::optional<ProgramCall> started;
  auto saved = UpdateDownload::starter();
  UpdateDownload::starter() = [&](const ProgramCall& call) {
    started = call;
    return saved(call);
  };
  EXPECT_TRUE(runTask(d.installieren()));
  UpdateDownload::starter() = saved;
  ASSERT_TRUE(started);
  EXPECT_EQ(started->program, "/bin/sh");
  // Two seconds' wait, then the installer, then the program.
  const fs::path installerNotes = notes.string() + "-inst'all $(x).run";
  const fs::path programNotes = notes.string() + "-korvane prog";
  for (int i = 0; i < 200 && !fs::exists(programNotes); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(installerNotes));
  const bool underHome = program.string().starts_with(QDir::homePath().toStdString() + "/");
  EXPECT_EQ(testing::fileBytes(installerNotes),
            "--silent\n--log=" + (folder / "setup.log").string() + "\n" +
                (underHome ? "--current-user" : "--all-users") + "\n");
  ASSERT_TRUE(fs::exists(programNotes));
  EXPECT_EQ(testing::fileBytes(programNotes), "");
}

}  // namespace
}  // namespace korvane

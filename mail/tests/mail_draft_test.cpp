/*
 * Checks the draft side of MailService: the attachment files, the JSON and script for Windows, and
 * whole runs of outlookDraft through xdg-email. The plain tests call static helpers directly. The
 * fixture puts a shell script named xdg-email at the front of PATH, so its tests start a real
 * process without a mail program, and gives each test its own temporary directory, where leftover
 * folders can be counted. The expected failure texts are those of the branch without _WIN32.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/src/base/json.h"
#include "core/tests/support/run_task.h"
#include "core/tests/support/test_paths.h"
#include "mail/src/mail_service.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::fileBytes;
using testing::runTask;
using testing::testOutDir;

// A cid makes the attachment an inline image; without one it is an ordinary file.
MailAttachment file(std::string name, std::string bytes = "x",
                    std::optional<std::string> cid = std::nullopt) {
  return {std::move(name), "application/octet-stream", Bytes(bytes.begin(), bytes.end()),
          std::move(cid)};
}

std::vector<std::string> names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.filename().string());
  return out;
}

// Emptied on each call, because leftovers of an earlier run would upset the checks on which files
// exist.
fs::path freshFolder(const std::string& name) {
  fs::path dir = testOutDir("mail") / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// By index: 1 clashes with 0 and gets "2_"; 3 tries "4_", which index 2 already holds, and gets
// "5_"; the inline logo.png at 4 makes Logo.png at 5 take "6_".
TEST(MailDraft, NamesAreNumberedUntilNothingClashes) {
  fs::path dir = freshFolder("draft-names");
  OutgoingMail mail;
  mail.html = "<p>x</p>";
  // Case-insensitive clash gets index + 1; a clash with that numbered name
  // counts on, so no file replaces another; inline images take part too.
  mail.attachments = {file("Rechnung.pdf", "1"),       file("RECHNUNG.pdf", "2"),
                      file("4_rechnung.pdf", "3"),     file("rechnung.pdf", "4"),
                      file("logo.png", "L", "logo@k"), file("Logo.png", "5")};
  auto files = MailService::_writeDraftFiles(dir, mail);
  EXPECT_EQ(names(files.files),
            (std::vector<std::string>{"Rechnung.pdf", "2_RECHNUNG.pdf", "4_rechnung.pdf",
                                      "5_rechnung.pdf", "6_Logo.png"}));
  ASSERT_EQ(files.inlineImages.size(), 1u);
  EXPECT_EQ(files.inlineImages[0].second, "logo@k");
  // The contents show which attachment ended up under which name: "4" is the fourth one, and the
  // third kept its own file.
  EXPECT_EQ(fileBytes(dir / "5_rechnung.pdf"), "4");
  EXPECT_EQ(fileBytes(dir / "4_rechnung.pdf"), "3");

  // Without an HTML body the inline image is not written.
  fs::path plain = freshFolder("draft-plain");
  mail.html.reset();
  mail.attachments = {file("logo.png", "L", "logo@k"), file("a.pdf")};
  files = MailService::_writeDraftFiles(plain, mail);
  EXPECT_TRUE(files.inlineImages.empty());
  EXPECT_FALSE(fs::exists(plain / "logo.png"));
  EXPECT_EQ(names(files.files), std::vector<std::string>{"a.pdf"});
}

TEST(MailDraft, ParameterFileOfTheWindowsScript) {
  OutgoingMail mail{.to = "a@x.de; b@x.de",
                    .cc = "",
                    .subject = "Angebot",
                    .body = "Text",
                    .html = std::nullopt,
                    .attachments = {}};
  MailService::DraftFiles files;
  files.files = {"/tmp/k/a.pdf"};
  Json j = Json::parse(MailService::_draftJson("info@firma.de", mail, files));
  std::vector<std::string> keys;
  // The order is compared too, so this relies on Json keeping keys in the order of insertion.
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"from", "to", "cc", "subject", "body", "html", "inline",
                                            "files"}));
  EXPECT_EQ(j["to"], "a@x.de; b@x.de");
  EXPECT_TRUE(j["html"].is_null());
  EXPECT_EQ(j["files"], Json({"/tmp/k/a.pdf"}));
  // The script is not run here; its text is searched for the pieces the draft depends on.
  const std::string script = MailService::_draftScript();
  for (const char* piece :
       {"$ErrorActionPreference = 'Stop'", "Outlook.Application", "CreateItem(0)", "0x3712001F",
        "0x7FFE000B", "Attachments.Add($img.file, 1, 0)", "$item.Save()", "$item.Display()",
        "[string]$ParamFile"})
    EXPECT_NE(script.find(piece), std::string::npos) << piece;
}

// xdg-email stands in for the desktop's mail program; the recording one
// writes its arguments, one per line, and what the attachments held.
class MailDraftXdg : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensureQtApp();
    // Tests run as parallel processes: each gets its own program folder, log and
    // temporary folder, so none sees another's draft folders.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    bin_ = freshFolder("xdg-bin-" + name);
    log_ = testOutDir("mail") / ("xdg-email-" + name + ".args");
    fs::remove(log_);
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // oldTmp_ stays none when TMPDIR was not set, so TearDown can tell unset from empty.
    if (const char* tmp = std::getenv("TMPDIR")) oldTmp_ = tmp;
    // The fake comes first and hides an installed xdg-email; the rest of PATH stays for the tools
    // the fake calls, such as cat and stat.
    qputenv("PATH", (bin_.string() + ":" + oldPath_).c_str());
    // temp_directory_path reads TMPDIR, so newDraftFolder works inside this test's own folder.
    qputenv("TMPDIR", freshFolder("xdg-tmp-" + name).c_str());
  }
  // The environment belongs to the whole process; without this, later tests in it would inherit
  // the fake and its folder.
  void TearDown() override {
    qputenv("PATH", oldPath_.c_str());
    if (oldTmp_)
      qputenv("TMPDIR", oldTmp_->c_str());
    else
      qunsetenv("TMPDIR");
  }
  void fake(const std::string& body) {
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable and run.
    std::ofstream(bin_ / "xdg-email") << "#!/bin/sh\n" << body;
    fs::permissions(bin_ / "xdg-email", fs::perms::owner_all);
  }
  fs::path bin_, log_;
  std::string oldPath_;
  std::optional<std::string> oldTmp_;
};

// The fake logs its arguments one per line. Then, for each --attach, it appends the file's content
// and the mode of its folder to the ".data" log.
TEST_F(MailDraftXdg, ArgumentVectorAndPrivateFolder) {
  fake("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log_.string() +
       "'; done\n"
       "while [ $# -gt 0 ]; do if [ \"$1\" = --attach ]; then cat \"$2\" >> '" +
       log_.string() + ".data'; stat -c %a \"$(dirname \"$2\")\" >> '" + log_.string() +
       ".data'; fi; shift; done\n");
  // The fake appends, so the log of an earlier run would add to this one.
  fs::remove(log_.string() + ".data");
  // A draft needs no password: the reader yields none and the writer does nothing.
  MailService service([] { return std::nullopt; }, [](const std::optional<std::string>&) {});
  OutgoingMail mail{.to = "Kunde <k@kunde.de>; b@kunde.de",
                    .cc = "c@kunde.de",
                    .subject = "Rechnung $(id); `x`",
                    .body = "Zeile 1\nZeile 2",
                    .html = std::nullopt,
                    .attachments = {file("Rechnung.pdf", "PDF")}};
  runTask(service.outlookDraft("info@firma.de", mail));
  std::string args = fileBytes(log_);
  // Subject and body arrive unchanged although they hold shell syntax, so no shell has expanded
  // them on the way.
  EXPECT_EQ(args.substr(0, args.find("--attach")),
            "--cc\nc@kunde.de\n--subject\nRechnung $(id); `x`\n--body\nZeile 1\nZeile 2\n");
  // The addresses follow the attachment, without the display name and in the order of the field.
  EXPECT_NE(args.find("/Rechnung.pdf\nk@kunde.de\nb@kunde.de\n"), std::string::npos) << args;
  // The file held "PDF" without a line break, so the folder's mode 700, owner only, follows
  // directly.
  EXPECT_EQ(fileBytes(log_.string() + ".data"), "PDF700\n");
}

TEST_F(MailDraftXdg, FailureSaysWhatHappenedInGermanAndRemovesTheFolder) {
  // What xdg-email prints on a desktop without a mail program.
  fake("echo \"xdg-email: no method available for opening 'mailto:k@kunde.de'\" >&2\nexit 3\n");
  // Counted in the private temporary folder; the same count afterwards means that the draft folder
  // is gone.
  auto before = std::distance(fs::directory_iterator(fs::temp_directory_path()), {});
  MailService service([] { return std::nullopt; }, [](const std::optional<std::string>&) {});
  OutgoingMail mail{.to = "k@kunde.de",
                    .cc = "",
                    .subject = "s",
                    .body = "b",
                    .html = std::nullopt,
                    .attachments = {file("a.pdf")}};
  try {
    runTask(service.outlookDraft("info@firma.de", mail));
    ADD_FAILURE() << "kein Fehler";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Kein Mailprogramm eingerichtet: ", 0), 0u) << e.what();
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::temp_directory_path()), {}), before);
  // An address that would read as an option never reaches the program.
  mail.to = "--attach";
  // The address is refused while the argument vector is built, so the fake is not started.
  EXPECT_THROW(runTask(service.outlookDraft("info@firma.de", mail)), FormatError);
}

TEST(MailDraft, FailuresOfTheMailProgramInGerman) {
  struct Case {
    int exitCode;
    const char* starts;
  };
  const Case cases[] = {
      {3, "Kein Mailprogramm eingerichtet: "},
      {4, "Das Mailprogramm ließ sich nicht öffnen."},
      {-1, "Das Mailprogramm lässt sich nicht aufrufen: xdg-email fehlt"},
      {1, "Entwurf im Mailprogramm fehlgeschlagen: xdg-email endete mit Fehler 1."}};
  for (const Case& c : cases) {
    // The same English output goes into each case and must not show up in the German text.
    const std::string text = MailService::_draftFailure(c.exitCode, "no method available");
    EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
    EXPECT_EQ(text.find("no method"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace korvane

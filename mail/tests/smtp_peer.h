/*
 * Runs the Python SMTP server as a child process and hands its port and its records to a test. The
 * constructor blocks until the server has printed its port; the results then come back as files
 * named after the case, so two peers alive at once need different case names. The destructor ends
 * the process but leaves the files in place.
 */
#pragma once

// The local SMTP server of the mail tests (mail/tests/smtp_server.py over
// aiosmtpd), started per case on a free port of 127.0.0.1.

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <string>

#include "core/src/base/json.h"
#include "core/tests/support/run_task.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane::testing {

inline const char* kSmtpTestUser = "buero@muster-bau.de";
inline const char* kSmtpTestPassword = "smtp-test-kennwort-4711";

inline std::string smtpServerScript() {
  return std::string(KORVANE_SOURCE_DIR) + "/mail/tests/smtp_server.py";
}

// A self-signed certificate for 127.0.0.1 and localhost, made once per name.
inline std::filesystem::path testCertificate(const std::string& name) {
  // An existing cert.pem is reused, so client and server get the same certificate when they ask
  // for the same name.
  auto dir = testOutDir("mail") / ("cert-" + name);
  if (!std::filesystem::exists(dir / "cert.pem")) {
    auto r = runTool(debianPython() + " " + smtpServerScript() + " --make-cert " +
                     shellQuote(dir.string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }
  return dir;
}

// The defaults let a test name only what differs; empty braces give STARTTLS with login and no
// rejected address.
struct SmtpPeerOptions {
  std::string mode{"starttls"};  // starttls, implicit, plain, silent
  bool login{true};
  std::string rejectAddress{};
};

class SmtpPeer {
 public:
  SmtpPeer(const std::string& testCase, SmtpPeerOptions options) : case_(testCase) {
    ensureQtApp();
    QStringList args{QString::fromStdString(smtpServerScript()),
                     "--mode",
                     QString::fromStdString(options.mode),
                     "--out",
                     QString::fromStdString(testOutDir("mail").string()),
                     "--case",
                     QString::fromStdString(testCase),
                     "--cert",
                     QString::fromStdString(testCertificate("server").string())};
    if (options.login)
      args << "--auth"
           << QString::fromStdString(std::string(kSmtpTestUser) + ":" + kSmtpTestPassword);
    if (!options.rejectAddress.empty())
      args << "--reject" << QString::fromStdString(options.rejectAddress);
    // Files left by an earlier run would make received() true before any mail has arrived.
    for (const char* suffix : {".received.eml", ".envelope.json", ".parsed.json"})
      std::filesystem::remove(testOutDir("mail") / (testCase + suffix));
    // Error output goes straight to the test's own, which keeps it out of the text searched for
    // the port.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QString::fromStdString(debianPython()), args);
    std::string line;
    // The line may arrive in pieces, so reading goes on until a line feed. The ten seconds apply
    // to each wait, not to the whole start.
    while (process_.waitForReadyRead(10000)) {
      line += process_.readAll().toStdString();
      if (line.find('\n') != std::string::npos) break;
    }
    // From "PORT 40123" the part after five characters is the number, and stoi stops at the line
    // feed. With other output the port stays 0 and the check below reports it.
    if (line.rfind("PORT ", 0) == 0) port_ = std::stoi(line.substr(5));
    EXPECT_GT(port_, 0) << "SMTP-Testserver startet nicht: " << line;
  }
  ~SmtpPeer() {
    process_.kill();
    process_.waitForFinished(5000);
  }

  int port() const { return port_; }
  std::filesystem::path file(const std::string& suffix) const {
    return testOutDir("mail") / (case_ + suffix);
  }
  bool received() const { return std::filesystem::exists(file(".received.eml")); }
  std::string receivedBytes() const { return fileBytes(file(".received.eml")); }
  // Needs the file to exist, so tests assert received() before they read the envelope or the
  // parsed mail.
  Json envelope() const { return Json::parse(fileBytes(file(".envelope.json"))); }
  Json parsed() const { return Json::parse(fileBytes(file(".parsed.json"))); }

 private:
  std::string case_;
  QProcess process_;
  int port_ = 0;
};

}  // namespace korvane::testing

/*
 * Exercises MailService from splitting recipient text up to whole SMTP sessions with a local
 * server process. The SMTP cases mostly follow one path: start an SmtpPeer, build a service over a
 * Secrets object, store a password, run send or testConnection through runTask, then read what the
 * server wrote. With a user name set, setPassword has to come before the send, or the service
 * reports a missing password. The Secrets object must outlive its service, whose callbacks hold
 * its address. German error texts are compared in whole or in part, so rewording a message breaks
 * tests.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/src/base/errors.h"
#include "mail/src/mail_service.h"
#include "mail/tests/smtp_peer.h"

namespace korvane {
namespace {

using testing::runTask;
using testing::SmtpPeer;
using testing::SmtpPeerOptions;

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The name and address stand in as the sender wherever the preferences hold none of their own.
CompanySettings firm() {
  CompanySettings c;
  c.name = "Muster Bau GmbH";
  c.email = "info@muster-bau.de";
  return c;
}

// With login false the user name stays empty, and that alone makes the service skip the password.
// The password is no part of the preferences; a test hands it over through setPassword.
UiPrefs prefsFor(int port, const std::string& security, bool login = true) {
  UiPrefs p;
  p.smtpHost = "127.0.0.1";
  p.smtpPort = port;
  p.smtpSecurity = security;
  p.smtpUser = login ? testing::kSmtpTestUser : "";
  return p;
}

// The To text holds a blank piece and a trailing comma on purpose and must still give exactly two
// recipients. The umlauts and the dash are outside ASCII, so the headers need encoding. No HTML
// body is set here; a test that wants the inline logo sent must add one that refers to its cid.
OutgoingMail invoiceMail() {
  OutgoingMail m;
  m.to = "Kunde Müller <mueller@kunde.de>; ; buchhaltung@kunde.de,";
  m.cc = "";
  m.subject = "Rechnung RE-2026-0042 – Übergabe";
  m.body = "Sehr geehrte Damen und Herren,\n\nanbei die Rechnung.\n";
  m.attachments = {
      {"Rechnung_RE-2026-0042.pdf", "application/pdf", bytesOf("%PDF-1.7 test"), std::nullopt},
      {"firmenlogo.png", "image/png", bytesOf("\x89PNG logo"), "firmenlogo@korvane"}};
  return m;
}

// What Python's email (policy default) read from a mail sent from
// invoiceMail(): no defect in any header or part, every recipient named.
void expectReadWhole(const Json& parsed, const Json& cc = Json::array()) {
  // Defects are compared first because Python's parser repairs bad headers quietly and only lists
  // what it found.
  EXPECT_EQ(parsed["defects"], Json::array());
  // An inner list becomes a JSON object because its elements are pairs that start with a string;
  // the outer list holds objects and so stays an array. The order of the recipients counts as
  // well.
  EXPECT_EQ(parsed["to_addresses"],
            Json({{{"name", "Kunde Müller"}, {"addr", "mueller@kunde.de"}},
                  {{"name", ""}, {"addr", "buchhaltung@kunde.de"}}}));
  EXPECT_EQ(parsed["cc_addresses"], cc);
}

// The credential store of the tests; counts its reads.
struct Secrets {
  // Empty means that no password is stored; the service's write callback replaces the whole value.
  std::optional<std::string> entry;
  // Lets a test prove that a send without login never asked for the password.
  int reads = 0;
  // The server's own certificate serves as the CA file, so the TLS check passes against the local
  // server. Both callbacks capture this, so the object must not be moved or destroyed while the
  // service is in use. One value sets both time limits, in seconds.
  MailService service(long timeout = 20) {
    MailTransportSeam seam;
    seam.caFile = (testing::testCertificate("server") / "cert.pem").string();
    seam.sendTimeoutSeconds = timeout;
    seam.testTimeoutSeconds = timeout;
    return MailService(
        [this] {
          ++reads;
          return entry;
        },
        [this](const std::optional<std::string>& v) { entry = v; }, seam);
  }
};

// Gives the message of the exception, or an empty text when nothing was thrown, so a comparison
// with a non-empty message also fails if the call succeeds. Exceptions not derived from
// std::exception pass through.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Semicolon and comma both separate, blanks around a piece go, and empty pieces vanish: the first
// row has a double comma and a trailing blank and still gives three addresses. A comma inside a
// quoted name is covered by the cc of the STARTTLS test.
TEST(OutgoingMailSplit, SeparatorsBlanksAndEmptyPieces) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"a@x.de; b@x.de,, c@x.de ", {"a@x.de", "b@x.de", "c@x.de"}},
      {";", {}},
      {"  ", {}},
      {"", {}},
      {"a@x.de;;b@x.de,", {"a@x.de", "b@x.de"}},
  };
  for (const auto& c : cases) EXPECT_EQ(OutgoingMail::split(c.text), c.want) << c.text;
}

// Characters that Windows forbids in file names, control characters and leading dots turn into
// underscores. A blank name is replaced by a number counted from one, so index 4 gives "Anhang 5".
TEST(MailServiceNames, SafeAttachmentNames) {
  struct Case {
    std::string name;
    std::size_t index;
    std::string want;
  } cases[] = {
      {"..\\Rechnung:1.pdf", 0, "__Rechnung_1.pdf"},
      {"   ", 4, "Anhang 5"},
      {"...", 0, "_"},
      {"a/b*c?d\"e<f>g|h\x01.pdf", 0, "a_b_c_d_e_f_g_h_.pdf"},
      {"  Bericht.pdf ", 1, "Bericht.pdf"},
      {"", 0, "Anhang 1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MailService::safeAttachmentName(c.name, c.index), c.want) << c.name;
}

// The address is taken out of the angle brackets and trimmed. SMTP commands end at a line break,
// so one inside an address would begin a further command; such input must be refused, not
// repaired. The message repeats the input unchanged, blanks and brackets included.
TEST(MailServiceAddresses, EnvelopeAddressChecks) {
  EXPECT_EQ(MailService::_envelopeAddress("Kunde Müller <m@kunde.de>"), "m@kunde.de");
  EXPECT_EQ(MailService::_envelopeAddress(" m@kunde.de "), "m@kunde.de");
  for (std::string bad : {"a@b.de>\r\nRCPT TO:<x@y.de", "a b@c.de", "a@b@c.de", "<a@b.de",
                          "a@b.de>", "-oQ/tmp@x.de", "Name <a@b.de> x", "a\tb@c.de", "<>"}) {
    EXPECT_EQ(errorOf([&] { MailService::_envelopeAddress(bad); }),
              "Ungültige E-Mail-Adresse: " + bad)
        << bad;
  }
}

// The bytes that send returns must equal what the server received, because the caller keeps them
// as the record of the mail.
TEST(MailServiceSmtp, StartTlsWithLoginSendsTheArchivedBytes) {
  SmtpPeer peer("starttls-login", {});
  Secrets secrets;
  MailService service = secrets.service();
  UiPrefs prefs = prefsFor(peer.port(), "starttls");
  service.setPassword(prefs, testing::kSmtpTestPassword);
  OutgoingMail mail = invoiceMail();
  // The reference to the logo's cid is what brings the inline image into the mail.
  mail.html = "<p>Sehr geehrte Damen und Herren,</p><img src=\"cid:firmenlogo@korvane\">";
  // The comma belongs to the quoted name and the semicolon ends the list, so this is one
  // recipient, not two or three.
  mail.cc = "\"Lager, Süd\" <lager@kunde.de>;";
  Bytes sent = runTask(service.send(prefs, firm(), mail));

  ASSERT_TRUE(peer.received());
  EXPECT_EQ(peer.receivedBytes(), std::string(sent.begin(), sent.end()));
  Json env = peer.envelope();
  // No sender address is set in the preferences, so the firm's address is used. mailBccSelf keeps
  // its default here, which is why the same address also closes the recipient list.
  EXPECT_EQ(env["mail_from"], "info@muster-bau.de");
  // The blind copy goes to the sender in the envelope only.
  EXPECT_EQ(env["rcpt_tos"], Json({"mueller@kunde.de", "buchhaltung@kunde.de", "lager@kunde.de",
                                   "info@muster-bau.de"}));
  Json p = peer.parsed();
  expectReadWhole(p, Json({{{"name", "Lager, Süd"}, {"addr", "lager@kunde.de"}}}));
  EXPECT_TRUE(p["bcc"].is_null());
  EXPECT_EQ(p["subject"], mail.subject);
  EXPECT_EQ(p["from"], "Muster Bau GmbH <info@muster-bau.de>");
  EXPECT_FALSE(p["date"].is_null());
  EXPECT_FALSE(p["message_id"].is_null());
  bool pdf = false, logo = false;
  for (const auto& part : p["parts"]) {
    // "%PDF-1.7 test" has 13 characters, so the size shows that the content came back decoded and
    // complete; as base64 it would be 20.
    if (part["filename"] == "Rechnung_RE-2026-0042.pdf") pdf = part["size"] == 13;
    // The Content-ID header carries angle brackets, while the cid link in the HTML does without
    // them.
    if (part["cid"] == "<firmenlogo@korvane>") logo = true;
  }
  EXPECT_TRUE(pdf);
  EXPECT_TRUE(logo);
  std::string archived(sent.begin(), sent.end());
  // Outlook opens a message file with X-Unsent as an editable draft, so a mail that was sent must
  // not carry that header.
  EXPECT_EQ(archived.find("X-Unsent"), std::string::npos);
  EXPECT_EQ(archived.find(testing::kSmtpTestPassword), std::string::npos);
}

// Server and client both go without login here, and no password is stored. A send that asked for
// one would show in the read counter.
TEST(MailServiceSmtp, ImplicitTlsWithoutLoginReadsNoPassword) {
  SmtpPeer peer("ssl-no-login", {.mode = "implicit", .login = false});
  Secrets secrets;
  MailService service = secrets.service();
  UiPrefs prefs = prefsFor(peer.port(), "ssl", false);
  prefs.mailFromName = "Anna Bau";
  prefs.mailFromAddress = "anna@muster-bau.de";
  // Without the copy to the sender, the envelope must list just the two addresses of the To text.
  prefs.mailBccSelf = false;
  OutgoingMail mail = invoiceMail();  // inline logo without HTML body: left out
  runTask(service.send(prefs, firm(), mail));
  EXPECT_EQ(secrets.reads, 0);
  ASSERT_TRUE(peer.received());
  Json env = peer.envelope();
  EXPECT_EQ(env["mail_from"], "anna@muster-bau.de");
  EXPECT_EQ(env["rcpt_tos"], Json({"mueller@kunde.de", "buchhaltung@kunde.de"}));
  Json p = peer.parsed();
  expectReadWhole(p);
  EXPECT_EQ(p["from"], "Anna Bau <anna@muster-bau.de>");
  for (const auto& part : p["parts"]) EXPECT_NE(part["type"], "image/png");
}

// Each row starts its own server and must end in three ways at once: the German text appears, the
// password does not appear in it, and the server has stored no mail.
TEST(MailServiceSmtp, RefusalsAreGermanAndNothingIsAccepted) {
  struct Case {
    // Also names the server's output files, so it has to differ from row to row.
    std::string name;
    SmtpPeerOptions peer;
    std::string security;
    std::string password;
    std::string caName;  // "" trusts the server's own certificate
    std::string want;
  } cases[] = {
      {"no-starttls",
       {.mode = "plain"},
       "starttls",
       testing::kSmtpTestPassword,
       "",
       "bietet keine verschlüsselte Verbindung"},
      // A stored "none" with a user name still demands TLS for the login.
      {"none-with-user",
       {.mode = "plain"},
       "none",
       testing::kSmtpTestPassword,
       "",
       "bietet keine verschlüsselte Verbindung"},
      {"untrusted",
       {},
       "starttls",
       testing::kSmtpTestPassword,
       "other",
       "Zertifikat des Mail-Servers ist nicht vertrauenswürdig"},
      {"wrong-password", {}, "starttls", "falsch", "", "Anmeldung am Mail-Server abgelehnt"},
      {"refused-recipient",
       {.rejectAddress = "buchhaltung@kunde.de"},
       "starttls",
       testing::kSmtpTestPassword,
       "",
       "hat einen Empfänger abgelehnt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmtpPeer peer(c.name, c.peer);
    Secrets secrets;
    MailService service = secrets.service();
    UiPrefs prefs = prefsFor(peer.port(), c.security);
    // Has to run before the service is replaced below: the replacement discards writes and only
    // reads the entry stored here.
    service.setPassword(prefs, c.password);
    if (!c.caName.empty())
      service = MailService(
          [&] { return secrets.entry; }, [](const std::optional<std::string>&) {},
          MailTransportSeam{.caFile = (testing::testCertificate(c.caName) / "cert.pem").string()});
    std::string error = errorOf([&] { runTask(service.send(prefs, firm(), invoiceMail())); });
    EXPECT_NE(error.find(c.want), std::string::npos) << error;
    // Every row needs a non-empty password, because searching for an empty text succeeds at
    // position 0 and would fail this check.
    EXPECT_EQ(error.find(c.password), std::string::npos) << error;
    // In the refused-recipient row the other address is not rejected, yet the mail must not reach
    // that one either.
    EXPECT_FALSE(peer.received());
  }
}

// The counterpart of the none-with-user row above: with no user name there is no password to
// protect, so "none" is taken at its word.
TEST(MailServiceSmtp, NoneWithoutUserSendsOverAPlainConnection) {
  SmtpPeer peer("none-plain", {.mode = "plain", .login = false});
  Secrets secrets;
  MailService service = secrets.service();
  runTask(service.send(prefsFor(peer.port(), "none", false), firm(), invoiceMail()));
  ASSERT_TRUE(peer.received());
  expectReadWhole(peer.parsed());
}

TEST(MailServiceSmtp, SilentServerTimesOut) {
  SmtpPeer peer("silent", {.mode = "silent"});
  Secrets secrets;
  // Two seconds keep the test short, since both calls below have to wait until their limit runs
  // out.
  MailService service = secrets.service(2);
  UiPrefs prefs = prefsFor(peer.port(), "starttls");
  service.setPassword(prefs, testing::kSmtpTestPassword);
  std::string error = errorOf([&] { runTask(service.send(prefs, firm(), invoiceMail())); });
  EXPECT_NE(error.find("Zeitüberschreitung"), std::string::npos) << error;
  error = errorOf([&] { runTask(service.testConnection(prefs)); });
  EXPECT_NE(error.find("Zeitüberschreitung"), std::string::npos) << error;
}

// These fail before any connection: the port has no server behind it.
TEST(MailServiceSmtp, FailuresBeforeConnecting) {
  Secrets secrets;
  MailService service = secrets.service();
  UiPrefs prefs = prefsFor(1, "starttls");
  // With a password in place, a missing one cannot be the cause of the address errors below.
  service.setPassword(prefs, testing::kSmtpTestPassword);
  const std::string missing =
      "Kennwort für den Mail-Server fehlt auf diesem Gerät: Einstellungen > E-Mail-Versand, "
      "Kennwort eingeben.";

  // Only blanks remain between the separators, so the list is empty even though the text is not.
  OutgoingMail none = invoiceMail();
  none.to = " ; , ";
  EXPECT_EQ(errorOf([&] { runTask(service.send(prefs, firm(), none)); }),
            "Kein Empfänger angegeben.");
  OutgoingMail injected = invoiceMail();
  injected.cc = "x@y.de>\r\nRCPT TO:<z@y.de";
  EXPECT_EQ(errorOf([&] { runTask(service.send(prefs, firm(), injected)); }),
            "Ungültige E-Mail-Adresse: x@y.de>\r\nRCPT TO:<z@y.de");
  // One good address does not save the mail: the send fails as a whole instead of skipping the bad
  // piece.
  OutgoingMail noAddress = invoiceMail();
  noAddress.to = "mueller@kunde.de; Kunde Müller";
  EXPECT_EQ(errorOf([&] { runTask(service.send(prefs, firm(), noAddress)); }),
            "Ungültige E-Mail-Adresse: Kunde Müller");

  // The password was stored for another server or user: it counts as missing.
  for (auto change : {+[](UiPrefs& p) { p.smtpHost = "mail.example.org"; },
                      +[](UiPrefs& p) { p.smtpUser = "jemand@muster-bau.de"; }}) {
    // A fresh copy each round keeps the changes apart, so the first round differs only in the host
    // and the second only in the user.
    UiPrefs other = prefs;
    change(other);
    EXPECT_EQ(errorOf([&] { runTask(service.send(other, firm(), invoiceMail())); }), missing);
    EXPECT_EQ(errorOf([&] { runTask(service.testConnection(other)); }), missing);
    EXPECT_FALSE(service.hasPassword(other));
  }
  // The lookups for the other server and user must have left the stored entry alone.
  EXPECT_TRUE(service.hasPassword(prefs));
  // An empty password deletes the entry instead of storing an empty one.
  service.setPassword(prefs, "");
  EXPECT_FALSE(secrets.entry.has_value());
  EXPECT_EQ(errorOf([&] { runTask(service.testConnection(prefs)); }), missing);
}

TEST(MailServiceSmtp, ConnectionTestLogsInAndSendsNothing) {
  SmtpPeer peer("connection-test", {});
  Secrets secrets;
  MailService service = secrets.service();
  UiPrefs prefs = prefsFor(peer.port(), "starttls");
  service.setPassword(prefs, testing::kSmtpTestPassword);
  runTask(service.testConnection(prefs));
  EXPECT_FALSE(peer.received());
  // Storing again for the same server and user replaces the first password, so the second login
  // must fail.
  service.setPassword(prefs, "falsch");
  std::string error = errorOf([&] { runTask(service.testConnection(prefs)); });
  EXPECT_NE(error.find("Anmeldung am Mail-Server abgelehnt"), std::string::npos) << error;
}

// The two calls treat a failing store differently: testConnection lets the original message
// through, while hasPassword answers false and does not throw.
TEST(MailServiceSmtp, CredentialStoreFailurePassesOn) {
  MailService service([]() -> std::optional<std::string> { throw std::runtime_error("gesperrt"); },
                      [](const std::optional<std::string>&) {});
  EXPECT_EQ(errorOf([&] { runTask(service.testConnection(prefsFor(1, "starttls"))); }), "gesperrt");
  EXPECT_FALSE(service.hasPassword(prefsFor(1, "starttls")));
}

TEST(MailServiceSmtp, FromAddressFallsBackToTheFirm) {
  UiPrefs p;
  EXPECT_EQ(MailService::fromAddress(p, firm()), "info@muster-bau.de");
  p.mailFromAddress = "anna@muster-bau.de";
  EXPECT_EQ(MailService::fromAddress(p, firm()), "anna@muster-bau.de");
}

}  // namespace
}  // namespace korvane

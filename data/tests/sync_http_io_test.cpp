// The HTTPS exchange against the TLS test server: certificates checked,
// time-out, size cap, lines broken before and during an answer, garbage.

#include "data/src/sync_http_io.h"

#include <gtest/gtest.h>

#include <QSslCertificate>

#include "core/tests/support/run_task.h"
#include "data/tests/support/sync_device.h"
#include "data/tests/support/sync_test_server.h"
#include "data/tests/support/tls_firm.h"

namespace korvane {
namespace {

using testing::CertificateSpec;
using testing::Device;
using testing::makeTestCertificate;
using testing::MemorySyncServer;
using testing::runTask;
using testing::SyncTestServer;
using testing::TestCertificate;
using testing::TlsFirm;
using testing::trusting;
using Trouble = SyncTestServer::Trouble;

// The failure of one request, as the client reports it.
template <class T>
std::string failureOf(QCoro::Task<T>&& task) {
  // Success yields an empty string, so a request that unexpectedly goes through fails the
  // comparison with the expected message instead of passing unnoticed.
  try {
    runTask(std::move(task));
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(SyncApiTls, TwoDevicesConvergeAndBrokenLinesLoseNothing) {
  TlsFirm firm;
  Device a("a", firm.https, firm.server.url()), b("b", firm.https, firm.server.url());
  // Added before the device connects, so the first connection must also push what was there
  // already; the pending count of 0 shows that it did.
  a.addContact("Kunde Alt");
  a.connect("chefin@example.de");
  EXPECT_FALSE(a.store->syncError) << *a.store->syncError;
  EXPECT_EQ(a.store->pendingChanges(), 0);
  b.connect("kim@example.de");
  ASSERT_NE(b.contactNamed("Kunde Alt"), nullptr);

  // The push reached the server, its answer broke off: sent again, taken once more.
  b.addContact("Kunde B");
  // The server's rules take the push before the answer is cut, so the server has the change while
  // the device, lacking a confirmation, still counts it as pending.
  firm.server.trouble(Trouble::brokenAnswer, "POST /api/v1/changes");
  b.sync();
  EXPECT_EQ(b.store->syncError, "Server nicht erreichbar (Verbindung vom Server unterbrochen)");
  EXPECT_EQ(b.store->pendingChanges(), 1);
  // A redirect confirms nothing and is not followed.
  firm.server.rules().garbage.push_back({302, "", "POST"});
  b.sync();
  EXPECT_EQ(b.store->syncError, "Der Server hat die Änderungen nicht bestätigt.");
  EXPECT_EQ(b.store->pendingChanges(), 1);
  // The third attempt sends a change the server already took the first time; it must be confirmed
  // and leave nothing pending.
  b.sync();
  EXPECT_FALSE(b.store->syncError) << *b.store->syncError;
  EXPECT_EQ(b.store->pendingChanges(), 0);

  // A push larger than a megabyte goes through like the small ones.
  ContactRecord large;
  large.name = "Großkunde";
  // 3 MiB, or 3145728 characters, well above Beast's default body limit, so this fails if the
  // server's parser loses its raised limit.
  large.notes = std::string(3u << 20, 'x');
  b.store->saveContact(large);
  b.sync();
  EXPECT_FALSE(b.store->syncError) << *b.store->syncError;
  EXPECT_EQ(b.store->pendingChanges(), 0);

  // A page broken off applies nothing; the next run completes.
  firm.server.trouble(Trouble::brokenAnswer, "GET /api/v1/changes");
  a.sync();
  EXPECT_TRUE(a.store->syncError);
  // Nothing from the half page may be stored, and the device must not move its position forward
  // either: the next sync has to fetch the same contact again.
  EXPECT_EQ(a.contactNamed("Kunde B"), nullptr);
  a.sync();
  EXPECT_FALSE(a.store->syncError) << *a.store->syncError;
  EXPECT_NE(a.contactNamed("Kunde B"), nullptr);
  EXPECT_EQ(a.store->contacts.size(), b.store->contacts.size());
}

TEST(SyncApiTls, GarbageAnswersGiveGermanErrorsAndApplyNothing) {
  struct Case {
    MemorySyncServer::Garbage answer;
    std::string error;
  };
  // The errors are compared as beginnings, because the message for a wrongly typed "changes" goes
  // on with details. The cases cover a body that is not JSON, JSON that is not an object, an
  // object with a wrong field type, an error status without a body, and one whose own text is
  // shown.
  const std::vector<Case> cases = {
      {{200, "<html><body>Wartung</body></html>"},
       "Server nicht erreichbar (Antwort 200 ohne Daten)"},
      {{200, "[1,2]"}, "Server nicht erreichbar (Antwort 200 ohne Daten)"},
      {{200, R"({"changes":5,"last":1})"}, "Unerwartete Antwort des Servers: "},
      {{503, ""}, "Server nicht erreichbar (Antwort 503)"},
      {{401, R"({"error":"Sitzung abgelaufen"})"}, "Sitzung abgelaufen"},
  };
  TlsFirm firm;
  Device a("a", firm.https, firm.server.url()), b("b", firm.https, firm.server.url());
  a.connect("chefin@example.de");
  b.connect("kim@example.de");
  a.addContact("Kunde");
  // Puts one contact on the server that b has not seen, so an empty contact list in the loop means
  // that the garbage was not applied, not that there was nothing to fetch.
  a.sync();
  for (const Case& c : cases) {
    firm.server.rules().garbage.push_back(c.answer);
    b.sync();
    ASSERT_TRUE(b.store->syncError) << c.answer.body;
    EXPECT_TRUE(b.store->syncError->starts_with(c.error)) << *b.store->syncError;
    EXPECT_TRUE(b.store->contacts.empty());
  }
  // With the garbage used up, the contact arrives. That also shows that no bad answer moved b's
  // position past it, not even the one with "last":1.
  b.sync();
  EXPECT_FALSE(b.store->syncError) << *b.store->syncError;
  EXPECT_EQ(b.store->contacts.size(), 1u);
}

TEST(SyncApiTls, TamperedEnvelopeIsSetAsideAndTheRestComes) {
  TlsFirm firm;
  Device a("a", firm.https, firm.server.url()), b("b", firm.https, firm.server.url());
  a.connect("chefin@example.de", SyncMode::endToEnd);
  const std::string id = a.addContact("Geheimkunde").id;
  a.sync();
  b.connect("kim@example.de");
  // b joins a firm whose data is end-to-end encrypted and can read it only after unlocking with
  // the recovery code from a.
  b.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
  b.sync();
  ASSERT_NE(b.contactNamed("Geheimkunde"), nullptr);

  ContactRecord edited = *a.store->contact(id);
  edited.city = "Bonn";
  a.store->saveContact(edited);
  a.addContact("Zweitkunde");
  a.sync();
  // The server (or someone on it) changes one byte of the edited record.
  Json* stored = nullptr;
  // No break on purpose: the log may hold several entries for this id, and the last one, with the
  // edited city, is the one to change.
  for (Json& c : firm.server.rules().log)
    if (c["id"] == id) stored = &c;
  ASSERT_NE(stored, nullptr);
  std::string sealedText = (*stored)["data"]["c"].get<std::string>();
  // Choosing between two letters guarantees a real change whatever stood there, and the text keeps
  // its length. Only the decryption can notice it.
  sealedText[20] = sealedText[20] == 'A' ? 'B' : 'A';
  (*stored)["data"]["c"] = sealedText;
  b.sync();
  EXPECT_EQ(b.store->syncError,
            "1 Datensatz konnte nicht entschlüsselt werden: contacts/" + id +
                ": Datensatz lässt sich nicht entschlüsseln: falscher Firmenschlüssel oder "
                "verändert.");
  // The edit to "Bonn" is the part that could not be decrypted, so b keeps the earlier version
  // with its empty city, while the other contact from the same sync arrives.
  EXPECT_EQ(b.store->contact(id)->city, "");  // kept as it was
  EXPECT_NE(b.contactNamed("Zweitkunde"), nullptr);
  // Set aside across a restart, until a good version comes.
  b.open();
  // Opening the device again must bring the list of set-aside records back from storage, not from
  // memory.
  ASSERT_EQ(b.store->syncSetAside.size(), 1u);
  EXPECT_EQ(b.store->syncSetAside[0].name, "contacts/" + id);
  // The altered entry still stands in the server's log, so another sync keeps reporting the error
  // instead of forgetting the record.
  b.sync();
  EXPECT_TRUE(b.store->syncError);
}

TEST(SyncApiTls, WrongOrExpiredCertificatesAreRefused) {
  struct Case {
    std::string name;
    CertificateSpec served;
    bool trusted;
    std::string reason;
  };
  // In the first case the device trusts a freshly made certificate other than the served one; in
  // the others it trusts the served one, so only the dates or the host name can be the cause of
  // the refusal.
  const std::vector<Case> cases = {
      {"fremd", {}, false, "Zertifikat des Servers nicht vertrauenswürdig"},
      {"abgelaufen",
       {.validFromDays = -30, .validToDays = -1},
       true,
       "Zertifikat des Servers abgelaufen"},
      {"andere-adresse", {.host = "sync.example"}, true, "Zertifikat gilt nicht für diese Adresse"},
  };
  for (const Case& c : cases) {
    const TestCertificate served = makeTestCertificate(c.served);
    SyncTestServer server(served);
    testing::addFirmUsers(server.rules());
    Device d(c.name, trusting(c.trusted ? served : makeTestCertificate()), server.url());
    d.addContact("Kunde");
    EXPECT_EQ(failureOf(d.store->connect(server.url(), "chefin@example.de", "geheim", {})),
              "Server nicht erreichbar (TLS-Prüfung fehlgeschlagen: " + c.reason + ")")
        << c.name;
    // The device did reach the server, so the failure comes from the certificate check. The empty
    // request list then proves that the login, password included, was never sent.
    EXPECT_GE(server.connections(), 1) << c.name;
    EXPECT_TRUE(server.rules().requests.empty()) << c.name;
    EXPECT_FALSE(d.store->session) << c.name;
    EXPECT_TRUE(d.secrets.entries.empty()) << c.name;
    // The contact made before the failed connect must survive it, while neither a session nor a
    // stored secret may remain.
    EXPECT_EQ(d.store->contacts.size(), 1u) << c.name;
  }
}

TEST(SyncApiTls, TimeOutSizeCapAndCutAnswers) {
  TlsFirm firm;
  SyncApi api(firm.server.url(), std::string("tok-u1"), firm.https);
  EXPECT_EQ(runTask(api.me()).email, "chefin@example.de");

  // The request's own time-out; the client waits no longer for silence.
  HttpRequest request{.method = "GET",
                      .url = firm.server.url() + "/api/v1/me",
                      .headers = {{"authorization", "Bearer tok-u1"}},
                      .timeout = std::chrono::seconds(1)};
  // No request text is given, so the trouble meets whichever request comes next. The server would
  // hold the line for an hour; only the request's own one-second limit ends the wait.
  firm.server.trouble(Trouble::silence);
  EXPECT_THROW(runTask(firm.https->send(request)), HttpTimeout);

  firm.server.trouble(Trouble::oversized);
  EXPECT_EQ(failureOf(api.me()), "Antwort des Servers zu groß");
  firm.server.trouble(Trouble::brokenAnswer);
  EXPECT_EQ(failureOf(api.me()), "Server nicht erreichbar (Verbindung vom Server unterbrochen)");
  // Unlike a planned trouble, which is used up by one request, this stays in force until it is
  // reset.
  firm.server.rules().offline = true;  // closed without a word
  EXPECT_EQ(failureOf(api.me()), "Server nicht erreichbar (Verbindung vom Server unterbrochen)");
  firm.server.rules().offline = false;
  // The same exchange must still work after all the failures above, so none of them may leave it
  // with a broken connection it tries to reuse.
  EXPECT_EQ(runTask(api.me()).email, "chefin@example.de");
}

}  // namespace
}  // namespace korvane

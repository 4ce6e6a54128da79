/*
 * Drives HttpTransport against a loopback bank, a TLS server whose callback picks the answer to
 * each request. A test awaits a post and compares either the returned body or the text of the
 * FinTsTransportException, so success and failure can both be checked as plain strings. The bank
 * also records what it received, which shows whether a message left at all and how often. Several
 * callbacks read local variables by reference, so a variable has to be set before the post it is
 * meant for.
 */
#include "fints/src/core/http_transport.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <set>

#include "fints/src/core/errors.h"
#include "fints/tests/support/loopback_bank.h"
#include "fints/tests/support/qt_loop.h"

namespace korvane::fints {
namespace {

using testing::await;
using testing::HttpAnswer;
using testing::LoopbackBank;
using testing::refusingUrl;

// Generous: a TLS handshake under the sanitizers on a busy machine takes seconds.
HttpTransportOptions trusting(const LoopbackBank& bank) {
  HttpTransportOptions options;
  // The bank's certificate comes from a test CA, so a client without these settings fails in the
  // handshake.
  options.tls = bank.clientTls();
  options.timeout = std::chrono::seconds(30);
  return options;
}

// Awaits the task and gives the message of its FinTsTransportException, or the word "passed" when
// it ends normally, so a missing failure shows up as a mismatch in the comparison. Another type of
// exception is not caught and fails the test. `status` is written only on failure, with the HTTP
// status the exception carries.
std::string failureOf(QCoro::Task<std::string>&& task, std::optional<int>* status = nullptr) {
  try {
    await(std::move(task));
  } catch (const FinTsTransportException& e) {
    if (status) *status = e.statusCode();
    return e.message();
  }
  return "passed";
}

TEST(FintsHttpTransport, PostsTheBodyOverVerifiedTls) {
  std::string contentType;
  LoopbackBank bank([](const std::string& path, const std::string& body) {
    return HttpAnswer{.body = "echo " + path + " " + body};
  });
  HttpTransport transport(trusting(bank));
  // The echo checks the path, the sent body and the returned body in one comparison. The fragment
  // #part must not reach the bank, which sees just /fints.
  EXPECT_EQ(await(transport.post(bank.url("/fints#part"), "SE5LQks=")), "echo /fints SE5LQks=");
  // The count has to be back at zero once the awaited post has ended.
  EXPECT_EQ(transport.activeRequests(), 0);
}

TEST(FintsHttpTransport, RefusesAServerItDoesNotTrust) {
  LoopbackBank bank([](const std::string&, const std::string&) { return HttpAnswer{.body = "x"}; });
  HttpTransport transport;  // the system store knows nothing of the test CA
  // Any failure will do here; the wording for an untrusted certificate is checked in the next
  // test.
  const std::string message = failureOf(transport.post(bank.url(), "secret"));
  EXPECT_NE(message, "passed");
  EXPECT_TRUE(bank.received().empty()) << "no byte of the message may reach an untrusted peer";
}

// Each network failure says in German what happened; the user and the error
// log see these texts as they are.
TEST(FintsHttpTransport, EachNetworkFailureHasItsOwnGermanText) {
  LoopbackBank bank([](const std::string& path, const std::string&) {
    // The path chooses the fault, so one bank can serve the cases that connect and the one that
    // must not.
    if (path == "/drop") return HttpAnswer{.closeWithoutAnswer = true};
    if (path == "/hang") return HttpAnswer{.hang = true};
    return HttpAnswer{.body = "x"};
  });
  HttpTransportOptions quick = trusting(bank);
  // Short, because the /hang case has to wait it out in full, yet long enough for the handshake
  // that comes first.
  quick.timeout = std::chrono::seconds(3);
  HttpTransportOptions untrusting;
  // The long time-out keeps a slow handshake from being reported as timed out instead of as a
  // certificate failure.
  untrusting.timeout = std::chrono::seconds(30);
  struct Case {
    const char* name;
    HttpTransportOptions options;
    std::string url;
    TransportFailure failure;
    // True where the failure comes before the message can go out, as with a bad certificate or a
    // refused connection. After a time-out or a drop the bank may already have the message, so the
    // caller must not be told otherwise.
    bool notSent;
  } cases[] = {
      {"untrusted", untrusting, bank.url(), TransportFailure::untrustedCertificate, true},
      {"refused", quick, refusingUrl(), TransportFailure::refused, true},
      {"timed out", quick, bank.url("/hang"), TransportFailure::timedOut, false},
      {"dropped", quick, bank.url("/drop"), TransportFailure::dropped, false},
  };
  std::set<std::string> messages;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpTransport transport(c.options);
    try {
      await(transport.post(c.url, "HNSHK:2:4+PIN:2'"));
      ADD_FAILURE() << "passed";
    } catch (const FinTsTransportException& e) {
      EXPECT_EQ(e.failure(), c.failure) << e.message();
      EXPECT_EQ(e.notSent(), c.notSent);
      // The set keeps equal texts once, so its size matches the number of cases only if no two
      // failures share a text.
      messages.insert(e.message());
      // A text passed through from the network library would show itself by one of these English
      // words.
      for (const char* english : {"timed out", "refused", "dropped", "SSL", "handshake"})
        EXPECT_EQ(e.message().find(english), std::string::npos) << e.message();
      if (c.failure == TransportFailure::untrustedCertificate) {
        // Only the start and the end are compared, so what stands between them is free to vary.
        EXPECT_TRUE(e.message().starts_with(
            "Das Zertifikat der Bank ist nicht vertrauenswürdig: von keiner bekannten "
            "Zertifizierungsstelle ausgestellt"))
            << e.message();
        EXPECT_TRUE(e.message().ends_with(". Keine Daten gesendet.")) << e.message();
      }
    }
  }
  EXPECT_EQ(messages.size(), std::size(cases));
  EXPECT_EQ(messages.count(kRequestTimedOut), 1u);
  EXPECT_EQ(messages.count(kConnectionRefused), 1u);
  EXPECT_EQ(messages.count(kConnectionDropped), 1u);
  // Only the hanging and the dropped request reached the bank.
  EXPECT_EQ(bank.received().size(), 2u);
}

TEST(FintsHttpTransport, StatusRedirectAndSizeFailures) {
  std::size_t size = 0;
  HttpAnswer next;
  // `next` is captured by reference and copied into each answer, so assigning it just before a
  // post decides how that post is answered.
  LoopbackBank bank([&](const std::string&, const std::string&) { return next; });
  HttpTransportOptions options = trusting(bank);
  options.maxResponseSize = 1024;
  HttpTransport transport(options);

  std::optional<int> status;
  next = HttpAnswer{.status = 503, .reason = "Service Unavailable"};
  EXPECT_EQ(failureOf(transport.post(bank.url(), "a"), &status), "HTTP 503 Service Unavailable");
  EXPECT_EQ(status, 503);
  // The redirect is reported like any other unexpected status. Following it would carry the
  // message to a host the caller did not name.
  next = HttpAnswer{.status = 302, .reason = "Found", .headers = {{"Location", "https://evil/"}}};
  EXPECT_EQ(failureOf(transport.post(bank.url(), "a")), "HTTP 302 Found");

  // 1024 bytes are exactly the limit and pass; 1025 is the first size that is refused.
  next = HttpAnswer{.body = std::string(1024, 'x')};
  EXPECT_EQ(await(transport.post(bank.url(), "a")).size(), 1024u);
  next = HttpAnswer{.body = std::string(1025, 'x')};
  EXPECT_EQ(failureOf(transport.post(bank.url(), "a")), "Response larger than 1024 bytes");
  // With no declared length there is nothing to check in the header, so the limit has to take
  // effect on the bytes as they arrive.
  next = HttpAnswer{.body = std::string(5000, 'x'), .declareLength = false};
  EXPECT_EQ(failureOf(transport.post(bank.url(), "a")), "Response larger than 1024 bytes");
  next = HttpAnswer{.closeWithoutAnswer = true};
  EXPECT_NE(failureOf(transport.post(bank.url(), "a")), "passed");
  (void)size;
}

// A dropped connection is reported, never answered by sending the message
// (PIN and TAN in it) again.
TEST(FintsHttpTransport, DroppedConnectionIsReportedAndTheMessageSentOnce) {
  // Counts down with each request: at 1 the connection is closed, at 0 the answer is "ok". A
  // hidden second attempt inside the first post would therefore succeed and show up as "passed".
  int drops = 1;
  LoopbackBank bank([&](const std::string&, const std::string&) {
    if (drops-- > 0) return HttpAnswer{.closeWithoutAnswer = true};
    return HttpAnswer{.body = "ok"};
  });
  HttpTransport transport(trusting(bank));
  EXPECT_NE(failureOf(transport.post(bank.url(), "HNSHA:5:2+1++Kv8mQ3zT'")), "passed");
  EXPECT_EQ(bank.received().size(), 1u);
  // The same transport must stay usable after the drop, and this new post is the second message
  // the bank sees.
  EXPECT_EQ(await(transport.post(bank.url(), "again")), "ok");
  EXPECT_EQ(bank.received().size(), 2u);
  EXPECT_EQ(transport.activeRequests(), 0);
}

TEST(FintsHttpTransport, SixteenMebibytesAtMost) {
  // The options below leave maxResponseSize alone, so this is the default limit: 16 * 1024 * 1024
  // = 16777216, the number in the message at the end.
  constexpr std::size_t cap = 16 * 1024 * 1024;
  std::size_t size = cap;
  LoopbackBank bank([&size](const std::string&, const std::string&) {
    return HttpAnswer{.body = std::string(size, 'x')};
  });
  HttpTransportOptions options = trusting(bank);
  options.timeout = std::chrono::seconds(60);
  HttpTransport transport(options);
  EXPECT_EQ(await(transport.post(bank.url(), "a")).size(), cap);
  // One byte over the limit; the callback reads `size` by reference, so the next answer already
  // has the new length.
  size = cap + 1;
  EXPECT_EQ(failureOf(transport.post(bank.url(), "a")), "Response larger than 16777216 bytes");
}

TEST(FintsHttpTransport, TimeOutAbortAndClose) {
  LoopbackBank bank(
      [](const std::string&, const std::string&) { return HttpAnswer{.hang = true}; });
  HttpTransportOptions options = trusting(bank);
  options.timeout = std::chrono::milliseconds(150);
  HttpTransport transport(options);
  EXPECT_EQ(failureOf(transport.post(bank.url(), "a")), kRequestTimedOut);

  options.timeout = std::chrono::milliseconds(5000);
  // The abort comes after 100 ms and the time-out only after 5000 ms, so the message tells which
  // of the two ended the request.
  HttpTransport slow(options);
  auto abort = std::make_shared<AbortSignal>();
  // Fires from the event loop while the post is being awaited. The lambda holds its own shared
  // pointer, which keeps the signal alive until then.
  QTimer::singleShot(100, [abort] { abort->fire(); });
  EXPECT_EQ(failureOf(slow.post(bank.url(), "a", abort)), "Request aborted");

  // close() during a request waits for it; a later post fails.
  auto again = std::make_shared<AbortSignal>();
  // A QCoro task starts running when it is created, so the request is under way before close()
  // although nothing awaits it yet.
  auto pending = slow.post(bank.url(), "a", again);
  slow.close();
  EXPECT_FALSE(slow.closed());
  again->fire();
  EXPECT_EQ(failureOf(std::move(pending)), "Request aborted");
  EXPECT_TRUE(slow.closed());
  EXPECT_EQ(failureOf(slow.post(bank.url(), "a")), "The FinTS transport is closed");

  // This transport was not closed, so the failure can only come from the URL, whose host contains
  // a blank.
  EXPECT_EQ(failureOf(transport.post("https://bad host/", "a")), "Not a valid URL");
}

}  // namespace
}  // namespace korvane::fints

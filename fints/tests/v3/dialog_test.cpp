/*
 * Drives dialogs against a test bank whose answer body each test chooses, and checks the segments
 * sent, the reading of refusals, the idle limit and TAN responses. Fixture wires the parts
 * together: its bank answers with the current body, and its protocol, which creates the dialogs,
 * reads the time from now. A test sets body before a send and moves now to let time pass. Message
 * and segment numbers in the expectations follow from the order start, send, end.
 */
#include "fints/src/v3/dialog.h"

#include <gtest/gtest.h>

#include "fints/src/core/errors.h"
#include "fints/src/v3/protocol.h"
#include "fints/tests/support/fints_bank.h"
#include "fints/tests/support/qt_loop.h"

namespace korvane::fints {
namespace {

using testing::await;
using testing::bankAnswer;
using testing::FinTsBank;
using testing::HttpAnswer;
using testing::Received;

TanMethod twoStep() {
  TanMethod m;
  m.securityFunction = "942";
  m.name = "mobile TAN";
  return m;
}

// Member order matters: protocol is built from the bank's address and TLS settings, and both hold
// lambdas that reach body and now through this. A Fixture must therefore stay where it was built
// and not be copied or moved.
struct Fixture {
  std::string body;
  FinTsBank bank{
      [this](const Received& r) { return HttpAnswer{.body = bankAnswer("D1", r.number(), body)}; }};
  LocalDateTime now{Date{2026, 3, 5}, 12, 0, 0, 0, true};
  FinTs3Protocol protocol{
      FinTsConfig(
          {.url = bank.url(), .bankCode = "12030000", .userId = "kunde1", .productId = "P"}),
      "Kv8mQ3zT", [this] {
        ProtocolEnvironment env;
        env.transport.tls = bank.clientTls();
        env.clock = [this] { return now; };
        return env;
      }()};
};

TEST(FintsDialog, FirstMessageWithTanRequestAndWhatTheBankRefused) {
  Fixture f;
  // The third number in the HIRMS head names the refused segment: 5 is the HKTAN, after HNHBK 1,
  // HNSHK 2, HKIDN 3 and HKVVB 4. HNVSK is numbered 998, outside the count.
  f.body =
      "HIRMG:2:2+9050::Teilweise fehlerhaft+9800::Dialog abgebrochen'"
      "HIRMS:3:2:5+9010::HKTAN nicht erlaubt'";
  auto dialog = f.protocol.newDialog(twoStep());
  const IncomingMessage3 answer = await(dialog->start(true));
  EXPECT_EQ(f.bank.received()[0].types(),
            (std::vector<std::string>{"HNHBK", "HNVSK", "HNSHK", "HKIDN", "HKVVB", "HKTAN", "HKSYN",
                                      "HNSHA", "HNHBS"}));
  EXPECT_EQ(f.bank.received()[0].message.find("HKTAN")->raw(), "HKTAN:5:6+4+HKIDN'");
  EXPECT_EQ(dialog->tanSegmentNumber(), 5);
  EXPECT_TRUE(dialog->refusesOnlyTanRequest(answer));
  EXPECT_TRUE(dialog->hasEnded());  // 9800 ends the dialog

  Fixture g;
  // A second refusal, on segment 3 (HKIDN), means that the TAN request is not the only thing
  // refused.
  g.body = "HIRMG:2:2+9050::Teilweise fehlerhaft'HIRMS:3:2:5+9010::Nein'HIRMS:4:2:3+9210::Nein'";
  auto other = g.protocol.newDialog(twoStep());
  EXPECT_FALSE(other->refusesOnlyTanRequest(await(other->start())));

  Fixture h;
  h.body = "HIRMG:2:2+0010::OK'";
  auto oneStep = h.protocol.newDialog(TanMethod::oneStep());
  await(oneStep->start());
  EXPECT_EQ(oneStep->tanSegmentNumber(), std::nullopt);
  EXPECT_EQ(h.bank.received()[0].types().size(), 7u);  // no HKTAN
}

TEST(FintsDialog, OrderWithoutTanAndItsRefusal) {
  Fixture f;
  f.body = "HIRMG:2:2+0010::OK'";
  f.protocol.restoreState(
      Json{{"bpd", encodeSegments(parseSegments("HIBPA:1:3+5+280:1+B+1++300+0+0+0'"))},
           {"bpdAnonymous", false}},
      std::nullopt);
  auto dialog = f.protocol.newDialog(twoStep());
  await(dialog->start());
  f.protocol.guard().judge(nullptr, RequestKind::login, twoStep());  // the login answer was read
  await(dialog->send(SegmentSpec{"HKSPA", 1, {}}));
  EXPECT_EQ(dialog->orderWithoutTan(), "HKSPA");
  f.body = "HIRMG:2:2+9050::Fehler'HIRMS:3:2:3+9075::Starke Kundenauthentifizierung notwendig'";
  const IncomingMessage3 refused = await(dialog->send(SegmentSpec{"HKSPA", 1, {}}));
  EXPECT_EQ(dialog->orderRefusedForWantOfTan(refused), "HKSPA");
  // With a 0020 for the same segment beside the 9075, the order does not count as refused for want
  // of a TAN.
  f.body = "HIRMG:2:2+9050::Fehler'HIRMS:3:2:3+9075::TAN'HIRMS:4:2:3+0020::OK'";
  EXPECT_EQ(dialog->orderRefusedForWantOfTan(await(dialog->send(SegmentSpec{"HKSPA", 1, {}}))),
            std::nullopt);

  // One-step: no HKTAN and no order without TAN.
  auto plain = f.protocol.newDialog(TanMethod::oneStep());
  f.body = "HIRMG:2:2+0010::OK'";
  await(plain->start());
  await(plain->send(SegmentSpec{"HKSPA", 1, {}}));
  EXPECT_EQ(plain->orderWithoutTan(), std::nullopt);
}

TEST(FintsDialog, IdleLimitAndClosing) {
  // No value given means 300 seconds, whereas 0 means no limit at all.
  EXPECT_EQ(idleLimitOf(std::nullopt), std::chrono::seconds(300));
  EXPECT_EQ(idleLimitOf(0), std::nullopt);
  EXPECT_EQ(idleLimitOf(60), std::chrono::seconds(60));

  Fixture f;
  f.body = "HIRMG:2:2+0010::OK'";
  auto dialog = f.protocol.newDialog(TanMethod::oneStep());
  EXPECT_THROW(dialog->progress(), FinTsProtocolException);
  await(dialog->end());  // never started: sends nothing
  EXPECT_TRUE(f.bank.received().empty());
  await(dialog->start());
  EXPECT_EQ(dialog->progress().messageNumber, 2);
  // 300,000,000 microseconds are exactly the 300 seconds allowed; the limit is inclusive, so the
  // dialog ends one microsecond later.
  f.now = f.now.addMicros(300'000'000);
  EXPECT_TRUE(dialog->isActive());
  f.now = f.now.addMicros(1);
  EXPECT_TRUE(dialog->hasEnded());

  auto late = f.protocol.newDialog(TanMethod::oneStep());
  f.protocol.beginClose();
  // The dialog was created before the close began and still cannot start; the count stays at the
  // one earlier message.
  EXPECT_THROW(await(late->start()), StateError);
  EXPECT_EQ(f.bank.received().size(), 1u);
}

TEST(FintsDialog, TanResponses) {
  // In the reference, ?: is an escaped colon, so it reads ref:1, and @3@ announces three raw
  // bytes.
  const auto s =
      parseSegments("HITAN:5:7:4+4++ref?:1+Bitte TAN eingeben+@3@abc+20260305:120000+Handy'")[0];
  const TanResponse r = TanResponse::parse(s);
  EXPECT_EQ(r.process, "4");
  EXPECT_EQ(r.taskReference, "ref:1");
  EXPECT_EQ(r.challenge, "Bitte TAN eingeben");
  EXPECT_EQ(r.challengeHhdUc, "abc");
  ASSERT_TRUE(r.validUntil);
  EXPECT_EQ(r.mediumName, "Handy");
  EXPECT_FALSE(r.isDummy());
  EXPECT_TRUE(TanResponse::parse(parseSegments("HITAN:5:7:4+4++noref'")[0]).isDummy());
  EXPECT_EQ(hktanVersion(nullptr, TanMethod::oneStep()), 6);
}

}  // namespace
}  // namespace korvane::fints

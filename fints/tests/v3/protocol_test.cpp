/*
 * Runs FinTs3Protocol and its dialogs end to end against a FinTsBank, and covers access data and
 * saved state without one. The bank's handler picks an answer, often by the segment types it
 * finds, and the tests then check both the client's state and the messages received. The usual
 * path is newDialog, start, keepParameterData, sends with continuations, end; the parameters kept
 * from the login decide what later queries may ask. The login guard counts across the dialogs of
 * one protocol, so tests with several failed logins reset it.
 */
#include "fints/src/v3/protocol.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "fints/src/core/errors.h"
#include "fints/src/session/parameter_rules.h"
#include "fints/src/v3/segments.h"
#include "fints/tests/support/fints_bank.h"
#include "fints/tests/support/qt_loop.h"
#include "fints/tests/support/segment_texts.h"

namespace korvane::fints {
namespace {

using testing::await;
using testing::bankAnswer;
using testing::FinTsBank;
using testing::HttpAnswer;
using testing::methodBlock;
using testing::parameterSegments;
using testing::Received;
using testing::userSegments;

const std::string kPin = "Kv8mQ3zT";

FinTsConfig config(const FinTsBank& bank) {
  return FinTsConfig(
      {.url = bank.url(), .bankCode = "12030000", .userId = "kunde1", .productId = "KORVANETEST"});
}

// Collects the log of one run in order, with a prefix for the direction. The logging function
// keeps a pointer to this object, so it has to outlive the protocol and must not move.
struct CaseLog {
  std::vector<std::string> log;
  ProtocolEnvironment environment(const FinTsBank& bank) {
    ProtocolEnvironment env;
    env.transport.tls = bank.clientTls();
    env.transport.timeout = std::chrono::milliseconds(5000);
    env.log = [this](MessageDirection d, const std::string& text) {
      log.push_back((d == MessageDirection::outgoing ? "out " : "in ") + text);
    };
    return env;
  }
  void write(const std::string& name) const {
    // Each direction has its own count, so the first exchange gives name-1.out.txt and
    // name-1.in.txt. The substr below cuts off the prefix, four characters for outgoing and three
    // for incoming.
    int out = 0, in = 0;
    for (const auto& entry : log) {
      const bool outgoing = entry.starts_with("out ");
      const std::string file = name + "-" + std::to_string(outgoing ? ++out : ++in) +
                               (outgoing ? ".out.txt" : ".in.txt");
      std::ofstream(testing::testOut() / "log" / file) << entry.substr(outgoing ? 4 : 3);
    }
  }
};

ProtocolEnvironment quiet(const FinTsBank& bank) {
  ProtocolEnvironment env;
  env.transport.tls = bank.clientTls();
  return env;
}

bool hasType(const Received& r, const std::string& type) {
  const auto t = r.types();
  return std::find(t.begin(), t.end(), type) != t.end();
}

std::string ok(const std::string& more = "") {
  // FC is the ISO 8859-1 byte of the umlaut, the character set FinTS 3.0 uses here; the escape
  // ends there because h is no hex digit.
  return "HIRMG:2:2+0010::Nachricht entgegengenommen'HIRMS:3:2:3+0020::Auftrag ausgef\xFChrt'" +
         more;
}

TEST(FintsProtocolLoopback, AnonymousParametersRetriedWithoutTanAfterHttp500) {
  FinTsBank bank([](const Received& r) {
    if (hasType(r, "HKTAN")) return HttpAnswer{.status = 500, .reason = "Internal Server Error"};
    if (hasType(r, "HKEND"))
      return HttpAnswer{.body = bankAnswer("ANON1", r.number(), "HIRMG:2:2+0100::Dialog beendet'")};
    return HttpAnswer{.body = bankAnswer("ANON1", r.number(), ok(parameterSegments()))};
  });
  CaseLog run;
  FinTs3Protocol protocol(config(bank), kPin, run.environment(bank));
  const IncomingMessage3 response = await(protocol.fetchBankParametersAnonymously());
  EXPECT_NE(response.find("HIBPA"), nullptr);
  ASSERT_EQ(bank.received().size(), 3u);
  EXPECT_EQ(bank.received()[0].types(),
            (std::vector<std::string>{"HNHBK", "HKIDN", "HKVVB", "HKTAN", "HNHBS"}));
  EXPECT_EQ(bank.received()[1].types(),
            (std::vector<std::string>{"HNHBK", "HKIDN", "HKVVB", "HNHBS"}));
  EXPECT_EQ(bank.received()[1].message.find("HKIDN")->text(2), "9999999999");
  EXPECT_EQ(bank.received()[2].message.find("HKEND")->text(1), "ANON1");
  // The opening that failed with 500 does not use up a message number: HKEND is 2, although it is
  // the third request.
  EXPECT_EQ(bank.received()[2].number(), 2);
  EXPECT_EQ(protocol.bpd().bankInfo().bpdVersion, 12);
  EXPECT_TRUE(protocol.bpdAnonymous());
  EXPECT_EQ(protocol.reportedBpdVersion(), 0);  // anonymous parameters are never reported
  EXPECT_EQ(protocol.bpd().tanMethods().size(), 2u);
  bank.writeWire("anonymous");
  run.write("anonymous");
}

TEST(FintsProtocolLoopback, NetworkFailureWithoutStatusIsNotRetried) {
  FinTsBank bank([](const Received&) { return HttpAnswer{.closeWithoutAnswer = true}; });
  FinTs3Protocol protocol(config(bank), kPin, quiet(bank));
  EXPECT_THROW(await(protocol.fetchBankParametersAnonymously()), FinTsTransportException);
  // Qt's HTTP stack may resend once itself when the server closes before
  // answering; the protocol makes no second attempt (without HKTAN).
  ASSERT_FALSE(bank.received().empty());
  for (const auto& r : bank.received()) EXPECT_TRUE(hasType(r, "HKTAN"));
}

// A signed one-step dialog: synchronisation, SEPA accounts over two pages, end.
struct SignedBank {
  // One entry per HKSPA received, with - for a request without continuation, so the test can see
  // how many pages were asked for and with what.
  std::vector<std::string> continuations;
  HttpAnswer answer(const Received& r) {
    // This is the wire form, with the plus escaped; the client must report DLG+1 and escape it
    // again when sending.
    const std::string id = "DLG?+1";
    // The order matters: the login is recognised by HKIDN, then the account query by HKSPA, and
    // what is left is answered as the end of the dialog.
    if (hasType(r, "HKIDN")) {
      return {.body = bankAnswer(
                  id, r.number(),
                  ok(parameterSegments() + userSegments() + "HISYN:13:4:5+SYS?+ID 1'"), true)};
    }
    if (const Segment* hkspa = r.message.find("HKSPA")) {
      const auto cont = hkspa->verbatim(3);
      continuations.push_back(cont.value_or("-"));
      if (!cont) {
        // The 3040 carries P?:2, which decodes to P:2; the client has to send it back in element 3
        // of the next HKSPA to get the second account.
        return {.body = bankAnswer(id, r.number(),
                                   "HIRMG:2:2+3060::Teilweise liegen Warnungen vor'"
                                   "HIRMS:3:2:3+3040::Weitere Daten folgen:P?:2'"
                                   "HISPA:4:3:3+J:DE02120300000001234567:BYLADEM1001:1234567::280:"
                                   "12030000'",
                                   true)};
      }
      return {.body = bankAnswer(id, r.number(),
                                 ok("HISPA:4:3:3+J:DE12120300000007654321:BYLADEM1001:7654321::280:"
                                    "12030000'"),
                                 true)};
    }
    return {.body = bankAnswer(id, r.number(), "HIRMG:2:2+0100::Dialog beendet'", true)};
  }
};

TEST(FintsProtocolLoopback, SignedDialogKeepsParametersSystemIdAndAccounts) {
  SignedBank logic;
  FinTsBank bank([&logic](const Received& r) { return logic.answer(r); });
  CaseLog run;
  FinTs3Protocol protocol(config(bank), kPin, run.environment(bank));
  auto dialog = protocol.newDialog(TanMethod::oneStep());
  // The argument true asks for synchronisation, which adds HKSYN to the opening message; the bank
  // answers with HISYN and the new system id.
  const IncomingMessage3 opened = await(dialog->start(true));
  protocol.keepParameterData(opened);
  EXPECT_EQ(dialog->assignedId(), "DLG+1");
  EXPECT_EQ(protocol.systemId(), "SYS+ID 1");
  EXPECT_EQ(protocol.bankParametersBrought(), BankParametersBrought::renewed);
  ASSERT_NE(protocol.upd(), nullptr);
  EXPECT_EQ(protocol.upd()->accounts().size(), 1u);
  EXPECT_EQ(protocol.reportedBpdVersion(), 12);
  EXPECT_EQ(protocol.reportedUpdVersion(), 3);

  const auto version =
      offeredVersion(protocol.bpdRef().get(), protocol.upd(), "HKSPA", {1, 2, 3}, nullptr, true);
  ASSERT_EQ(version, 3);
  std::vector<Account> accounts;
  std::optional<std::string> continuation;
  // The first request has no continuation. A 3040 in the answer supplies the one for the next
  // request, and an answer without it ends the loop.
  do {
    const IncomingMessage3 page =
        await(dialog->send(Segments::sepaAccounts(*version, continuation)));
    for (const auto* s : page.findAll("HISPA")) {
      for (auto& a : parseSepaAccounts(*s, "280", "12030000")) accounts.push_back(a);
    }
    const auto next = continuations(page.feedback());
    continuation = next.empty() ? std::nullopt : std::optional<std::string>(next[0]);
  } while (continuation);
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[1].iban, "DE12120300000007654321");
  EXPECT_EQ(logic.continuations, (std::vector<std::string>{"-", "P:2"}));
  await(dialog->end());
  EXPECT_TRUE(dialog->hasEnded());

  const auto& received = bank.received();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].types(), (std::vector<std::string>{"HNHBK", "HNVSK", "HNSHK", "HKIDN",
                                                           "HKVVB", "HKSYN", "HNSHA", "HNHBS"}));
  EXPECT_EQ(received[0].message.find("HKIDN")->text(3), "0");
  EXPECT_EQ(received[0].message.find("HKIDN")->text(4), "1");
  EXPECT_EQ(received[0].message.find("HNSHA")->texts(3),
            (std::vector<std::optional<std::string>>{kPin}));
  // The dialog keeps the system id it started with; the next one uses the new id.
  EXPECT_EQ(received[1].message.find("HNSHK")->verbatim(6, 2), "0");
  EXPECT_EQ(protocol.newDialog(TanMethod::oneStep())->systemId(), "SYS+ID 1");
  EXPECT_EQ(received[3].message.find("HKEND")->verbatim(1), "DLG+1");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(received[i].number(), i + 1);
    EXPECT_EQ(received[i].message.find("HNSHK")->text(2), "999");
  }
  // Neither start nor keepParameterData marks the login as read, so its count stays at 1 even
  // after a dialog that went well.
  EXPECT_EQ(protocol.guard().unreadLogins(), 1);

  ASSERT_EQ(run.log.size(), 8u);
  for (const auto& entry : run.log) EXPECT_EQ(entry.find(kPin), std::string::npos);
  EXPECT_NE(run.log[0].find("HNSHA:6:2+"), std::string::npos);
  EXPECT_NE(run.log[0].find("++***'"), std::string::npos);

  const Json state = protocol.saveState();
  EXPECT_EQ(state.dump().find(kPin), std::string::npos);
  std::ofstream(testing::testOut() / "state" / "signed.json") << state.dump(2);
  bank.writeWire("signed");
  run.write("signed");

  // A saved state restored into a new protocol reports the same versions.
  FinTs3Protocol restored(config(bank), kPin, quiet(bank));
  // Going through dump and parse proves that the state survives as text, not just as a Json object
  // in memory.
  restored.restoreState(Json::parse(state.dump()), std::nullopt);
  EXPECT_EQ(restored.systemId(), "SYS+ID 1");
  EXPECT_EQ(restored.reportedBpdVersion(), 12);
  EXPECT_EQ(restored.reportedUpdVersion(), 3);
  EXPECT_FALSE(restored.bpdAnonymous());
  EXPECT_TRUE(restored.bpd().sameAs(protocol.bpd()));
  // Saving again must give the same Json: a field that restoreState dropped or changed would show
  // here.
  EXPECT_EQ(restored.saveState(), state);
}

TEST(FintsProtocolLoopback, AnswersToAnotherMessageAndMalformedAnswers) {
  int calls = 0;
  FinTsBank bank([&calls](const Received& r) {
    // One login per dialog, so the count picks the answer: the first has a message number one too
    // high, the second breaks off after an escape character, the third is good.
    ++calls;
    if (calls == 1) return HttpAnswer{.body = bankAnswer("D1", r.number() + 1, ok())};
    if (calls == 2) return HttpAnswer{.body = "HNHBK:1:3+00000000+300+D1+1'HIRMG:2:2+0010?"};
    return HttpAnswer{.body = bankAnswer("D2", r.number(), ok(parameterSegments()), true)};
  });
  FinTs3Protocol protocol(config(bank), kPin, quiet(bank));
  auto first = protocol.newDialog(TanMethod::oneStep());
  try {
    await(first->start());
    ADD_FAILURE();
  } catch (const FinTsProtocolException& e) {
    EXPECT_EQ(e.message(), "The answer belongs to another message than the one sent");
  }
  auto second = protocol.newDialog(TanMethod::oneStep());
  try {
    await(second->start());
    ADD_FAILURE();
  } catch (const FinTsProtocolException& e) {
    EXPECT_EQ(e.message(), "Malformed bank data: Escape character at the end of the message");
    EXPECT_EQ(std::string(e.what()).find(kPin), std::string::npos);
  }
  // Two unread logins would stop the third; the guard's count is tested on its own.
  protocol.guard().restoreState(std::nullopt, 0);
  auto third = protocol.newDialog(TanMethod::oneStep());
  EXPECT_NE(await(third->start()).find("HIBPA"), nullptr);
  EXPECT_EQ(third->assignedId(), "D2");
}

TEST(FintsProtocol, AccessDataChecks) {
  // The checks run in the constructor, so building the protocol is enough to trigger them and no
  // bank is needed. Cases start from a fresh copy of good, so the field named in the message is
  // the one just changed.
  const auto failure = [](FinTsConfig::Args args, std::string pin = kPin) -> std::string {
    try {
      FinTs3Protocol p(FinTsConfig(args), pin);
    } catch (const FinTsArgumentError& e) {
      return e.name() + ": " + e.message();
    }
    return "passed";
  };
  const FinTsConfig::Args good{
      .url = "https://bank.de/", .bankCode = "12030000", .userId = "kunde1", .productId = "P"};
  auto a = good;
  a.customerId = std::string(31, 'k');
  EXPECT_EQ(failure(a), "customerId: At most 30 characters in FinTS 3.0");
  a = good;
  a.userId = std::string(31, 'u');
  EXPECT_EQ(failure(a), "userId: At most 30 characters in FinTS 3.0");
  a = good;
  a.productVersion = "1.2.34";
  EXPECT_EQ(failure(a), "productVersion: At most 5 characters in FinTS 3.0");
  a.productVersion = "1.2.3";
  EXPECT_EQ(failure(a), "passed");
  a = good;
  // U+0141 and, below, the euro sign U+20AC have no place in ISO 8859-1, which ends at U+00FF.
  a.userId = "\u0141ukasz";
  EXPECT_EQ(failure(a), "userId: Contains characters FinTS 3.0 cannot send (ISO 8859-1 only)");
  EXPECT_EQ(failure(good, " 1234"), "pin: The PIN begins or ends with a blank");
  EXPECT_EQ(failure(good, "\u20ac1234"),
            "pin: Contains characters FinTS 3.0 cannot send (ISO 8859-1 only)");

  FinTs3Protocol p{FinTsConfig(good), kPin};
  // No parameters have been fetched yet, so questions that rest on them throw instead of giving a
  // default answer.
  EXPECT_THROW(p.bpd(), FinTsProtocolException);
  EXPECT_THROW(p.requiresTan("HKKAZ"), FinTsProtocolException);
  try {
    p.sendableTan("12\u20ac");
    ADD_FAILURE();
  } catch (const FinTsTanException& e) {
    EXPECT_EQ(e.message(), "The TAN contains characters FinTS 3.0 cannot send (ISO 8859-1 only)");
  }
  EXPECT_EQ(p.sendableTan("123456"), "123456");
}

TEST(FintsProtocol, SavedStateEdges) {
  FinTs3Protocol p{FinTsConfig({.url = "https://bank.de/",
                                .bankCode = "12030000",
                                .userId = "kunde1",
                                .productId = "P"}),
                   kPin};
  // A null bpd leaves the parameters marked as anonymous, and the medium name passed beside the
  // state is entered in tanMediumNames under itself.
  p.restoreState(Json::parse(R"({"bpd": null, "tanMediumNames": {}, "bpdFetchedAt": -1})"),
                 " Handy ");
  EXPECT_TRUE(p.bpdAnonymous());
  EXPECT_EQ(p.tanMediumNames().at(" Handy "), " Handy ");
  // Without tanMediumBlanksNoted the name goes out with its blanks; once the state has the flag,
  // they are trimmed.
  EXPECT_EQ(SegmentSpec({"X", 1, {p.tanMediumToSend(" Handy ")}}).build(1), "X:1:1+ Handy '");
  p.restoreState(Json::parse(R"({"tanMediumNames": {}, "tanMediumBlanksNoted": true})"), " Handy ");
  EXPECT_EQ(SegmentSpec({"X", 1, {p.tanMediumToSend(" Handy ")}}).build(1), "X:1:1+Handy'");
  EXPECT_THROW(p.restoreState(Json::parse(R"({"tanMediumNames": {"a": 1}})"), std::nullopt),
               FormatError);
  EXPECT_THROW(p.restoreState(Json::parse(R"({"bpd": 5})"), std::nullopt), FormatError);
  p.restoreState(Json::parse(R"({"tanDemandedFor": ["HKKAZ"]})"), std::nullopt);
  EXPECT_TRUE(p.tanDemands().covers("HKKAZ"));
  // The last state restored brings no bpdFetchedAt, and the -1 from the first call has not
  // survived either.
  EXPECT_EQ(p.saveState()["bpdFetchedAt"], nullptr);
}

}  // namespace
}  // namespace korvane::fints

namespace korvane::fints {
namespace {

TEST(FintsProtocolLoopback, MutatedAnswersEndAsProtocolErrorsAndTheNextDialogOpens) {
  // The fixed seed makes the generator repeat its numbers in each run. The standard leaves it to
  // the library how uniform_int_distribution turns them into positions, so the damage may differ
  // between platforms.
  std::mt19937 rng(1234);
  bool mutateNext = true;
  FinTsBank bank([&](const Received& r) {
    std::string body = bankAnswer("D" + std::to_string(r.number()), r.number(),
                                  ok(parameterSegments() + userSegments()), true);
    // HKEND is answered unharmed, so that an error from end() would point at the client and not at
    // the bank.
    if (mutateNext && !hasType(r, "HKEND")) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, body.size() - 1)(rng);
      // Either cuts the body at a random byte, down to an empty answer when at is 0, or inserts a
      // segment end followed by @9@, which claims nine raw bytes and so swallows what comes next.
      body = rng() % 2 ? body.substr(0, at) : body.insert(at, "'@9@");
    }
    return HttpAnswer{.body = body};
  });
  FinTs3Protocol protocol(config(bank), kPin, quiet(bank));
  for (int i = 0; i < 20; ++i) {
    protocol.guard().restoreState(std::nullopt, 0);  // garbled answers are unread logins
    auto dialog = protocol.newDialog(TanMethod::oneStep());
    try {
      // Damage inside a free text may still parse, so success is accepted. An exception of another
      // type is not caught and fails the test.
      protocol.keepParameterData(await(dialog->start()));
    } catch (const FinTsProtocolException& e) {
      EXPECT_EQ(std::string(e.what()).find(kPin), std::string::npos);
    }
    await(dialog->end());
  }
  mutateNext = false;
  protocol.guard().restoreState(std::nullopt, 0);
  auto dialog = protocol.newDialog(TanMethod::oneStep());
  protocol.keepParameterData(await(dialog->start()));
  EXPECT_EQ(protocol.bpd().bankInfo().bpdVersion, 12);
}

}  // namespace
}  // namespace korvane::fints

namespace korvane::fints {
namespace {

// Runs a query's pages in the dialog, following 3040 as the dialog runner does.
template <typename Result>
Result runPages(FinTs3Dialog& dialog, const Query<Result>& query) {
  // Pages are collected and read once at the end, so that the query can sort and check across
  // them.
  std::vector<IncomingMessage3> pages;
  std::optional<std::string> continuation;
  do {
    pages.push_back(await(dialog.send(query.segmentFor(continuation))));
    const auto next = continuations(pages.back().feedback());
    continuation = next.empty() ? std::nullopt : std::optional<std::string>(next[0]);
  } while (continuation);
  return query.read(pages);
}

std::string cardGroup(const std::string& day, const std::string& amount, const std::string& text) {
  // The DIKKU layout with 22 elements: the D at 10 makes the amount negative, and the day is part
  // of the reference at 21.
  return "+" + methodBlock(22, {{0, "4111"},
                                {2, day},
                                {8, amount},
                                {9, "EUR"},
                                {10, "D"},
                                {11, text},
                                {21, "R" + day}});
}

TEST(FintsProtocolLoopback, CardBookingsOverTwoPagesAndStatements) {
  const std::string cardParameters = "DIKKUS:14:2:4+1+1+0+90:J:J'HIKAZS:15:7:4+1+1+0+90:J:N'";
  // The two accounts differ in the orders they list: the card has DKKKU, the other account HKKAZ.
  // The same transactions call leads to a different order for each.
  const std::string upd =
      "HIUPA:11:4:4+kunde1+3+0'"
      "HIUPD:12:6:4+4111::280:12030000++kunde1+50+EUR+Erika Muster++Visa++DKKKU:1'"
      "HIUPD:13:6:4+1234567::280:12030000+DE02120300000001234567+kunde1+1+EUR+Erika++Giro++"
      "HKKAZ:1'";
  // In the :61: line, 260302 is the value date, D the debit mark and 12,50 the amount, so the
  // result is -1250 at scale 2. The opening 100,00 less 12,50 also gives the closing 87,50.
  const std::string mt940 =
      ":20:STARTUMS\r\n:25:12030000/1234567\r\n:28C:1\r\n:60F:C260301EUR100,00\r\n"
      ":61:2603020302DR12,50NMSCNONREF\r\n:86:177?00SEPA-UEBERWEISUNG?20SVWZ+Miete\r\n"
      ":62F:C260302EUR87,50\r\n-\r\n";
  FinTsBank bank([&](const Received& r) {
    const std::string id = "DLGC";
    if (hasType(r, "HKIDN"))
      return HttpAnswer{
          .body = bankAnswer(id, r.number(), ok(parameterSegments() + cardParameters + upd), true)};
    if (const Segment* q = r.message.find("DKKKU")) {
      // Element 7 holds the continuation; its absence means the first page. That page has the
      // later booking, so the result is in date order only if it is sorted over both pages.
      if (!q->verbatim(7)) {
        return HttpAnswer{
            .body = bankAnswer(id, r.number(),
                               "HIRMG:2:2+3060::Warnungen'HIRMS:3:2:3+3040::Weitere:NEXT?'1'"
                               "DIKKU:4:2:3+4111++++" +
                                   cardGroup("20260304", "5,00", "Kiosk") + "'",
                               true)};
      }
      EXPECT_EQ(q->verbatim(7), "NEXT'1");
      return HttpAnswer{.body = bankAnswer(id, r.number(),
                                           ok("DIKKU:4:2:3+4111++++" +
                                              cardGroup("20260302", "7,00", "Tankstelle") + "'"),
                                           true)};
    }
    // The MT940 text travels as binary data with its byte count in front, since its own plus signs
    // and colons would otherwise split the segment.
    if (hasType(r, "HKKAZ"))
      return HttpAnswer{
          .body = bankAnswer(id, r.number(),
                             ok("HIKAZ:4:7:3+@" + std::to_string(mt940.size()) + "@" + mt940 + "'"),
                             true)};
    return HttpAnswer{.body = bankAnswer(id, r.number(), "HIRMG:2:2+0100::Dialog beendet'", true)};
  });
  FinTs3Protocol protocol(config(bank), kPin, quiet(bank));
  auto dialog = protocol.newDialog(TanMethod::oneStep());
  protocol.keepParameterData(await(dialog->start()));
  const auto accounts = protocol.upd()->accounts();
  ASSERT_EQ(accounts.size(), 2u);
  const LocalDateTime now(Date{2026, 3, 5}, 12, 0, 0, 0, true);

  const auto cards = runPages(*dialog, protocol.transactions(accounts[0], Date{2026, 3, 1}, now));
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].purpose, "Tankstelle");  // sorted by date across pages
  EXPECT_EQ(cards[1].amount, Amount(-500, 2, "EUR"));
  try {
    // From 4 December 2025 to 5 March 2026 it is 91 days, one over the limit; 5 December below
    // makes exactly 90. The error comes while the query is built, before a message is sent.
    protocol.transactions(accounts[0], Date{2025, 12, 4}, now);
    ADD_FAILURE();
  } catch (const FinTsUnsupportedException& e) {
    EXPECT_EQ(e.message(),
              "The bank answers card bookings for at most 90 days per query; ask for a shorter "
              "period");
  }
  EXPECT_NO_THROW(protocol.transactions(accounts[0], Date{2025, 12, 5}, now));

  const auto booked = runPages(*dialog, protocol.transactions(accounts[1], Date{2026, 3, 1}, now));
  ASSERT_EQ(booked.size(), 1u);
  EXPECT_EQ(booked[0].amount, Amount(-1250, 2, "EUR"));
  await(dialog->end());
  const auto& sent = bank.received();
  EXPECT_EQ(sent.back().message.find("HKEND")->verbatim(1), "DLGC");
  // Requests 0 to 2 are the login and two card pages, so 3 is the statement query. The period
  // checks above sent nothing, or the index would be higher.
  EXPECT_EQ(sent[3].message.find("HKKAZ")->text(3), "20260301");
  bank.writeWire("card");
}

}  // namespace
}  // namespace korvane::fints

namespace korvane::fints {
namespace {

TEST(FintsProtocolLoopback, LoginThatNeverLeftIsNotUnreadButADroppedOneIs) {
  // Qt's networking needs an application object, and this first part has no bank set up before it.
  testing::qtApp();
  {
    // Nothing listens on port 1: the connection is refused before a byte leaves.
    FinTs3Protocol protocol(FinTsConfig({.url = "https://127.0.0.1:1/fints",
                                         .bankCode = "12030000",
                                         .userId = "kunde1",
                                         .productId = "KORVANETEST"}),
                            kPin);
    auto dialog = protocol.newDialog(TanMethod::oneStep());
    EXPECT_THROW(await(dialog->start()), FinTsTransportException);
    EXPECT_EQ(protocol.guard().unreadLogins(), 0);
  }
  // This bank receives the login before it closes the connection. Whether the PIN was judged is
  // unknown, so the guard has to count it, where the refused connection above left the count at 0.
  FinTsBank bank([](const Received&) { return HttpAnswer{.closeWithoutAnswer = true}; });
  FinTs3Protocol protocol(config(bank), kPin, quiet(bank));
  auto dialog = protocol.newDialog(TanMethod::oneStep());
  EXPECT_THROW(await(dialog->start()), FinTsTransportException);
  EXPECT_EQ(protocol.guard().unreadLogins(), 1);
}

}  // namespace
}  // namespace korvane::fints

// Mutated bank answers (fixed seed): only the readers' own errors may come
// out, and under the sanitizers nothing may read out of bounds.

#include <gtest/gtest.h>

#include <random>

#include "core/src/base/errors.h"
#include "fints/src/core/errors.h"
#include "fints/src/util/bank_xml.h"
#include "fints/src/v3/bpd.h"
#include "fints/src/v3/card_statements.h"
#include "fints/src/v3/dialog.h"
#include "fints/src/v3/message.h"
#include "fints/src/v3/segments.h"
#include "fints/src/v3/upd.h"
#include "fints/tests/support/fints_bank.h"
#include "fints/tests/support/mutation.h"
#include "fints/tests/support/segment_texts.h"

namespace korvane::fints {
namespace {

// Two valid answers give the mutations a start that reaches deep into the readers: the first
// carries bank and user parameters, the second accounts, TAN media, a TAN response, a bank message
// and card bookings.
std::vector<std::string> fixtures() {
  // methodBlock takes the number of fields and the values by index, so the sparse card booking
  // keeps its fields in their places.
  const std::string cards = "HIKKU:5:1:3+0012345++++" +
                            testing::methodBlock(25, {{0, "4111"},
                                                      {2, "20260303"},
                                                      {5, "9,99"},
                                                      {6, "USD"},
                                                      {9, "12,50"},
                                                      {10, "EUR"},
                                                      {11, "D"},
                                                      {12, "Shop"}}) +
                            "'";
  return {
      testing::bankAnswer("DLG1", 1,
                          "HIRMG:2:2+0010::OK'HIRMS:3:2:3+3040::Weitere Daten:P?:2'" +
                              testing::parameterSegments() + testing::userSegments() +
                              "HISYN:13:4:5+SYS1'",
                          true),
      testing::bankAnswer("DLG1", 2,
                          "HIRMG:2:2+0010::OK'HISPA:4:3:3+J:DE02120300000001234567:BYLADEM1001:"
                          "1234567::280:12030000'HITAB:5:5:3+0+M:1:942::::::::::Handy:?+49***1'"
                          "HITAN:6:7:4+4++ref1+Bitte best\xE4tigen+@4@\x01\x02\x03\x04+20260305:"
                          "120000+Handy'HIKIM:7:2+Betreff+Text'" +
                              cards,
                          true),
  };
}

// Runs every reader over the message; the readers' own format errors are expected.
void readAll(const std::string& bytes) {
  // Only FinTsProtocolException is swallowed. Anything else a reader throws, such as
  // std::out_of_range, leaves this function and fails the test, so a new reader added here must
  // report bad data in that type.
  try {
    // Parsing runs inside parseBankData, as do the card bookings at the end; the other readers are
    // called directly and have to raise the expected type themselves.
    const IncomingMessage3 m = parseBankData([&bytes] { return IncomingMessage3::parse(bytes); });
    m.answers(1, "DLG1");
    m.aborts(1, "DLG1");
    m.bankMessages();
    m.feedbackOn(3);
    // A mutation can destroy the parameter segment, and then there is no Bpd3 to query.
    if (auto bpd = Bpd3::fromSegments(m.segments())) {
      bpd->tanMethods();
      bpd->storageDays("HKKAZ", 7);
      // Sends the damaged but accepted segments through the stored form and back, so encoding also
      // meets odd content.
      Bpd3::fromSegments(decodeSegments(encodeSegments(bpd->segments())));
    }
    Upd3::fromSegments(m.segments(), "12030000", "280");
    // Shared by all HITAB segments of the message, so it outlives the loop.
    std::map<std::string, std::string> names;
    for (const auto* s : m.findAll("HISPA")) parseSepaAccounts(*s, "280", "12030000");
    for (const auto* s : m.findAll("HITAB")) parseTanMedia(*s, names);
    for (const auto* s : m.findAll("HITAN")) TanResponse::parse(*s);
    Account card;
    card.accountNumber = "12345";
    card.currency = "EUR";
    parseBankData([&] { return parseCardBookings(m.findAll("HIKKU"), card); });
  } catch (const FinTsProtocolException&) {
  }
}

TEST(FintsBankAnswerFuzz, MutatedAnswersFailOnlyWithTheReadersErrors) {
  std::mt19937 rng(20260305);
  std::size_t cases = 0;
  for (const auto& fixture : fixtures()) {
    // The unchanged fixture goes first, so that a failure here points to the fixture or a reader
    // and not to a mutation.
    ASSERT_NO_THROW(readAll(fixture));
    for (int i = 0; i < 1500; ++i, ++cases) {
      const std::string mutated = testing::mutate(fixture, rng);
      try {
        readAll(mutated);
      } catch (const std::exception& e) {
        // FAIL leaves the test at once. The case number together with the fixed seed is enough to
        // find the same mutation again.
        FAIL() << "case " << cases << ": unexpected " << e.what();
      }
    }
  }
  // Two fixtures times 1500 rounds; the number has to change when a fixture is added.
  EXPECT_EQ(cases, 3000u);
}

TEST(FintsBankAnswerFuzz, MutatedBankXml) {
  std::mt19937 rng(7);
  const std::string xml =
      "<?xml version=\"1.0\"?><Document><BkToCstmrStmt><Stmt><Ntry><Amt Ccy=\"EUR\">1.00</Amt>"
      "<CdtDbtInd>CRDT</CdtDbtInd><NtryDtls>&amp;&#x41;</NtryDtls></Ntry></Stmt></BkToCstmrStmt>"
      "</Document>";
  for (int i = 0; i < 1000; ++i) {
    std::string mutated = xml;
    // Overwrites one character with one of nine that matter to XML syntax, taken in turn by i % 9.
    mutated[std::uniform_int_distribution<std::size_t>(0, xml.size() - 1)(rng)] =
        "<>&;/\"'#x"[i % 9];
    // Every seventh text is also cut short, to i % size characters: round 0 leaves an empty text,
    // round 7 the first seven characters. As 7 and 9 share no factor, the cuts meet each of the
    // nine characters in time.
    if (i % 7 == 0) mutated.resize(i % xml.size());
    try {
      // Any type other than FormatError is not caught and so fails the test.
      parseBankXml(mutated);
    } catch (const FormatError&) {
    }
  }
}

}  // namespace
}  // namespace korvane::fints

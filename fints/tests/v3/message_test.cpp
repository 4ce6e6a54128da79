/*
 * Checks how FinTS 3.0 messages are built, masked, decoded, parsed and held to the bank's limits,
 * without a network. Several tests build a message with buildMessage and read it back with
 * IncomingMessage3::parse, so the two sides check one another; others parse hand-written answers.
 * A fixed clock and a counting random source make built messages repeatable. MessageLimits comes
 * last: it holds on to fresher parameters and to a rejection, so the order of its calls matters
 * there.
 */
#include "fints/src/v3/message.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "fints/src/core/config.h"
#include "fints/src/core/errors.h"

namespace korvane::fints {
namespace {

// A fixed moment and a random source that counts up, so that messages
// compare byte for byte.
MessageEnvironment fixedEnvironment() {
  MessageEnvironment env;
  env.clock = [] { return LocalDateTime(Date{2026, 3, 5}, 14, 7, 9); };
  // The counter sits behind a shared_ptr so that copies of the function go on with one sequence
  // instead of each starting at 1.
  env.randomBytes = [n = std::make_shared<unsigned char>(0)](unsigned char* out, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out[i] = ++*n;
  };
  return env;
}

PinTanCredentials credentials(std::string securityFunction = "999") {
  return PinTanCredentials{"280", "12030000", "kunde1", "0", "Kv8mQ3zT", securityFunction};
}

std::vector<std::string> typesAndNumbers(const IncomingMessage3& m) {
  std::vector<std::string> out;
  for (const auto& s : m.segments()) out.push_back(s.type() + " " + s.text(0, 1).value_or(""));
  return out;
}

TEST(FintsMessage, AnonymousMessageByteForByte) {
  // The size field counts the whole message, itself included: 31 bytes of HNHBK, 14 of HKEND and
  // 12 of HNHBS make 57. Its fixed twelve digits keep the length independent of the value.
  const auto m = buildMessage("0", 1, nullptr, {SegmentSpec{"HKEND", 1, {"abc"}}});
  EXPECT_EQ(m.bytes, "HNHBK:1:3+000000000057+300+0+1'HKEND:2:1+abc'HNHBS:3:1+1'");
  EXPECT_EQ(m.masked(), m.bytes);
}

TEST(FintsMessage, PinTanEnvelopeLayout) {
  const auto c = credentials();
  const auto m =
      buildMessage(" dlg", 2, &c, {SegmentSpec{"HKIDN", 2, {"a"}}, SegmentSpec{"HKVVB", 3, {"b"}}},
                   std::nullopt, fixedEnvironment());
  const auto in = IncomingMessage3::parse(m.bytes);
  // HNVSK keeps the number 998 and is left out of the count, so HNSHK follows HNHBK as 2. The
  // parser has opened the encrypted part and lists its segments directly.
  EXPECT_EQ(typesAndNumbers(in),
            (std::vector<std::string>{"HNHBK 1", "HNVSK 998", "HNSHK 2", "HKIDN 3", "HKVVB 4",
                                      "HNSHA 5", "HNHBS 6"}));
  EXPECT_EQ(in.segments()[0].integer(1), static_cast<std::int64_t>(m.bytes.size()));
  EXPECT_EQ(in.dialogId(), " dlg");
  const Segment& shk = in.segments()[2];
  const Segment& sha = in.segments()[5];
  EXPECT_EQ(shk.texts(1), (std::vector<std::optional<std::string>>{"PIN", "1"}));
  EXPECT_EQ(shk.text(3), sha.text(1));
  ASSERT_TRUE(shk.text(3));
  EXPECT_EQ(shk.text(3)->size(), 14u);
  EXPECT_NE((*shk.text(3))[0], '0');
  EXPECT_EQ(shk.text(8, 1), "20260305");
  EXPECT_EQ(shk.text(8, 2), "140709");
  EXPECT_EQ(sha.texts(3), (std::vector<std::optional<std::string>>{"Kv8mQ3zT"}));
  const Segment& vsk = in.segments()[1];
  // The zero bytes come from a std::string constructor because a literal would stop at the first
  // of them.
  EXPECT_EQ(vsk.raw().substr(vsk.raw().find("2:2:13")),
            std::string("2:2:13:@8@") + std::string(8, '\0') + ":5:1+280:12030000:kunde1:V:0:0+0'");

  // The masked copy is itself a well-formed message, without the PIN.
  const std::string masked = m.masked();
  EXPECT_EQ(masked.find("Kv8mQ3zT"), std::string::npos);
  const auto maskedIn = IncomingMessage3::parse(masked);
  EXPECT_EQ(maskedIn.segments()[5].texts(3), (std::vector<std::optional<std::string>>{"***"}));
  // The mask is shorter than the PIN, so the size in HNHBK and the byte count of the encrypted
  // part have to be computed anew; the values of the real message would no longer fit.
  EXPECT_EQ(maskedIn.segments()[0].integer(1), static_cast<std::int64_t>(masked.size()));
}

TEST(FintsMessage, TwoStepProfileAndMaskedTan) {
  const auto c = credentials("912");
  const auto m =
      buildMessage("d", 1, &c, {SegmentSpec{"HKEND", 1, {"d"}}}, "123456", fixedEnvironment());
  const auto in = IncomingMessage3::parse(m.bytes);
  EXPECT_EQ(in.find("HNSHK")->texts(1), (std::vector<std::optional<std::string>>{"PIN", "2"}));
  EXPECT_EQ(in.find("HNSHK")->text(2), "912");
  EXPECT_EQ(in.find("HNVSK")->texts(1), (std::vector<std::optional<std::string>>{"PIN", "2"}));
  EXPECT_EQ(in.find("HNSHA")->texts(3),
            (std::vector<std::optional<std::string>>{"Kv8mQ3zT", "123456"}));
  const auto masked = IncomingMessage3::parse(m.masked());
  // The TAN goes in as a second part beside the PIN, and the mask replaces each separately.
  EXPECT_EQ(masked.find("HNSHA")->texts(3),
            (std::vector<std::optional<std::string>>{"***", "***"}));
}

TEST(FintsMessage, EveryMessageDrawsItsOwnReference) {
  const auto c = credentials();
  const auto a = IncomingMessage3::parse(buildMessage("d", 1, &c, {}).bytes);
  const auto b = IncomingMessage3::parse(buildMessage("d", 1, &c, {}).bytes);
  EXPECT_NE(a.find("HNSHK")->text(3), b.find("HNSHK")->text(3));
}

TEST(FintsMessage, ClearOverwritesTheBytes) {
  const auto c = credentials();
  auto m = buildMessage("d", 1, &c, {});
  m.clear();
  EXPECT_TRUE(m.bytes.empty());
  EXPECT_TRUE(m.maskedPieces.empty());
}

TEST(FintsMessage, TransportCoding) {
  const std::string raw = "HNHBK:1:3+000000000057+300+0+1'";
  // A plain message comes back unchanged, leading line break included. Line breaks within base64
  // are ignored, and text that cannot be decoded is returned as it came.
  EXPECT_EQ(decodeTransport("\r\n " + raw), "\r\n " + raw);
  const std::string b64 = encodeTransport(raw);
  EXPECT_EQ(decodeTransport(b64.substr(0, 10) + "\r\n" + b64.substr(10) + "\n"), raw);
  EXPECT_EQ(decodeTransport("not base64!"), "not base64!");
}

// The number goes into the trailer alone; a caller has to write the same number into head itself,
// as the 9999 case does.
std::string response(const std::string& head, const std::string& body, int number = 1) {
  const std::string trailer = "HNHBS:9:1+" + std::to_string(number) + "'";
  return head + body + trailer;
}

TEST(FintsMessage, ParsesFeedbackAndQueries) {
  const auto m = IncomingMessage3::parse(
      response("HNHBK:1:3+000000000000+300+dlg1+1+dlg1:1'",
               "HIRMG:2:2+3060::Teilweise Warnungen'HIRMS:3:2:3+3040::More data:ABC+:x+0020::OK'"
               "HIRMS:4:2:4+9010::Nein'HIKIM:5:2++Text'"));
  // One HIRMG entry, two for segment 3 and one for segment 4; the group :x has no code and is
  // skipped.
  ASSERT_EQ(m.feedback().size(), 4u);
  EXPECT_EQ(m.globalFeedback().size(), 1u);
  EXPECT_EQ(m.feedback()[1], (FinTsFeedback{"3040", std::nullopt, "More data", {"ABC"}}));
  EXPECT_FALSE(m.messageRejected());
  EXPECT_EQ(m.feedbackOn(4).size(), 1u);
  EXPECT_EQ(m.feedbackOn(3).size(), 2u);
  EXPECT_EQ(m.bankMessages(), std::vector<BankMessage>{(BankMessage{"", "Text"})});
  EXPECT_EQ(m.dialogId(), "dlg1");
  EXPECT_TRUE(m.answers(1, "dlg1"));
  EXPECT_FALSE(m.answers(1, "other"));
  EXPECT_FALSE(m.answers(2));
  // The weight is the raw size plus 512 for each of the 44 elements, empty ones and head parts
  // included: 9 in HNHBK, 6 in HIRMG, 13 and 7 in the two HIRMS, 5 in HIKIM and 4 in HNHBS.
  EXPECT_EQ(m.weight(), m.rawMessages()[0]->size() + 512 * 44);

  const auto both = IncomingMessage3::combine(m, m);
  EXPECT_EQ(both.feedback().size(), 8u);
  EXPECT_EQ(both.weight(), 2 * m.weight());
  EXPECT_EQ(both.rawMessages().size(), 2u);
}

TEST(FintsMessage, AbortsAndAnswers) {
  const std::string head = "HNHBK:1:3+000000000000+300+d+1'";
  const std::string error = "HIRMG:2:2+9800::Abbruch'";
  EXPECT_TRUE(IncomingMessage3::parse(response(head, error)).aborts(1, "d"));
  // An abort brings nothing but feedback; a HIBPA beside the 9800 makes it an ordinary answer.
  EXPECT_FALSE(IncomingMessage3::parse(response(head, error + "HIBPA:3:3+1'")).aborts(1, "d"));
  const std::string unknown = "HNHBK:1:3+000000000000+300+unbekannt+9999'";
  // Dialog id unbekannt and number 9999 match neither the id nor the number asked about, yet the
  // answer counts as an abort. The HNVSK in it does not count as content, whereas the HIBPA in the
  // next case does.
  EXPECT_TRUE(
      IncomingMessage3::parse(response(unknown, "HNVSK:998:3'" + error, 9999)).aborts(1, "d"));
  EXPECT_FALSE(
      IncomingMessage3::parse(response(unknown, error + "HIBPA:3:3+1'", 9999)).aborts(1, "d"));
  EXPECT_FALSE(IncomingMessage3::parse(response("HNHBK:1:3+0+300+d+2'", "", 2)).answers(1));
  EXPECT_FALSE(IncomingMessage3::parse(response(head, error)).aborts(1, "x"));
  EXPECT_FALSE(IncomingMessage3::parse(response(head, "HIRMG:2:2+0010::OK'")).aborts(1, "d"));
}

TEST(FintsMessage, MalformedMessagesFailWithTheirMessage) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"HIRMG:2:2+0010'", "Not a FinTS message: no message header"},
      {"garbage", "Not a FinTS message: no message header"},
      {"HNHBK:1:3+0'HIRMG:2:2+0010'", "Incomplete FinTS message: no message trailer"},
      {"HNHBK:1:3+0'HNHBS:2:1+1'HNHBK:1:3+0'HNHBS:2:1+1'", "More than one FinTS message"},
      {"HNHBK:1:3+0'HNVSD:999:1+@0@'HNVSD:999:1+@0@'HNHBS:2:1+1'",
       "More than one encrypted part (HNVSD)"},
      {"HNHBK:1:3+0'HNVSD:999:1+text'HNHBS:2:1+1'", "Encrypted data (HNVSD) without binary data"},
      {"HNHBK:1:3+0'HNVSD:999:1+@4@A:1+'HNHBS:2:1+1'", "Segment without terminator"},
      {"HNHBK:1:3+0'x?", "Escape character at the end of the message"},
  };
  for (const auto& [bytes, message] : cases) {
    try {
      // parseBankData turns the parser's error into a FinTsProtocolException and puts the prefix
      // in front, which is why the table lacks it.
      parseBankData([&] { return IncomingMessage3::parse(bytes); });
      ADD_FAILURE() << bytes;
    } catch (const FinTsProtocolException& e) {
      EXPECT_EQ(e.message(), "Malformed bank data: " + message) << bytes;
    }
  }
}

TEST(FintsMessage, MaximumMessageSize) {
  EXPECT_NO_THROW(checkMessageSize(4 * 1024, 4));
  // No value and 0 both mean no limit. The 4 KB stand for 4096 bytes, so 4097 is the first size
  // refused.
  EXPECT_NO_THROW(checkMessageSize(1 << 30, std::nullopt));
  EXPECT_NO_THROW(checkMessageSize(1 << 30, 0));
  try {
    checkMessageSize(4 * 1024 + 1, 4);
    ADD_FAILURE();
  } catch (const FinTsProtocolException& e) {
    EXPECT_EQ(e.message(),
              "A message of 4097 bytes exceeds the bank's maximum message size of 4 KB");
  }
}

}  // namespace
}  // namespace korvane::fints

namespace korvane::fints {
namespace {

std::shared_ptr<const Bpd3> bpdWith(const std::string& segments) {
  return std::make_shared<const Bpd3>(*Bpd3::fromSegments(parseSegments(segments)));
}

TEST(FintsMessageLimits, PinAndSizeChecks) {
  MessageLimits limits;
  EXPECT_NO_THROW(limits.check(nullptr, 1 << 20, nullptr));
  // The last element of HIBPA allows 1 KB, and 5:6 in HIPINS gives the PIN length, so four
  // characters and 1025 bytes both fail.
  const auto bpd = bpdWith("HIBPA:1:3+1+280:1+B+1++300+1'HIPINS:2:1+1+1+0+5:6'");
  const std::string shortPin = "1234";
  try {
    limits.check(bpd, 100, &shortPin);
    ADD_FAILURE();
  } catch (const FinTsArgumentError& e) {
    EXPECT_EQ(e.message(), "The bank takes PINs of at least 5 and at most 6 characters");
  }
  // The failure is also kept as an exception_ptr, so that it can be thrown again later.
  ASSERT_TRUE(limits.rejection());
  EXPECT_THROW(std::rethrow_exception(limits.rejection()), FinTsArgumentError);
  EXPECT_THROW(limits.check(bpd, 1025, nullptr), FinTsProtocolException);

  // Fresh parameters of another version take over, for this very object only.
  const auto fresh = bpdWith("HIBPA:1:3+2+280:1+B+1++300+8'HIPINS:2:1+1+1+0+4:4'");
  EXPECT_FALSE(limits.refreshed(bpd));
  limits.refresh(bpd, fresh);
  EXPECT_TRUE(limits.refreshed(bpd));
  EXPECT_NO_THROW(limits.check(bpd, 8 * 1024, &shortPin));
  // Equal content in another object does not inherit the refresh: identity decides, so the copy's
  // own 1 KB applies and 8 KB fail.
  const auto copy = std::make_shared<const Bpd3>(*bpd);
  EXPECT_FALSE(limits.refreshed(copy));
  EXPECT_THROW(limits.check(copy, 8 * 1024, nullptr), FinTsProtocolException);

  // Fresh parameters without HIPINS keep the earlier fresh PIN limits.
  limits.refresh(bpd, bpdWith("HIBPA:1:3+3+280:1+B+1++300+2'"));
  // Version 3 allows 2 KB, so 2048 bytes just fit; the four-character PIN passes thanks to the 4:4
  // of version 2.
  EXPECT_NO_THROW(limits.check(bpd, 2048, &shortPin));
  // The same version changes nothing.
  MessageLimits other;
  other.refresh(bpd, bpdWith("HIBPA:1:3+1+280:1+B+1++300+9'"));
  EXPECT_FALSE(other.refreshed(bpd));
}

}  // namespace
}  // namespace korvane::fints

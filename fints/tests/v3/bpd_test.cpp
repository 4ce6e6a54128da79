/*
 * Checks the bank parameter data: segment texts are parsed, Bpd3::fromSegments keeps the parameter
 * segments, and queries for TAN methods, versions, storage days and formats are answered from
 * them. HIBPA is the one segment that must be present; where another is absent, the tests pin down
 * the default. The stored form must lead back to equal data. TanDemands, tested last, tracks which
 * transactions need a TAN.
 */
#include "fints/src/v3/bpd.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "fints/src/core/config.h"
#include "fints/tests/support/segment_texts.h"

namespace korvane::fints {
namespace {

// All methods follow the fixed head in one colon-separated group, so the reader can split them
// only by field count: 21 for version 6, 26 for the others used here. A block of the wrong size
// would shift every method after it.
std::string hitans(int version, const std::vector<std::map<std::size_t, std::string>>& methods) {
  std::string out = "HITANS:9:" + std::to_string(version) + ":4+1+1+0+J:N:0";
  for (const auto& m : methods) out += ":" + testing::methodBlock(version == 6 ? 21 : 26, m);
  return out + "'";
}

// States version 12, languages 1 and 2, a maximum size of 4 and timeouts from 10 to 60.
const std::string kHibpa = "HIBPA:5:3:4+12+280:12030000+Testbank+1+1:2+300+4+10+60'";

Bpd3 bpdOf(const std::string& text) {
  auto bpd = Bpd3::fromSegments(parseSegments(text));
  EXPECT_TRUE(bpd.has_value()) << text;
  return *bpd;
}

TEST(FintsBpd, MinimalParameterData) {
  // HIKOM alone is not enough; without HIBPA there are no parameter data.
  EXPECT_EQ(Bpd3::fromSegments(parseSegments("HIRMG:2:2+0010'HIKOM:3:4+280:1+1'")), std::nullopt);
  const Bpd3 bpd = bpdOf("HIRMG:2:2+0010::OK'HIRMS:3:2+0020'" + kHibpa);
  // Only HIBPA is kept, as the feedback segments HIRMG and HIRMS belong to the message and not to
  // the parameters.
  EXPECT_EQ(bpd.segments().size(), 1u);
  EXPECT_EQ(bpd.bankInfo().bpdVersion, 12);
  EXPECT_EQ(bpd.bankInfo().languages, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(bpd.bankInfo().maxMessageSize, 4);
  EXPECT_EQ(bpd.bankInfo().maxTimeout, 60);
  EXPECT_TRUE(bpd.tanMethods().empty());
  // Without HIPINS nothing is forbidden and no TAN is demanded; without HITANS any method code
  // counts as listed.
  EXPECT_TRUE(bpd.allowsWithPinTan("HKKAZ"));
  EXPECT_FALSE(bpd.pinTanParameters().requiresTan("HKKAZ"));
  EXPECT_FALSE(bpd.statesPinLength());
  EXPECT_EQ(bpd.camt052Format(), std::nullopt);
  EXPECT_TRUE(bpd.nationalAccountAllowed());
  EXPECT_EQ(bpd.dialogLanguage(), 1);
  EXPECT_TRUE(bpd.listsTanMethod("999"));

  // A size of 10000 is treated as not stated, while 0 is kept as a value.
  EXPECT_EQ(bpdOf("HIBPA:5:3+1+280:1+B+1++300+10000'").bankInfo().maxMessageSize, std::nullopt);
  EXPECT_EQ(bpdOf("HIBPA:5:3+1+280:1+B+1++300+0'").bankInfo().maxMessageSize, 0);
}

TEST(FintsBpd, TanMethodsAndPinTanRules) {
  // Method 942 appears in versions 6 and 7 to test which wins, and one block without a code must
  // be skipped.
  const std::string text = kHibpa + "HIKOM:4:4+280:12030000+0'" +
                           hitans(6, {{{0, "942"}, {1, "2"}, {5, "mobileTAN"}, {7, "1"}},
                                      {{0, "910"}, {1, "1"}, {5, "Prozess 1"}},
                                      {{0, "911"}, {1, "2"}, {13, "2"}}}) +
                           hitans(7, {{{0, "942"},
                                       {1, "2"},
                                       {3, "DECOUPLED"},
                                       {5, "App"},
                                       {18, "2"},
                                       {21, "10"},
                                       {22, "5"},
                                       {23, "2"},
                                       {24, "N"}},
                                      {{0, "944"}, {1, "2"}, {3, "Decoupled"}, {7, "1"}},
                                      {{}},
                                      {{0, "945"}, {1, "2"}}}) +
                           "HITANS:10:5:4+1+1+0+J:N:0:920:2'" +
                           "HIPINS:11:1:4+1+1+0+5:6:6:USERID:CUSTID:HKKAZ:N:HKTAN:J::J'";
  const Bpd3 bpd = bpdOf(text);
  // The five are 942, 910, 911, 944 and 945. The newer 942 replaces the older entry but keeps its
  // first place.
  ASSERT_EQ(bpd.methodsByCode().size(), 5u);
  EXPECT_EQ(bpd.methodsByCode()[0].first, "942");
  const TanMethod& app = bpd.methodsByCode()[0].second.method;
  EXPECT_EQ(app.name, "App");
  EXPECT_EQ(bpd.tanVersion(app), 7);
  // Nothing carries over from the version 6 entry, whose field 7 was "1"; version 7 leaves that
  // field out.
  EXPECT_FALSE(app.numericTan);
  EXPECT_EQ(app.mediumRequirement, TanMediumRequirement::required);
  EXPECT_EQ(app.maxStatusRequests, 10);
  EXPECT_EQ(app.firstStatusDelay, std::chrono::seconds(5));
  EXPECT_FALSE(app.manualConfirmation);
  EXPECT_TRUE(app.automatedStatusRequests);
  EXPECT_TRUE(bpd.methodsByCode()[3].second.method.numericTan);  // 944: format "1"
  // A method without a name is shown under its code.
  EXPECT_EQ(bpd.methodsByCode()[4].second.method.name, "945");
  std::vector<std::string> runnable;
  for (const auto& m : bpd.tanMethods()) runnable.push_back(m.securityFunction);
  EXPECT_EQ(runnable, (std::vector<std::string>{"942", "944", "945"}));
  // These two are known but cannot be run: 910 states process 1, and 911 has "2" in field 13.
  EXPECT_EQ(bpd.unsupportedTanMethods(), (std::vector<std::string>{"910", "911"}));
  // 920 stands only in the version 5 segment. That is enough to be listed, although it is not
  // among the five methods above.
  EXPECT_TRUE(bpd.listsTanMethod("920"));
  EXPECT_FALSE(bpd.listsTanMethod("930"));
  EXPECT_EQ(bpd.dialogLanguage(), 1);  // HIKOM's 0 falls back to the languages

  EXPECT_TRUE(bpd.statesPinLength());
  EXPECT_EQ(bpd.pinTanParameters().minPinLength, 5);
  EXPECT_EQ(bpd.pinTanParameters().maxPinLength, 6);
  EXPECT_TRUE(bpd.pinTanParameters().requiresTan("HKTAN"));
  // HKKAZ is listed with N, so it is allowed without a TAN. HKSPA is not listed at all, and once
  // HIPINS exists that means not allowed.
  EXPECT_FALSE(bpd.pinTanParameters().requiresTan("HKKAZ"));
  EXPECT_TRUE(bpd.allowsWithPinTan("HKKAZ"));
  EXPECT_FALSE(bpd.allowsWithPinTan("HKSPA"));
}

TEST(FintsBpd, TransactionParameters) {
  const Bpd3 bpd =
      bpdOf(kHibpa + "HIKAZS:6:5:4+1+1+90:J:N'HIKAZS:7:7:4+1+1+0+120:J:N'" +
            "HIKAZS:8:4:4+1+1+30'HIKAZS:12:8:4+1+1+0+0'" +
            "DIKKUS:9:2:4+1+1+0+90:J:N'HICAZS:10:1:4+1+1+0+450:J:J:" +
            "urn?:iso?:std?:iso?:20022?:tech?:xsd?:camt.052.001.02:" +
            "urn?:iso?:std?:iso?:20022?:tech?:xsd?:camt.052.001.08'HISPAS:11:1:4+1+1+0+J:N:N'");
  // Version 5 has one field fewer before its parameters than version 7, so the days must be read
  // by version: 90 and 120.
  EXPECT_EQ(bpd.storageDays("HKKAZ", 5), 90);
  EXPECT_EQ(bpd.storageDays("HKKAZ", 7), 120);
  EXPECT_EQ(bpd.storageDays("HKKAZ", 8), std::nullopt);  // 0 days
  EXPECT_EQ(bpd.storageDays("HKKAZ", 6), std::nullopt);
  // The bank offers 4, 5, 7 and 8; the highest that the caller also names is 7.
  EXPECT_EQ(bpd.bestVersion("HKKAZ", {5, 6, 7}), 7);
  EXPECT_EQ(bpd.bestVersion("HKKAZ", {6}), std::nullopt);
  EXPECT_EQ(bpd.bestVersion("HKSAL", {6}), std::nullopt);
  EXPECT_FALSE(bpd.takesPeriod("DKKKU", 2));
  // Version 3 has no parameter segment, and then a period is taken to be allowed.
  EXPECT_TRUE(bpd.takesPeriod("DKKKU", 3));
  EXPECT_FALSE(bpd.nationalAccountAllowed());
  // The question marks in the segment only escape the colons and are gone from the result; of 02
  // and 08 the higher is chosen.
  EXPECT_EQ(bpd.camt052Format(), "urn:iso:std:iso:20022:tech:xsd:camt.052.001.08");
  EXPECT_EQ(highestCamt052({"camt.053.001.02"}), std::nullopt);
  // An unreadable version does not rule a name out; here it is listed first and stays ahead of 00.
  EXPECT_EQ(highestCamt052({"camt.052.001.x", "camt.052.001.00"}), "camt.052.001.x");

  const Bpd3 six = bpdOf(kHibpa + "HIKAZS:6:4:4+1'HIKAZS:7:6:4+1'HIKAZS:8:8:4+1'");
  // Version 8 is higher, but the caller does not know it.
  EXPECT_EQ(six.bestVersion("HKKAZ", {5, 6, 7}), 6);
  EXPECT_EQ(parameterName("HKKAZ"), "HIKAZS");
  EXPECT_EQ(parameterName("DKKKU"), "DIKKUS");
}

TEST(FintsBpd, StoredFormAndComparison) {
  const std::string a = "HIRMS:3:2+0020'" + kHibpa + "HIKOM:6:4:4+280:1+1'";
  // Differs from the first text only in segment numbers, reference numbers and the missing HIRMS,
  // none of which may count in the comparison. A bank may thus renumber its segments without the
  // data seeming new.
  const std::string b =
      "HIBPA:15:3:5+12+280:12030000+Testbank+1+1:2+300+4+10+60'HIKOM:16:4+280:1+1'";
  const Bpd3 first = bpdOf(a);
  EXPECT_TRUE(first.sameAs(bpdOf(b)));
  EXPECT_FALSE(first.sameAs(bpdOf(kHibpa)));
  // Encoding and decoding must lose nothing that sameAs compares.
  const Bpd3 restored = *Bpd3::fromSegments(decodeSegments(encodeSegments(first.segments())));
  EXPECT_TRUE(restored.sameAs(first));
  EXPECT_EQ(restored.segments().size(), 2u);
  EXPECT_THROW(decodeSegments("!!"), FormatError);
}

TEST(FintsBpd, TanDemands) {
  TanDemands demands({"HKKAZ"});
  EXPECT_TRUE(demands.covers("HKKAZ"));
  EXPECT_FALSE(demands.covers("HKSPA"));
  demands.remember("HKSPA");
  EXPECT_TRUE(demands.covers("HKSPA"));
  // restore replaces what was remembered, so HKSPA is no longer covered.
  demands.restore({"HKCAZ"});
  EXPECT_FALSE(demands.covers("HKSPA"));
  EXPECT_TRUE(demands.covers("HKCAZ"));
  try {
    // Names are checked on construction; lower case is refused, not converted.
    TanDemands({"hkkaz"});
    ADD_FAILURE();
  } catch (const FinTsArgumentError& e) {
    EXPECT_EQ(e.name(), "tanRequiredFor");
    EXPECT_EQ(e.message(), "Must hold names of business transactions only, such as HKKAZ");
  }
  EXPECT_TRUE(isTransactionCode("HKKAZ"));
  EXPECT_FALSE(isTransactionCode("HKK"));
}

}  // namespace
}  // namespace korvane::fints

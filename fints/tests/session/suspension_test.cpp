/*
 * Checks the limits that decide whether a dialog waiting for a TAN can be carried over into a
 * saved suspension. The rules are tested in separate groups: the dialog id and challenge, the call
 * with its SEPA lookup, and the order step with its pages. Most cases stand in pairs, one value
 * exactly on the limit and one just past it, so a limit moved by one is noticed.
 */
#include "fints/src/session/suspension.h"

#include <gtest/gtest.h>

#include "fints/src/v3/message.h"
#include "fints/src/v3/protocol.h"

namespace korvane::fints {
namespace {

TanChallenge challenge(std::optional<std::string> reference, bool decoupled = false,
                       std::optional<std::string> message = "TAN eingeben") {
  return TanChallenge::create(std::nullopt, decoupled, std::move(message), TanMethod::oneStep(),
                              std::move(reference));
}

// Accepts 1 to 256 characters of printable Latin-1. Control characters are refused in both ranges,
// up to U+009F, while U+00A0 is the first one above them that passes.
TEST(SuspensionRules, DialogIdsAndTaskReferencesMustBeIssuedValues) {
  const struct {
    std::optional<std::string> reference;
    bool carried;
  } cases[] = {
      {std::string(256, 'a'), true},
      {std::string(257, 'a'), false},
      {"ref\x7F", false},
      {"ref\u009F", false},  // C1 control
      {"Müller ß\u00A0", true},
      {"ref\u0100", false},  // beyond Latin-1
      {"", false},
      {std::nullopt, false},
      {"ref\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference.value_or("<none>"));
    EXPECT_EQ(carries("dlg-1", challenge(c.reference)), c.carried);
    // Dialog ids follow the same rule, so each text is tried in that place too; a missing
    // reference has no counterpart there.
    if (c.reference) {
      EXPECT_EQ(carries(*c.reference, challenge("ref")), c.carried);
    }
  }
}

TEST(SuspensionRules, MediumNameAndDecoupledTextBounds) {
  auto named = challenge("ref");
  named.mediumName = std::string(256, 'm');
  EXPECT_TRUE(carries("dlg", named));
  named.mediumName = std::string(257, 'm');
  EXPECT_FALSE(carries("dlg", named));

  const std::string longText(65537, 'x');
  EXPECT_FALSE(carries("dlg", challenge("ref", true, longText)));
  // Dropping one character leaves 65536, the longest text allowed. The limit applies to decoupled
  // challenges only, as the next line passes the longer text without it.
  EXPECT_TRUE(carries("dlg", challenge("ref", true, longText.substr(1))));
  EXPECT_TRUE(carries("dlg", challenge("ref", false, longText)));
  EXPECT_TRUE(carries("dlg", challenge("ref", true, std::nullopt)));
}

TEST(SuspensionRules, CallsAndTheSepaLookupMustFit) {
  const Account account{.accountNumber = "1234567", .bankCode = "12030000", .iban = "DE02"};
  Account tooLong = account;
  // One character over the limit of 256 that applies to the account's text fields, here the IBAN
  // and below the currency.
  tooLong.iban = std::string(257, 'D');
  EXPECT_TRUE(carriesCall(PlainCall{}, std::nullopt));
  EXPECT_TRUE(carriesCall(TransactionsCall{account, {}}, std::nullopt));
  EXPECT_FALSE(carriesCall(TransactionsCall{tooLong, {}}, std::nullopt));
  Account longCurrency = account;
  longCurrency.currency = std::string(257, 'E');
  EXPECT_FALSE(carriesCall(TransactionsCall{longCurrency, {}}, std::nullopt));

  EXPECT_TRUE(carriesCall(PlainCall{}, std::vector<Account>(1000, account)));
  EXPECT_FALSE(carriesCall(PlainCall{}, std::vector<Account>(1001, account)));
  // One account that does not fit rules out the whole list.
  EXPECT_FALSE(carriesCall(PlainCall{}, std::vector<Account>{account, tooLong}));
}

TEST(SuspensionRules, OrderStepWithinTheBoundsOfPagesAndOrder) {
  // The header states the message's true length: 31 bytes for HNHBK and 12 for HNHBS make 43.
  const auto message = IncomingMessage3::parse("HNHBK:1:3+000000000043+300+0+1'HNHBS:2:1+1'");
  std::vector<IncomingMessage3> pages;
  // The answer and each page stand for the raw bytes given.
  const auto sized = [&](std::size_t answerBytes, std::size_t pageBytes, std::size_t count,
                         std::size_t orderLength = 100) {
    // The pages are copies, so their addresses differ from that of message. The function below
    // tells the answer from the pages by this, which works only while orderStep passes on the
    // objects themselves.
    pages.assign(count, message);
    const auto raw = [&](const IncomingMessage3& m) {
      return std::string(&m == &message ? answerBytes : pageBytes, 'x');
    };
    return orderStep(std::string(orderLength, 'o'), pages, message, raw).has_value();
  };
  constexpr std::size_t kMiB4 = 4194304;
  // 4191304 bytes for the answer and 3 * 1000 for the pages give exactly 4194304; one byte more is
  // refused. Answer and pages therefore share one limit.
  EXPECT_TRUE(sized(kMiB4 - 3 * 1000, 1000, 3));
  EXPECT_FALSE(sized(kMiB4 - 3 * 1000 + 1, 1000, 3));
  EXPECT_TRUE(sized(kMiB4, 0, 0));
  EXPECT_FALSE(sized(kMiB4 + 1, 0, 0));
  EXPECT_TRUE(sized(10, 10, 999));
  // Only the number of pages is too high here: 1001 messages of 10 bytes come to 10010 bytes, far
  // below the size limit.
  EXPECT_FALSE(sized(10, 10, 1000));
  EXPECT_TRUE(sized(10, 10, 1, 65536));
  EXPECT_FALSE(sized(10, 10, 1, 65537));

  // The protocol's own raw form of a received message.
  pages.assign(2, message);
  // The cases above use made-up sizes; this one shows that the function used for real messages
  // fits as well.
  EXPECT_TRUE(orderStep("HKKAZ", pages, message, FinTs3Protocol::rawOf));
}

}  // namespace
}  // namespace korvane::fints

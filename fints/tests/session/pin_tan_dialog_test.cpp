/*
 * Feeds hand-written bank answers to a dialog and to QueryPages, with no connection to a bank. The
 * fixture restores bank parameters from segment texts, so that TAN methods can be looked up and
 * dialogs made for them; approvalAskedIn then reads an answer and returns the approval it demands,
 * or nothing. QueryPages takes the answers of a paged query one by one: add reports whether
 * another page follows and throws once the paging breaks its bounds.
 */
#include "fints/src/session/pin_tan_dialog.h"

#include <gtest/gtest.h>

#include "fints/src/core/errors.h"
#include "fints/src/session/dialog_runner.h"
#include "fints/src/v3/protocol.h"
#include "fints/tests/support/fints_bank.h"
#include "fints/tests/support/qt_loop.h"
#include "fints/tests/support/segment_texts.h"

namespace korvane::fints {
namespace {

using testing::bankAnswer;

IncomingMessage3 answer(const std::string& body) {
  return IncomingMessage3::parse(bankAnswer("D1", 2, body));
}

struct Fixture {
  FinTs3Protocol protocol{FinTsConfig({.url = "https://banking.example.de/fints",
                                       .bankCode = "12030000",
                                       .userId = "kunde1",
                                       .productId = "P"}),
                          "Kv8mQ3zT", [] {
                            // The protocol is a member, so it is built before the constructor's
                            // body runs; making the Qt application there would come too late.
                            testing::qtApp();
                            return ProtocolEnvironment{};
                          }()};
  Fixture() {
    // Stands in for the parameter fetch: without these segments bpd() would have no methods for
    // method() to find.
    protocol.restoreState(Json{{"bpd", encodeSegments(parseSegments(testing::parameterSegments()))},
                               {"bpdAnonymous", false}},
                          std::nullopt);
  }
  // Returns a copy, and throws for a code the restored parameters do not hold, so a wrong code
  // shows up as such and not as a failed expectation.
  TanMethod method(const std::string& code) {
    for (const auto& m : protocol.bpd().tanMethods())
      if (m.securityFunction == code) return m;
    throw std::logic_error("no such method");
  }
};

const std::string kHitan = "HITAN:5:7:4+4++T1+Bitte TAN eingeben++20260305:120000+noref'";

TEST(FintsPinTanDialog, ApprovalsAskedInAnswers) {
  Fixture f;
  auto dialog = f.protocol.newDialog(f.method("942"), "Handy");
  // An approval with its challenge; the medium "noref" counts as none.
  const auto approval =
      dialog->approvalAskedIn(answer("HIRMG:2:2+0010::OK'HIRMS:3:2:4+0030::TAN'" + kHitan));
  ASSERT_TRUE(approval);
  EXPECT_EQ(approval->challenge.message, "Bitte TAN eingeben");
  EXPECT_EQ(approval->challenge.taskReference, "T1");
  EXPECT_FALSE(approval->challenge.decoupled);
  EXPECT_FALSE(approval->confirmationAsked);
  EXPECT_EQ(approval->challenge.mediumName, std::nullopt);
  // Without a medium in HITAN, the dialog's where the method allows one.
  const auto withoutMedium = dialog->approvalAskedIn(
      answer("HIRMG:2:2+0010::OK'HIRMS:3:2:4+0030::TAN'HITAN:5:7:4+4++T2+Text'"));
  // The expected value follows the method's own medium requirement, so the check holds whichever
  // one the parameter segments give 942.
  EXPECT_EQ(withoutMedium->challenge.mediumName,
            f.method("942").mediumRequirement == TanMediumRequirement::notAllowed
                ? std::nullopt
                : std::optional<std::string>("Handy"));
  // A status answer can carry a new text for the user, which is read from its HITAN.
  EXPECT_EQ(approval->instructions(answer("HIRMG:2:2+3956::Ausstehend'"
                                          "HITAN:5:7:4+S++T1+Neue Anweisung'")),
            "Neue Anweisung");

  // An error beside 0030 asks for nothing; 0030 without a real challenge fails.
  EXPECT_FALSE(
      dialog->approvalAskedIn(answer("HIRMG:2:2+9050::Fehler'HIRMS:3:2:4+0030::TAN'" + kHitan)));
  // A HITAN alone is no demand; feedback 0030 or 3955 has to go with it.
  EXPECT_FALSE(dialog->approvalAskedIn(answer("HIRMG:2:2+0010::OK'" + kHitan)));
  // The message is compared as well as the type, hence the try block; ADD_FAILURE catches the case
  // where nothing is thrown. Here noref and nochallenge are placeholders that count as no value.
  try {
    dialog->approvalAskedIn(
        answer("HIRMG:2:2+0010::OK'HIRMS:3:2:4+0030::TAN'"
               "HITAN:5:7:4+4++noref+nochallenge'"));
    ADD_FAILURE();
  } catch (const FinTsProtocolException& e) {
    EXPECT_EQ(e.message(), "The bank asks for an approval, but sends no challenge");
  }

  // App approval (3955) needs HKTAN version 7: 942 runs on 6, 946 on 7.
  const std::string decoupled = "HIRMG:2:2+0010::OK'HIRMS:3:2:4+3955::App+3957::Melden'" + kHitan;
  try {
    dialog->approvalAskedIn(answer(decoupled));
    ADD_FAILURE();
  } catch (const FinTsProtocolException& e) {
    EXPECT_EQ(e.message(), "The bank asks for an app approval, which needs HKTAN version 7");
  }
  auto app = f.protocol.newDialog(f.method("946"));
  const auto appApproval = app->approvalAskedIn(answer(decoupled));
  ASSERT_TRUE(appApproval);
  EXPECT_TRUE(appApproval->challenge.decoupled);
  // Set by 3957 in the same answer; the TAN demand above had no such code and left it false.
  EXPECT_TRUE(appApproval->confirmationAsked);
}

TEST(FintsDialogRunner, PagesKeepTheirBounds) {
  // The page's continuation point is the parameter of feedback 3040, such as P1.
  const auto page = [](const std::string& points) {
    return answer("HIRMG:2:2+3060::Warnungen'HIRMS:3:2:3+" + points + "'");
  };
  QueryPages one;
  EXPECT_FALSE(one.add(answer("HIRMG:2:2+0010::OK'")));
  EXPECT_FALSE(one.continuation());

  QueryPages repeated;
  EXPECT_TRUE(repeated.add(page("3040::Weitere:P1")));
  EXPECT_TRUE(repeated.add(page("3040::Weitere:P2")));
  try {
    // P1 is not the latest point but the one before it, so comparing with the last page alone
    // would miss this loop.
    repeated.add(page("3040::Weitere:P1"));
    ADD_FAILURE();
  } catch (const FinTsProtocolException& e) {
    EXPECT_EQ(e.message(), "The bank does not stop sending pages");
  }

  QueryPages several;
  try {
    several.add(page("3040::Weitere:P1+3040::Weitere:P2"));
    ADD_FAILURE();
  } catch (const FinTsProtocolException& e) {
    EXPECT_EQ(e.message(), "The bank names several positions to continue at");
  }

  QueryPages endless;
  // Points P1 to P999 all differ, so the repetition check stays quiet and the limit on the number
  // of pages is what ends the query.
  for (int i = 1; i < 1000; ++i) ASSERT_TRUE(endless.add(page("3040::W:P" + std::to_string(i))));
  try {
    endless.add(page("3040::W:P1000"));  // the 1,000th page names yet another point
    ADD_FAILURE();
  } catch (const FinTsProtocolException& e) {
    EXPECT_EQ(e.message(), "The bank does not stop sending pages");
  }
  QueryPages last;
  for (int i = 1; i < 1000; ++i) last.add(page("3040::W:P" + std::to_string(i)));
  EXPECT_FALSE(last.add(answer("HIRMG:2:2+0010::OK'")));  // the 1,000th page may end it
}

}  // namespace
}  // namespace korvane::fints

/*
 * Drives a LoginGuard directly, without a dialog or a bank, through lost answers, refusals,
 * remedies and restored state. The helpers build bank errors from feedback codes as exception
 * pointers; judge turns such an error into the refusal that then stands, or returns null.
 * loginSent counts logins whose answer is still unread, and judge settles that count. runCall and
 * tryLookUp wrap coroutines: the first forgets the PIN at its end if a refusal still stands, the
 * second turns a plain bank error into an empty result.
 */
#include "fints/src/session/login_guard.h"

#include <gtest/gtest.h>

#include "fints/tests/support/qt_loop.h"

namespace korvane::fints {
namespace {

const std::string kPin = "Kv8mQ3zT";

TanMethod twoStep(const std::string& code = "942") {
  TanMethod m;
  m.securityFunction = code;
  m.name = "mobile TAN";
  return m;
}

std::exception_ptr bankError(FeedbackList feedback) {
  return std::make_exception_ptr(FinTsBankException(std::move(feedback)));
}

FinTsFeedback fb(std::string code, std::vector<std::string> parameters = {}) {
  return FinTsFeedback{.code = std::move(code), .text = "x", .parameters = std::move(parameters)};
}

// Catching by reference lets derived types count as E too. The pointer must not be null, since
// rethrowing a null exception_ptr is undefined.
template <typename E>
bool throwsKind(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::string messageOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const FinTsException& x) {
    return x.message();
  }
}

TEST(FintsLoginGuard, AnswerReadResetsUnreadAndTwoLostLoginsRefuseTheThird) {
  LoginGuard guard(kPin);
  EXPECT_EQ(guard.loginSent(), 0);
  EXPECT_EQ(guard.judge(nullptr, RequestKind::login, twoStep()), nullptr);
  EXPECT_EQ(guard.unreadLogins(), 0);

  guard.loginSent();
  guard.loginSent();  // both answers lost
  ASSERT_TRUE(guard.hasRefusal());
  // 43 is the length of the expected beginning, so the rest of the message is left open.
  EXPECT_EQ(messageOf(guard.refusal()).substr(0, 43),
            "The last 2 logins got no answer the client ");
  EXPECT_EQ(guard.refusal(), guard.refusal());  // made once
  EXPECT_THROW(guard.pin(), FinTsLoginRefusedException);
  // A refusal read then brings the count to 1: the next lost login refuses again.
  const auto refused = guard.judge(bankError({fb("9340")}), RequestKind::login, twoStep());
  EXPECT_TRUE(throwsKind<FinTsPinException>(refused));
  EXPECT_EQ(guard.unreadLogins(), 1);
}

TEST(FintsLoginGuard, WrongPinIsForgottenAfterTheCallAndRefusedWithoutContact) {
  testing::qtApp();
  LoginGuard guard(kPin);
  guard.loginSent();
  EXPECT_THROW(testing::await(guard.runCall<void>([&]() -> QCoro::Task<void> {
                 const auto r = guard.judge(bankError({fb("9931")}), RequestKind::login, twoStep());
                 std::rethrow_exception(r);
                 // Not reached, but a lambda without co_return would be an ordinary function: it
                 // would throw when called instead of when its task is awaited.
                 co_return;
               })),
               FinTsPinException);
  EXPECT_TRUE(guard.forgotten());
  EXPECT_THROW(guard.pin(), FinTsPinException);  // the same refusal, not "closed"
  // An order error is no refusal; a login refusal stays the first one.
  EXPECT_EQ(guard.judge(bankError({fb("9010")}), RequestKind::order, twoStep()), nullptr);
}

TEST(FintsLoginGuard, RemediableReasonsFollowTheFeedback) {
  struct Case {
    const char* name;
    FeedbackList feedback;
    TanMethod method;
    Judgement flags;
    std::vector<RefusalReason> reasons;
  };
  // Code 3920 lists the permitted methods: with 942 in use, a list of 944 yields
  // tanMethodNotAllowed, while a list holding 942 yields nothing. One-step logins yield that
  // reason with 9075, but not with 9010. The flags say what the client had sent: 9955 counts as a
  // rejected empty medium when the medium was left out and no 3955 stands beside it, and 9391
  // stops meaning a rejected system id once the message is unknown. A wrong PIN (9942) leaves
  // nothing to remedy.
  const std::vector<Case> cases{
      {"other method allowed",
       {fb("9010"), fb("3920", {"944"})},
       twoStep("942"),
       {},
       {RefusalReason::tanMethodNotAllowed}},
      {"own method allowed", {fb("9010"), fb("3920", {"942"})}, twoStep("942"), {}, {}},
      {"one-step and 9075 though listed",
       {fb("9075"), fb("3920", {"999"})},
       TanMethod::oneStep(),
       {},
       {RefusalReason::tanMethodNotAllowed}},
      {"one-step with a real error",
       {fb("9010"), fb("3920", {"942"})},
       TanMethod::oneStep(),
       {},
       {}},
      {"empty medium",
       {fb("9955")},
       twoStep(),
       {.mediumLeftOut = true},
       {RefusalReason::emptyTanMediumRejected}},
      {"empty medium with app approval",
       {fb("9955"), fb("3955")},
       twoStep(),
       {.mediumLeftOut = true},
       {}},
      {"outdated and system id",
       {fb("9050"), fb("9391")},
       twoStep(),
       {.outdatedParameters = true},
       {RefusalReason::bankParametersOutdated, RefusalReason::systemIdRejected}},
      {"abort message", {fb("9391")}, twoStep(), {.messageUnknown = true}, {}},
      {"wrong pin", {fb("9942"), fb("9391")}, twoStep(), {}, {}},
  };
  for (const auto& c : cases) {
    // A login refusal stays the first one, so a guard shared between cases would hold on to the
    // first case's refusal.
    LoginGuard guard(kPin);
    const auto refusal = guard.judge(bankError(c.feedback), RequestKind::login, c.method, c.flags);
    ASSERT_TRUE(refusal) << c.name;
    EXPECT_EQ(guard.remediableReasons(refusal), c.reasons) << c.name;
    // The same feedback in a new exception is another object, and reasons are given for the
    // standing refusal alone.
    EXPECT_TRUE(guard.remediableReasons(bankError(c.feedback)).empty()) << "not the standing one";
  }
}

TEST(FintsLoginGuard, RemediedReasonIsLeftOutUntilTheNextCall) {
  testing::qtApp();
  LoginGuard guard(kPin);
  const FeedbackList feedback{fb("9010"), fb("3920", {"944"})};
  testing::await(guard.runCall<void>([&]() -> QCoro::Task<void> {
    auto r = guard.judge(bankError(feedback), RequestKind::login, twoStep());
    guard.pardon(r, RefusalReason::tanMethodNotAllowed);
    EXPECT_FALSE(guard.hasRefusal());
    // The same error is a refusal again, but its pardoned reason is no longer offered, so one call
    // cannot repeat a remedy without end.
    r = guard.judge(bankError(feedback), RequestKind::login, twoStep());
    EXPECT_TRUE(guard.remediableReasons(r).empty());
    // Lifts the refusal before runCall ends; left standing, it would make the guard forget the
    // PIN.
    guard.pardon(r, RefusalReason::tanMethodNotAllowed);
    co_return;
  }));
  EXPECT_FALSE(guard.forgotten());
  const auto r = guard.judge(bankError(feedback), RequestKind::login, twoStep());
  EXPECT_EQ(guard.remediableReasons(r),
            std::vector<RefusalReason>{RefusalReason::tanMethodNotAllowed});
}

TEST(FintsLoginGuard, LookupRefusedByTheBankYieldsNothingButRefusalsPassOn) {
  LoginGuard guard(kPin);
  const auto none = testing::await(guard.tryLookUp<int>([]() -> QCoro::Task<int> {
    throw FinTsBankException({fb("9010")});
    co_return 1;
  }));
  EXPECT_FALSE(none);
  EXPECT_THROW(testing::await(guard.tryLookUp<int>([]() -> QCoro::Task<int> {
                 throw FinTsTanException({fb("9941")});
                 co_return 1;
               })),
               FinTsTanException);
  EXPECT_EQ(testing::await(guard.tryLookUp<int>([]() -> QCoro::Task<int> { co_return 7; })), 7);
}

TEST(FintsLoginGuard, RestoredStateStandsAndForgetsThePin) {
  LoginGuard lost(kPin);
  // An empty list is not the same as nullopt: a refusal stands, but its reasons are lost. The
  // negative count is read as 0.
  lost.restoreState(FeedbackList{}, -3);
  EXPECT_EQ(messageOf(lost.refusal()), kRefusalReasonLost);
  EXPECT_EQ(lost.unreadLogins(), 0);
  EXPECT_TRUE(lost.forgotten());
  EXPECT_EQ(lost.storedRefusalFeedback(), FeedbackList{});

  LoginGuard changed(kPin);
  changed.restoreState(FeedbackList{fb("3072")}, 0);
  EXPECT_TRUE(throwsKind<FinTsLoginDataChangedException>(changed.refusal()));

  LoginGuard clear(kPin);
  // One unread login is below the limit of two, so the PIN stays available until close.
  clear.restoreState(std::nullopt, 1);
  EXPECT_FALSE(clear.hasRefusal());
  EXPECT_EQ(clear.pin(), kPin);
  clear.close();
  EXPECT_THROW(clear.pin(), StateError);
}

}  // namespace
}  // namespace korvane::fints

/*
 * Pins how the bank's feedback codes are sorted into continuations, warnings, PIN errors, TAN
 * demands and exceptions. The tests build small feedback lists and check either the filtered
 * result or the type of the exception chosen. Exceptions come back as pointers that are not yet
 * thrown, so a test has to rethrow them to see their type. Some codes are clear by themselves,
 * others only together with their text.
 */
#include "fints/src/core/feedback.h"

#include <gtest/gtest.h>

#include "fints/src/core/errors.h"

namespace korvane::fints {
namespace {

FinTsFeedback fb(std::string code, std::string text = "", std::vector<std::string> params = {}) {
  return FinTsFeedback{std::move(code), std::nullopt, std::move(text), std::move(params)};
}

TEST(FintsFeedback, ListQueries) {
  const FeedbackList ok = {fb("0020"), fb("3040", "", {"ABC"})};
  EXPECT_FALSE(hasErrors(ok));
  EXPECT_EQ(continuations(ok), std::vector<std::string>{"ABC"});
  EXPECT_TRUE(moreDataUnsent(ok).empty());

  // Code 3040 without a usable continuation value, whether missing or empty, counts as unsent
  // data; the one with "X" counts as a continuation.
  const FeedbackList unsent = {fb("3040"), fb("3040", "", {""}), fb("3040", "", {"X"})};
  EXPECT_EQ(moreDataUnsent(unsent).size(), 2u);
  EXPECT_EQ(continuations(unsent), std::vector<std::string>{"X"});

  // 913 appears in both entries but only once in the result, which keeps the order of first
  // appearance.
  const FeedbackList methods = {fb("3920", "", {"912", "913"}), fb("3920", "", {"913", "920"})};
  EXPECT_EQ(allowedTanMethods(methods), (std::vector<std::string>{"912", "913", "920"}));

  // Of these, 3040, 3920, 3956 and the 0010 success are held back, as the user can't act on them
  // as warnings.
  const FeedbackList warnings = {fb("3010"), fb("3040"), fb("3920"),
                                 fb("3956"), fb("0010"), fb("3999")};
  const auto w = userWarnings(warnings);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].code, "3010");
  EXPECT_EQ(w[1].code, "3999");
  EXPECT_TRUE(endsDialog({fb("9361")}));
  EXPECT_FALSE(endsDialog({fb("9360")}));
  EXPECT_EQ(fb("3040").debugText(), "FinTsFeedback(3040)");
}

TEST(FintsFeedback, PinErrorsAndTanDemands) {
  // The same code can go either way: 9340 and 9910 count as PIN errors only with a fitting text,
  // and "PIN-Profil" is not one. 9942 and 3938 need no text.
  const std::vector<std::pair<FinTsFeedback, bool>> pin = {
      {fb("9340", "PIN-Profil ungültig"), false},
      {fb("9340", "PIN falsch"), true},
      {fb("9910", "TAN-Reihe gesperrt"), false},
      {fb("9910", "Chipkarte gesperrt"), false},
      {fb("9910", "PIN gesperrt"), true},
      {fb("9942"), true},
      {fb("3938"), true},
      {fb("9999"), false},
  };
  for (const auto& [f, expected] : pin) EXPECT_EQ(isPinError(f), expected) << f.code << f.text;

  // The doubled blank is deliberate: it must not hide the phrase.
  EXPECT_TRUE(demandsTan(fb("9210", "Zwei-Schritt-TAN  inkonsistent")));
  EXPECT_FALSE(demandsTan(fb("9210", "Auftrag abgelehnt")));
  EXPECT_TRUE(demandsTan(fb("9370")));
}

// Also true for classes derived from E. The pointer must not be null, since rethrowing a null one
// is undefined.
template <typename E>
bool isA(const std::exception_ptr& p) {
  try {
    std::rethrow_exception(p);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

TEST(FintsFeedback, ClassifiesBankErrors) {
  EXPECT_EQ(bankExceptionIn({fb("3010"), fb("0010")}), nullptr);
  EXPECT_TRUE(isA<FinTsPinException>(bankExceptionIn({fb("3938")})));
  // The flag decides between a TAN exception and a plain bank exception for the same code 9941.
  EXPECT_TRUE(isA<FinTsTanException>(bankExceptionIn({fb("9941")}, true)));
  EXPECT_FALSE(isA<FinTsTanException>(bankExceptionIn({fb("9941")})));
  EXPECT_TRUE(isA<FinTsBankException>(bankExceptionIn({fb("9941")})));
  // The end of the dialog outranks the TAN error that comes first in the list.
  EXPECT_TRUE(isA<FinTsDialogAbortedException>(bankExceptionIn({fb("9941"), fb("9800")})));

  try {
    std::rethrow_exception(bankExceptionIn(
        {fb("9050", "Teilweise fehlerhaft"), fb("9800", "Dialog abgebrochen", {"X"})}));
  } catch (const FinTsDialogAbortedException& e) {
    EXPECT_EQ(e.message(), "9050: Teilweise fehlerhaft; 9800: Dialog abgebrochen [X]");
    EXPECT_STREQ(
        e.what(),
        "FinTsDialogAbortedException: 9050: Teilweise fehlerhaft; 9800: Dialog abgebrochen [X]");
    EXPECT_EQ(e.kind(), "FinTsDialogAbortedException");
    EXPECT_EQ(e.feedback().size(), 2u);
  }
  // The colon and blank stay even when the bank sent no text.
  EXPECT_EQ(messageFromFeedback({fb("9010")}), "9010: ");
}

TEST(FintsFeedback, LoginRefusals) {
  EXPECT_TRUE(isA<FinTsPinException>(loginRefusalFor({fb("9931", "PIN falsch")})));
  try {
    // 3072 decides although 9050 is the actual error code in the list.
    std::rethrow_exception(loginRefusalFor({fb("3072"), fb("9050")}));
  } catch (const FinTsLoginDataChangedException& e) {
    EXPECT_EQ(e.message(), "The bank has changed the login data");
  }
  try {
    // This handler comes first so that a PIN exception fails the test even if its class derives
    // from the one caught below.
    std::rethrow_exception(loginRefusalFor({fb("9050", "Nein")}));
  } catch (const FinTsPinException&) {
    ADD_FAILURE();
  } catch (const FinTsLoginRefusedException& e) {
    EXPECT_EQ(e.kind(), "FinTsLoginRefusedException");
  }
}

TEST(FintsFeedback, MalformedBankDataBecomesAProtocolError) {
  try {
    parseBankData([]() -> int { throw BankDataFormatException("Bad amount"); });
  } catch (const FinTsProtocolException& e) {
    EXPECT_EQ(e.message(), "Malformed bank data: Bad amount");
  }
  // Errors that don't come from bank data keep their type.
  EXPECT_THROW(parseBankData([]() -> int { throw StateError("x"); }), StateError);
}

}  // namespace
}  // namespace korvane::fints

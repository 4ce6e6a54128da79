/*
 * Checks how a TAN method and a medium are chosen, remembered and put into new dialogs. The
 * fixture loads bank parameters into a real protocol object and shares one TanChoice with the
 * selection, so tests can change the stored choice or the allowed methods between calls. Chooser
 * callbacks stand in for the user and note each list that would really have been a question. The
 * usual order is to choose a method, then look up a medium if that method needs one, then open
 * dialogs. A refused method or a failed lookup changes what later dialogs carry.
 */
#include "fints/src/tan/tan_selection.h"

#include <gtest/gtest.h>

#include "fints/src/core/errors.h"
#include "fints/src/v3/bpd.h"
#include "fints/src/v3/dialog.h"
#include "fints/src/v3/protocol.h"
#include "fints/tests/support/qt_loop.h"
#include "fints/tests/support/segment_texts.h"

namespace korvane::fints {
namespace {

using testing::await;
using testing::methodBlock;

// One HITANS version 6 method: code, process, name, medium need, active media.
std::string method(const std::string& code, const std::string& process = "2",
                   const std::string& medium = "0", const std::string& activeMedia = "") {
  // The numbers are field positions in the method's block. The defaults describe a method that can
  // be run and needs no medium, so a test names only what differs.
  return methodBlock(
      21, {{0, code}, {1, process}, {5, "Verfahren " + code}, {18, medium}, {20, activeMedia}});
}

struct SelectionFixture {
  FinTs3Protocol protocol{FinTsConfig({.url = "https://bank.de/",
                                       .bankCode = "12030000",
                                       .userId = "kunde1",
                                       .productId = "P"}),
                          "Kv8mQ3zT"};
  // Shared with selection: tests write to it directly to play a saved session or new answers from
  // the bank, and read back what the selection stored.
  TanChoice state;
  std::vector<std::vector<std::string>> methodsAsked;
  std::vector<std::vector<std::string>> mediaAsked;
  std::string methodAnswer;  // the code to choose; the first where empty
  // Declared last because it is built from protocol and state, and its choosers write to the lists
  // above.
  TanSelection selection{protocol, state, choosers()};

  // Without methods the protocol keeps no bank parameters at all, which is a case of its own. The
  // parameters are restored after selection was built, so the selection has to read them from the
  // protocol at each call.
  explicit SelectionFixture(const std::vector<std::string>& methods = {}) {
    if (methods.empty()) return;
    std::string text =
        "HIBPA:4:3:4+12+280:12030000+Testbank+1+1+300+0++60'HITANS:7:6:4+1+1+0+J:N:0";
    // All methods go into the same last element of HITANS, joined by colons, so the segment is
    // closed only after the loop.
    for (const auto& m : methods) text += ":" + m;
    text += "'";
    const auto bpd = Bpd3::fromSegments(parseSegments(text));
    protocol.restoreState(Json{{"bpd", encodeSegments(bpd->segments())}}, std::nullopt);
  }

  // As the user prompts do: a list of one is taken without asking.
  TanChoosers choosers() {
    return {[this](std::vector<TanMethod> methods) -> QCoro::Task<TanMethod> {
              if (methods.size() > 1) {
                methodsAsked.emplace_back();
                for (const auto& m : methods) methodsAsked.back().push_back(m.securityFunction);
              }
              // An answer that is not on offer falls back to the first method, so the list must
              // not be empty.
              for (const auto& m : methods)
                if (m.securityFunction == methodAnswer) co_return m;
              co_return methods.front();
            },
            [this](std::vector<TanMedium> media) -> QCoro::Task<TanMedium> {
              if (media.size() > 1) {
                mediaAsked.emplace_back();
                // Reads the name without a check, so a nameless medium must have been filtered out
                // before the list gets here.
                for (const auto& m : media) mediaAsked.back().push_back(*m.name);
              }
              co_return media.front();
            }};
  }
};

TanMedium medium(std::string name, TanMediumStatus status = TanMediumStatus::active,
                 std::optional<std::string> securityFunction = std::nullopt) {
  return {.mediumClass = "M",
          .status = status,
          .name = std::move(name),
          .securityFunction = std::move(securityFunction)};
}

// Catches only setup errors, so another kind of exception still fails the test. "none" means that
// the action went through.
std::string setupError(const std::function<void()>& action) {
  try {
    action();
  } catch (const FinTsTanSetupException& e) {
    return e.message();
  }
  return "none";
}

TEST(TanSelection, WithoutBankParametersOnlyTheOneStepMethod) {
  SelectionFixture f;
  EXPECT_EQ(f.selection.available(), std::vector{TanMethod::oneStep()});
  // The one-step method already applies before a choice is stored, and ensureMethodChosen then
  // records it as 999 without a question.
  EXPECT_TRUE(f.selection.method().isOneStep());
  await(f.selection.ensureMethodChosen());
  EXPECT_TRUE(f.methodsAsked.empty());
  EXPECT_EQ(f.state.tanMethod, "999");
  EXPECT_FALSE(f.selection.twoStepMethodChosen());
  EXPECT_TRUE(f.selection.newDialog()->tanMethod().isOneStep());
}

TEST(TanSelection, AsksOnceAndKeepsTheChoice) {
  SelectionFixture f({method("942"), method("946"), method("910"), method("920", "1")});
  f.methodAnswer = "946";
  f.state.tanMedium = "alt";
  await(f.selection.ensureMethodChosen());
  ASSERT_EQ(f.methodsAsked.size(), 1u);
  // 920 uses process variant 1, which the client cannot run, so it is not offered.
  EXPECT_EQ(f.methodsAsked[0], (std::vector<std::string>{"942", "946", "910"}));
  EXPECT_EQ(f.state.tanMethod, "946");
  EXPECT_FALSE(f.state.tanMedium);  // a new method starts without a medium
  EXPECT_TRUE(f.selection.twoStepMethodChosen());
  EXPECT_EQ(f.selection.method().name, "Verfahren 946");

  // The next session from the saved choice asks nothing.
  await(f.selection.ensureMethodChosen());
  // A fresh selection over the same state stands for a new session: what keeps it from asking is
  // the stored choice, not something held in the object.
  TanSelection later(f.protocol, f.state, f.choosers());
  await(later.ensureMethodChosen());
  EXPECT_EQ(f.methodsAsked.size(), 1u);

  // The bank stops offering it: asked again among what it allows now.
  f.state.allowedMethods = {"942", "910"};
  f.state.tanMedium = "alt";
  // The stored 946 no longer counts as chosen once the allowed list lacks it, even though the
  // state still names it.
  EXPECT_FALSE(f.selection.twoStepMethodChosen());
  f.methodAnswer = "910";
  await(f.selection.ensureMethodChosen());
  EXPECT_EQ(f.methodsAsked.back(), (std::vector<std::string>{"942", "910"}));
  EXPECT_EQ(f.state.tanMethod, "910");
  EXPECT_FALSE(f.state.tanMedium);
}

TEST(TanSelection, FollowsTheMethodsTheBankAllows) {
  SelectionFixture f({method("942"), method("946"), method("920", "1")});
  f.state.allowedMethods = {"946"};
  await(f.selection.ensureMethodChosen());
  // Only 946 is left after the bank's list is applied, and a single method is taken without a
  // question.
  EXPECT_TRUE(f.methodsAsked.empty());
  EXPECT_EQ(f.state.tanMethod, "946");

  f.state.allowedMethods = {"999"};
  EXPECT_EQ(f.selection.available(), std::vector{TanMethod::oneStep()});
  EXPECT_FALSE(f.selection.twoStepMethodChosen());
  // The stored method stays as the bank describes it; the next setup replaces it.
  EXPECT_EQ(f.selection.method().securityFunction, "946");

  const std::string unrunnable =
      "The bank offers only TAN methods this client cannot run: process variant 1, or methods "
      "that need an SMS charge account";
  f.state.allowedMethods = {"920"};
  EXPECT_EQ(setupError([&] { f.selection.available(); }), unrunnable);
  // This query answers false where available() throws, so it can be called even when the bank
  // offers nothing usable.
  EXPECT_FALSE(f.selection.twoStepMethodChosen());
  SelectionFixture onlyUnrunnable({method("920", "1")});
  EXPECT_EQ(setupError([&] { onlyUnrunnable.selection.available(); }), unrunnable);
}

TEST(TanSelection, LooksUpAMediumOnlyWhereTheMethodNeedsOne) {
  // Both methods require a medium, but 942 allows two active ones and 946 just one. Only with
  // several must the login say which is meant.
  SelectionFixture f({method("942", "2", "2", "2"), method("946", "2", "2", "1")});
  f.state.useTanMethod("942");
  EXPECT_TRUE(f.selection.mediumToLookUp());
  auto lookup = f.selection.lookupDialog();
  // The lookup has to run before a medium is known, so its dialog goes without one and says so in
  // mediumLeftOut.
  EXPECT_TRUE(lookup.mediumLeftOut);
  EXPECT_FALSE(lookup.dialog->tanMedium());
  // One active medium of this method (another method's, an inactive one and
  // a nameless one left aside): taken without asking.
  await(f.selection.chooseMedium(std::vector{
      medium("Handy", TanMediumStatus::active, "942"),
      medium("Karte", TanMediumStatus::active, "946"),
      medium("Alt", TanMediumStatus::available, "942"),
      TanMedium{
          .mediumClass = "M", .status = TanMediumStatus::active, .securityFunction = "942"}}));
  EXPECT_TRUE(f.mediaAsked.empty());
  EXPECT_EQ(f.state.tanMedium, "Handy");
  EXPECT_FALSE(f.selection.mediumToLookUp());
  EXPECT_EQ(f.selection.newDialog()->tanMedium(), "Handy");

  // Media that name no method (HITAB version 4): every active one is offered.
  f.state.tanMedium.reset();
  await(f.selection.chooseMedium(
      std::vector{medium("A"), medium("B", TanMediumStatus::activeFollowUpCard)}));
  // A follow-up card that is already active counts as active, so both media are offered and the
  // user is asked.
  EXPECT_EQ(f.mediaAsked, (std::vector<std::vector<std::string>>{{"A", "B"}}));

  // One active medium at most: no lookup, the login names none.
  f.state.useTanMethod("946");
  EXPECT_FALSE(f.selection.mediumToLookUp());
  EXPECT_FALSE(f.selection.lookupDialog().mediumLeftOut);
  EXPECT_FALSE(f.selection.newDialog()->tanMedium());
}

TEST(TanSelection, ALookupWithoutMediumIsNotRepeated) {
  SelectionFixture f({method("942", "2", "2", "3")});
  f.state.useTanMethod("942");
  await(f.selection.chooseMedium(std::vector{medium("Alt", TanMediumStatus::available)}));
  EXPECT_FALSE(f.state.tanMedium);
  // The missing medium alone would call for another lookup. The selection remembers that one has
  // taken place, which keeps a caller from looping.
  EXPECT_FALSE(f.selection.mediumToLookUp());
  // Ordinary dialogs refuse to start without the medium, and the message names the possible causes
  // and ways out.
  EXPECT_EQ(setupError([&] { f.selection.newDialog(); }),
            "The TAN method Verfahren 942 needs a TAN medium, and the client could not learn one: "
            "the bank lists no active medium for it, or does not offer or permit the list of TAN "
            "media, or rejected it. Pass a medium through the TAN medium selector, or choose "
            "another method");

  SelectionFixture noList({method("942", "2", "2", "3")});
  noList.state.useTanMethod("942");
  // No value means that no media list could be had, and this ends the lookup just as a list
  // without active media does.
  await(noList.selection.chooseMedium(std::nullopt));
  EXPECT_FALSE(noList.selection.mediumToLookUp());

  // The placeholder name for lookups, switched on once.
  EXPECT_TRUE(f.selection.namePlaceholderInLookups());
  EXPECT_FALSE(f.selection.namePlaceholderInLookups());
  const auto lookup = f.selection.lookupDialog();
  EXPECT_TRUE(lookup.placeholder);
  EXPECT_FALSE(lookup.mediumLeftOut);
  EXPECT_EQ(lookup.dialog->tanMedium(), "noref");
}

TEST(TanSelection, ReplacesARefusedMethod) {
  SelectionFixture none;
  // With the one-step method refused and nothing else on offer, there is no replacement, and the
  // result is false.
  EXPECT_FALSE(await(none.selection.replace(TanMethod::oneStep())));

  SelectionFixture f({method("942"), method("946"), method("910", "2", "2", "2")});
  // No method is stored yet, so the one-step method is the current one and its refusal leads to a
  // question. The empty methodAnswer picks the first, 942.
  EXPECT_TRUE(await(f.selection.replace(TanMethod::oneStep())));
  EXPECT_EQ(f.methodsAsked.size(), 1u);
  EXPECT_EQ(f.state.tanMethod, "942");
  // The stored method is not the refused one: nothing changes.
  EXPECT_TRUE(await(f.selection.replace(f.protocol.bpd().tanMethods()[1])));
  EXPECT_EQ(f.methodsAsked.size(), 1u);
  f.methodAnswer = "910";
  EXPECT_TRUE(await(f.selection.replace(f.selection.method())));
  // The refused 942 is left out of the new question.
  EXPECT_EQ(f.methodsAsked.back(), (std::vector<std::string>{"946", "910"}));
  EXPECT_EQ(f.state.tanMethod, "910");

  // 910 lacks a medium; the one-step method was refused, so the
  // synchronisation goes with the first method that needs none.
  const auto sync = f.selection.synchronizationDialog();
  EXPECT_EQ(sync->tanMethod().securityFunction, "942");
  EXPECT_FALSE(sync->tanMedium());
}

TEST(TanSelection, SynchronizationDialog) {
  SelectionFixture f({method("942", "2", "2", "2")});
  f.state.useTanMethod("942");
  // The synchronization prefers the one-step method even though 942 is stored, as it needs no
  // medium.
  EXPECT_TRUE(f.selection.synchronizationDialog()->tanMethod().isOneStep());
  (void)await(f.selection.replace(TanMethod::oneStep()));
  // The refusal just reported leaves the stored 942 alone but rules out the one-step method from
  // now on. No other method is on offer, so without a medium no dialog can be built.
  EXPECT_EQ(setupError([&] { f.selection.synchronizationDialog(); }),
            "The bank refuses the one-step method, and the TAN method Verfahren 942 needs a TAN "
            "medium, which the client can look up only after the synchronization. Pass the medium "
            "through the TAN medium selector, or choose another method");
  f.state.tanMedium = "Handy";
  // Once a medium is stored, the chosen method can carry the synchronization itself.
  const auto sync = f.selection.synchronizationDialog();
  EXPECT_EQ(sync->tanMethod().securityFunction, "942");
  EXPECT_EQ(sync->tanMedium(), "Handy");
}

}  // namespace
}  // namespace korvane::fints

#include "core/src/base/shared_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace korvane {
namespace {

TEST(SharedText, EqualTextsAreHeldOnceUntilTheLastHolderGoes) {
  const std::size_t before = SharedText::heldCount();
  {
    std::vector<SharedText> units(1000, SharedText("shared-text-test MTK"));
    SharedText again(std::string("shared-text-test MTK"));
    SharedText other = "shared-text-test HUR";
    EXPECT_EQ(SharedText::heldCount(), before + 2);
    EXPECT_EQ(&again.str(), &units[999].str());
    again = other;  // the field changes, the text others hold does not
    EXPECT_EQ(units[0], "shared-text-test MTK");
    EXPECT_EQ(again, "shared-text-test HUR");
    units.clear();
    EXPECT_EQ(SharedText::heldCount(), before + 1);
  }
  EXPECT_EQ(SharedText::heldCount(), before);
  EXPECT_TRUE(SharedText().empty());
  EXPECT_TRUE(SharedText("").empty());
  EXPECT_EQ(SharedText().str(), "");
}

TEST(SharedText, ReadsAsAString) {
  SharedText t = "Stunde";
  const std::string& s = t;
  EXPECT_EQ(s, "Stunde");
  EXPECT_EQ(t, std::string("Stunde"));
  EXPECT_NE(t, "Stück");
  EXPECT_EQ("1 " + t + " à", "1 Stunde à");
  EXPECT_EQ(std::string("je ") + t, "je Stunde");
  EXPECT_LT(SharedText("Abend"), t);
  t += ", Meister";
  EXPECT_EQ(t.str(), "Stunde, Meister");
  EXPECT_EQ(t.size(), 15u);
}

// Threads taking and dropping the same few texts at once, so that one
// takes a text while another drops its last holder: nothing is lost or
// freed twice (run under the sanitizers), and nothing stays held after.
TEST(SharedText, TakenAndDroppedOnManyThreads) {
  const std::size_t before = SharedText::heldCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      SharedText kept;
      for (int i = 0; i < 20000; ++i) {
        SharedText a("shared-text-race " + std::to_string(i % 3));
        SharedText b = a;
        if ((i + t) % 5 == 0) kept = b;
        EXPECT_EQ(b, "shared-text-race " + std::to_string(i % 3));
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(SharedText::heldCount(), before);
}

TEST(ShortText, KeepsEveryTextWholeInlineOrOnTheHeap) {
  // Up to 21 bytes inside, longer ones on the heap; the border and both ways
  // of copying, moving and assigning between the two.
  const std::vector<std::string> texts{"", "0hpmzrsiceyt73wqceb", std::string(21, 'a'),
                                       std::string(22, 'b'), "Zeile-ü-" + std::string(60, 'x')};
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      ShortText t = a;
      EXPECT_EQ(t.view(), a);
      EXPECT_EQ(std::string(t.c_str()), a);
      EXPECT_EQ(t.size(), a.size());
      EXPECT_EQ(t.empty(), a.empty());
      ShortText copy = t;
      ShortText moved = std::move(t);
      EXPECT_EQ(copy, moved);
      EXPECT_EQ(std::string(moved), a);
      EXPECT_TRUE(t.empty());  // NOLINT: a moved-from text is empty
      copy = b;
      EXPECT_EQ(copy, b);
      moved = ShortText(b);
      EXPECT_EQ(moved.view(), b);
      moved = copy;
      EXPECT_EQ(moved, copy);
      EXPECT_EQ(ShortText(a) < ShortText(b), a < b);
      EXPECT_EQ(ShortText(a) == b, a == b);
    }
  }
  EXPECT_EQ("line:" + ShortText("l1"), "line:l1");
  EXPECT_EQ(ShortText("l1") + "-x", "l1-x");
}

}  // namespace
}  // namespace korvane

#include <gtest/gtest.h>

#include "mervask/src/api/value.h"

namespace korvane::mervask {
namespace {

TEST(MervaskValue, Utf16Order) { EXPECT_LT(compareUtf16("a", "b"), 0); }

}  // namespace
}  // namespace korvane::mervask

#include <gtest/gtest.h>

#include "data/src/store.h"

TEST(Store, ModuleBuilds) { SUCCEED(); }

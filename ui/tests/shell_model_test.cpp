/*
 * Checks the window's navigation rules on the model alone, without opening a window. The role
 * decides which destinations are visible, the dock items are taken from these, and the width
 * decides how many of them get a button. An index outside the role's list falls back to 0, both in
 * the free function and in the model after a change of role.
 */
#include <gtest/gtest.h>

#include "ui/shell.h"

namespace korvane::ui {
namespace {

TEST(ShellModel, DestinationsFollowTheRole) {
  EXPECT_EQ(visibleDestinations(Role::owner).size(), 15u);
  EXPECT_EQ(visibleDestinations(Role::taxAdvisor).size(), 15u);
  EXPECT_EQ(visibleDestinations(Role::staff), (std::vector<int>{0, 1, 2, 3, 4, 5, 10, 11, 12}));
  EXPECT_EQ(effectiveIndex(7, visibleDestinations(Role::staff)), 0);
  EXPECT_EQ(effectiveIndex(12, visibleDestinations(Role::staff)), 12);
}

TEST(ShellModel, DockSlotsAndOverflow) {
  std::vector<int> items = dockItems(visibleDestinations(Role::owner));
  ASSERT_EQ(items.size(), 14u);
  // 400 / 56 gives 7 whole slots for 14 items. As not all fit, one slot is no item button: 6
  // buttons remain and 8 items overflow.
  DockLayout l = dockLayout(items, 400);  // 7 slots
  EXPECT_EQ(l.buttons.size(), 6u);
  EXPECT_EQ(l.overflow.size(), 8u);
  DockLayout exact = dockLayout(items, 14 * 56);
  EXPECT_EQ(exact.buttons.size(), 14u);
  EXPECT_TRUE(exact.overflow.empty());
  EXPECT_TRUE(dockLayout(items, 0).buttons.empty());
}

TEST(ShellModel, FloatingDockAndBands) {
  EXPECT_EQ(floatDockItems(visibleDestinations(Role::owner)), (std::vector<int>{0, 3, 7}));
  EXPECT_EQ(floatDockItems(visibleDestinations(Role::staff)), (std::vector<int>{0, 3, 5}));
  EXPECT_EQ(accessBand(Role::owner, std::nullopt), "");
  EXPECT_EQ(accessBand(Role::taxAdvisor, std::nullopt),
            "Nur-Lese-Zugang (Steuerberater (nur lesen))");
  EXPECT_EQ(accessBand(Role::taxAdvisor, std::string("Zeitüberschreitung")),
            "Nur-Lese-Zugang (Steuerberater (nur lesen)) · Abgleich fehlgeschlagen: "
            "Zeitüberschreitung");
  EXPECT_EQ(accessBand(Role::owner, std::string("x")), "Abgleich fehlgeschlagen: x");
}

TEST(ShellModel, FallsBackWhenTheRoleHidesTheCurrentPage) {
  ShellModel m;
  m.navigate(7);
  EXPECT_EQ(m.title().toStdString(), "Bank");
  m.setRole(Role::staff);
  EXPECT_EQ(m.index(), 0);
  EXPECT_EQ(m.title().toStdString(), "Übersicht");
  EXPECT_TRUE(m.wide(900));
  EXPECT_FALSE(m.wide(899));
}

}  // namespace
}  // namespace korvane::ui

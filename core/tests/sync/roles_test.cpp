#include "core/src/sync/roles.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(Roles, ByNameFallsBackToStaff) {
  EXPECT_EQ(roleByName("taxAdvisor"), Role::taxAdvisor);
  EXPECT_EQ(roleByName("owner"), Role::owner);
  for (std::string_view other : {"", "Owner", "admin", "Role.owner"})
    EXPECT_EQ(roleByName(other), Role::staff) << other;
  EXPECT_EQ(roleByName(std::nullopt), Role::staff);
}

TEST(Roles, PermissionSets) {
  EXPECT_EQ(permissions(Role::owner).size(), 13u);
  auto acc = permissions(Role::accounting);
  EXPECT_EQ(acc.size(), 12u);
  EXPECT_FALSE(can(Role::accounting, Permission::usersManage));
  EXPECT_TRUE(can(Role::accounting, Permission::settingsWrite));
  EXPECT_EQ(permissions(Role::staff),
            (std::vector<Permission>{Permission::documentsRead, Permission::documentsWrite,
                                     Permission::contactsWrite, Permission::articlesWrite,
                                     Permission::projectsWrite}));
  for (Permission p :
       {Permission::documentsFinalize, Permission::financeRead, Permission::settingsWrite})
    EXPECT_FALSE(can(Role::staff, p)) << name(p);
  EXPECT_EQ(permissions(Role::taxAdvisor),
            (std::vector<Permission>{Permission::documentsRead, Permission::financeRead,
                                     Permission::reportsExport, Permission::personnelRead}));
}

TEST(Roles, OnlyTheTaxAdvisorIsReadOnly) {
  EXPECT_FALSE(readOnly(Role::owner));
  EXPECT_FALSE(readOnly(Role::accounting));
  EXPECT_FALSE(readOnly(Role::staff));
  EXPECT_TRUE(readOnly(Role::taxAdvisor));
  EXPECT_TRUE(isWriting(Permission::documentsFinalize));
  EXPECT_FALSE(isWriting(Permission::usersManage));
  EXPECT_FALSE(isWriting(Permission::reportsExport));
}

TEST(Roles, LabelsAndTextForms) {
  EXPECT_EQ(label(Role::taxAdvisor), "Steuerberater (nur lesen)");
  EXPECT_EQ(label(Permission::projectsWrite), "LV-Projekte und Aufmaß bearbeiten");
  EXPECT_EQ(debugText(Role::owner), "Role.owner");
  EXPECT_EQ(debugText(Permission::usersManage), "Permission.usersManage");
}

}  // namespace
}  // namespace korvane

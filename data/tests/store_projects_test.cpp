#include <gtest/gtest.h>

#include "data/src/store.h"
#include "data/tests/store_fixture.h"

namespace korvane {
namespace {

using testing::day;

class StoreProjectsTest : public testing::StoreFixture {
 protected:
  static Project project(const std::string& name) {
    Project p;
    p.name = name;
    p.positions.push_back({.oz = "01.0010", .shortText = "Mauerwerk", .unit = "m²"});
    return p;
  }
};

TEST_F(StoreProjectsTest, SaveProjectWritesTheRecordWithItsAuditEntry) {
  Project p = project("Neubau Halle");
  Project& kept = store_->saveProject(p, "angelegt");
  EXPECT_EQ(store_->project(p.id), &kept);
  EXPECT_EQ(store_->projects.size(), 1u);

  kept.name = "Neubau Halle 2";
  store_->saveProject(kept, "geändert");
  EXPECT_EQ(store_->projects.size(), 1u);

  auto audit = store_->auditFor(p.id);
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0].entity, "project");
  EXPECT_EQ(audit[0].action, "angelegt");
  EXPECT_EQ(audit[0].detail, "Neubau Halle");
  EXPECT_EQ(audit[1].action, "geändert");
  EXPECT_EQ(audit[1].detail, "Neubau Halle 2");
  EXPECT_EQ(reopen().project(p.id)->name, "Neubau Halle 2");
}

TEST_F(StoreProjectsTest, RefusedSaveLeavesTheStoredProjectAndResetsTheCachedOne) {
  Project p = project("Altbau");
  putRaw("projects", p.id, p.toJson());
  signInAs(Role::taxAdvisor);
  Project& cached = *store_->project(p.id);
  cached.name = "Geändert";
  try {
    store_->saveProject(cached, "geändert");
    FAIL();
  } catch (const StateError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Keine Berechtigung: LV-Projekte und Aufmaß bearbeiten (Rolle Steuerberater (nur "
              "lesen)).");
  }
  EXPECT_EQ(store_->project(p.id)->name, "Altbau");
  Project fresh = project("Neu");
  EXPECT_THROW(store_->saveProject(fresh, "angelegt"), StateError);
  EXPECT_FALSE(store_->project(fresh.id));
  EXPECT_FALSE(stored("projects", fresh.id));
  EXPECT_TRUE(store_->auditFor(p.id).empty());
}

}  // namespace
}  // namespace korvane

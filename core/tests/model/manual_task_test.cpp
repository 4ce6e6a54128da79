#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/model/recurring_expense.h"
#include "core/tests/support/json_keys.h"

namespace korvane {
namespace {

using testing::keysOf;

TEST(ManualTask, JsonRoundTrip) {
  ManualTask full{.id = "t1",
                  .title = "Aufmaß nachreichen",
                  .note = "mit Fotos",
                  .due = LocalDateTime(Date{2025, 3, 1}),
                  .done = true,
                  .doneAt = LocalDateTime(Date{2025, 2, 27}, 16, 5),
                  .docId = "d1",
                  .contactId = "c1",
                  .createdAt = LocalDateTime(Date{2025, 2, 1}, 8)};
  Json j = full.toJson();
  EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "title", "note", "due", "done", "doneAt",
                                                 "docId", "contactId", "createdAt"}));
  EXPECT_EQ(ManualTask::fromJson(Json::parse(j.dump())), full);

  ManualTask plain;
  Json k = plain.toJson();
  EXPECT_EQ(k.size(), 9u);
  EXPECT_TRUE(k["due"].is_null() && k["doneAt"].is_null() && k["docId"].is_null());
  EXPECT_EQ(ManualTask::fromJson(k), plain);

  LocalDateTime before = LocalDateTime::now();
  ManualTask read = ManualTask::fromJson(Json::parse(R"({"id": "t2"})"));
  EXPECT_EQ(read.title, "");
  EXPECT_FALSE(read.done);
  EXPECT_GE(read.createdAt, before);

  EXPECT_THROW(ManualTask::fromJson(Json::parse(R"({"title": "x"})")), TypeError);
  EXPECT_THROW(ManualTask::fromJson(Json::parse(R"({"id": "t", "done": 1})")), TypeError);
  EXPECT_THROW(ManualTask::fromJson(Json::parse(R"({"id": "t", "due": "morgen"})")), FormatError);
}

}  // namespace
}  // namespace korvane

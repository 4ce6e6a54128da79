#include "core/src/ledger/audit_entry.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

TEST(AuditEntry, FullRoundTripInKeyOrder) {
  AuditEntry e{.entity = "contact",
               .entityId = "c1",
               .action = "geändert",
               .detail = "Name",
               .user = "anna@firma.de",
               .at = LocalDateTime::parse("2025-03-01T10:15:30.250")};
  Json j = e.toJson();
  EXPECT_EQ(j.dump(), R"({"entity":"contact","entityId":"c1","action":"geändert","detail":"Name",)"
                      R"("user":"anna@firma.de","at":"2025-03-01T10:15:30.250"})");
  EXPECT_EQ(AuditEntry::fromJson(j), e);
}

TEST(AuditEntry, EmptyUserIsLeftOutAndReadsBackEmpty) {
  AuditEntry e;
  e.entity = "document";
  e.entityId = "d1";
  e.action = "angelegt";
  Json j = e.toJson();
  EXPECT_FALSE(j.contains("user"));
  EXPECT_EQ(j["detail"], "");
  AuditEntry back = AuditEntry::fromJson(j);
  EXPECT_EQ(back, e);
  EXPECT_EQ(back.user, "");
}

TEST(AuditEntry, MissingAtIsTheTimeOfReading) {
  LocalDateTime before = LocalDateTime::now();
  AuditEntry e = AuditEntry::fromJson(Json{{"entity", "x"}, {"entityId", "1"}, {"action", "a"}});
  EXPECT_GE(e.at, before);
  EXPECT_LE(e.at, LocalDateTime::now());
}

TEST(AuditEntry, RequiredTextsAreChecked) {
  EXPECT_THROW(AuditEntry::fromJson(Json{{"entity", "x"}, {"entityId", "1"}}), TypeError);
  EXPECT_THROW(AuditEntry::fromJson(Json{{"entity", 3}, {"entityId", "1"}, {"action", "a"}}),
               TypeError);
  EXPECT_THROW(AuditEntry::fromJson(
                   Json{{"entity", "x"}, {"entityId", "1"}, {"action", "a"}, {"at", "gestern"}}),
               FormatError);
}

}  // namespace
}  // namespace korvane

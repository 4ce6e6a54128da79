/*
 * Checks how Attachment derives a media type from a file name, and how it reads and writes JSON,
 * including defaults and key order.
 */
#include "data/src/attachment.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(Attachment, MediaTypeFollowsTheLastExtensionInAnyCase) {
  struct Case {
    const char* name;
    const char* mime;
  };
  // Only the part after the last dot counts, so "archiv.tar.eml" is a mail. "datei." has an empty
  // extension and falls back to the generic type, as the unknown "Notiz" does.
  for (const Case& k : {
           Case{"Rechnung.PDF", "application/pdf"},
           Case{"foto.Jpeg", "image/jpeg"},
           Case{"lv.x83", "application/xml"},
           Case{"archiv.tar.eml", "message/rfc822"},
           Case{"tabelle.xlsx",
                "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
           Case{"pdf", "application/pdf"},  // no dot: the whole name is the extension
           Case{"Notiz", "application/octet-stream"},
           Case{"datei.", "application/octet-stream"},
       })
    EXPECT_EQ(Attachment::mimeOf(k.name), k.mime) << k.name;
}

TEST(Attachment, ReadsMissingKeysWithTheirDefaults) {
  Attachment a = Attachment::fromJson(Json{{"id", "a1"}, {"owner", "doc"}, {"ownerId", "d1"}});
  EXPECT_EQ(a.name, "Datei");
  EXPECT_EQ(a.mime, "application/octet-stream");
  EXPECT_EQ(a.size, 0);
  EXPECT_EQ(a.note, "");
  Attachment back = Attachment::fromJson(a.toJson());
  EXPECT_EQ(back, a);
  std::vector<std::string> keys;
  // The order is compared too: sorted by name, "addedAt" would come first.
  const Json map = a.toJson();
  for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "owner", "ownerId", "name", "mime", "size",
                                            "addedAt", "note"}));
}

}  // namespace
}  // namespace korvane

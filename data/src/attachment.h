#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/src/base/dates.h"
#include "core/src/base/json.h"
#include "core/src/base/model.h"

namespace korvane {

// A file attached to a sales document ("doc"), a project or a measurement
// sheet ("sheet"). The bytes lie beside the record in the store "files".
struct Attachment {
  std::string id = newId();
  std::string owner{};
  std::string ownerId{};
  std::string name = "Datei";
  std::string mime = "application/octet-stream";
  std::int64_t size = 0;
  LocalDateTime addedAt = LocalDateTime::now();
  std::string note{};

  static Attachment fromJson(const Json& map);
  Json toJson() const;

  // The media type guessed from the text after the last "." of the name.
  static std::string mimeOf(std::string_view name);

  friend bool operator==(const Attachment&, const Attachment&) = default;
};

}  // namespace korvane

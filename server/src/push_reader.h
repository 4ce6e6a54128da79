#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/json.h"
#include "core/src/sync/record_parts.h"

namespace korvane::server {

// The most one record's text may take; the devices hold to the same.
inline constexpr std::size_t kMaxRecordBytes = kMaxWholeBytes;

struct PushLimits {
  std::size_t changes = 20000;
  std::size_t recordBytes = kMaxRecordBytes;
};

// A push refused while it is read, with its status and German reason.
class PushRefused : public std::runtime_error {
 public:
  PushRefused(int status, const std::string& message)
      : std::runtime_error(message), status(status) {}
  int status;
};

// The text of each change's data as sent, at the change's place: a piece of
// the push's body, none for a change without a data object.
using PushTexts = std::vector<std::optional<std::string_view>>;

// Reads a push's body as Json::parse does, except each change's data object
// (body "changes", each entry's "data"): that is checked as JSON but kept as
// the text sent, in `texts` (pieces of `body`, valid as long as it is), and
// the tree holds in its place an object with only its top "_e2e" mark,
// where it has one. A first upload sends megabytes a push; building and
// printing them again was most of its cost, copying them most of its
// memory.
// No tree of the whole body is built: of the maps it keeps only the keys the
// server reads, and a list or map where none belongs stands empty in the
// tree. Throws as Json::parse on broken JSON, and PushRefused at the first
// level beyond 64, change beyond the limit or record larger than allowed,
// before reading on.
Json readPushBody(const std::string& body, PushTexts& texts, const PushLimits& limits = {});

}  // namespace korvane::server

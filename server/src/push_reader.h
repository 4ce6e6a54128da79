#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/src/base/json.h"

namespace korvane::server {

// Reads a push's body as Json::parse does, except each change's data object
// (body "changes", each entry's "data"): that is checked as JSON but kept as
// the text sent, in `texts` at the change's place, and the tree holds in its
// place an object with only its top "_e2e" mark, where it has one. A first
// upload sends megabytes a push; building and printing them again was most
// of its cost. Throws as Json::parse on broken JSON.
Json readPushBody(const std::string& body, std::vector<std::optional<std::string>>& texts);

}  // namespace korvane::server

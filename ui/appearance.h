#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/theme.h"

namespace korvane::ui {

// "#0E7C7B": red, green and blue as six upper-case hex digits.
std::string hexOf(Argb colour);
// Six hex digits, blanks around and the first "#" ignored; opaque. None otherwise.
std::optional<Argb> parseHex(std::string_view text);

}  // namespace korvane::ui

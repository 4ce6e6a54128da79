#pragma once

// UTF-8 text of the model as a QString, for every screen.

#include <QString>
#include <string_view>

namespace korvane::ui {

inline QString qstr(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace korvane::ui

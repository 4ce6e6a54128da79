#pragma once

// The bank directory file "fints_banken.json" in the application's data
// folder, replaced whole so that a reader never sees half a file.

#include <optional>
#include <string>

namespace korvane {

std::string _directoryFile();
std::optional<std::string> readDirectory();
void writeDirectory(const std::optional<std::string>& text);

}  // namespace korvane

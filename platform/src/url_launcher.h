#pragma once

// Links and files opened with the program the user chose for them.

#include <string>

namespace korvane {

// Opens a local file in its default program (the system's own launcher,
// never through a shell). False when the system refused it.
bool openLocalFile(const std::string& path);

}  // namespace korvane

#pragma once

#include <string>
#include <string_view>

namespace korvane {

// German short label of a UN/ECE Rec. 20 unit code; any other text unchanged.
std::string unitLabel(std::string_view code);

}  // namespace korvane

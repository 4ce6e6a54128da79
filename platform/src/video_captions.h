#pragma once

// Captions as the video player shows them: cues with their time span.

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

struct CaptionCue {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  std::string text;  // lines joined with "\n"
};

// The text of the first cue that covers `positionMs` (start inclusive, end
// exclusive), empty when none does.
inline const std::string& captionAt(const std::vector<CaptionCue>& cues, std::int64_t positionMs) {
  static const std::string none;
  for (const CaptionCue& c : cues)
    if (c.startMs <= positionMs && positionMs < c.endMs) return c.text;
  return none;
}

}  // namespace korvane

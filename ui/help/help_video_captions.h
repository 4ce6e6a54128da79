#pragma once

// The WebVTT captions of the help videos: cues with start, end and text.

#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/src/video_captions.h"

namespace korvane::ui {

// Text that is no WebVTT file.
class CaptionsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a WebVTT file: the "WEBVTT" line (after an optional byte order
// mark), then cues of an optional identifier, a timing line
// "[hh:]mm:ss.ttt --> [hh:]mm:ss.ttt" (settings after it ignored) and text
// lines. Notes, styles and regions are skipped, and so are cues whose timing
// cannot be read or that end before they start. Tags are dropped and the
// entities &amp; &lt; &gt; &nbsp; read. Fails with CaptionsError when the
// text is no WebVTT file.
std::vector<CaptionCue> parseWebVtt(std::string_view text);

}  // namespace korvane::ui

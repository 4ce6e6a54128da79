// The captions reader of the help videos on any text: it fails only with a
// CaptionsError, and every cue it reads starts before it ends and carries no
// carriage return; the cue shown at a cue's start covers that moment.

#include <string>

#include "fuzz/fuzz_support.h"
#include "ui/help/help_video_captions.h"

using namespace korvane;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<CaptionCue> cues;
  try {
    cues = ui::parseWebVtt(fuzz::textOf(data, size));
  } catch (const ui::CaptionsError&) {
    return 0;
  }
  for (const CaptionCue& c : cues) {
    check(c.startMs >= 0 && c.startMs < c.endMs, "Untertitel endet vor seinem Beginn");
    check(c.text.find('\r') == std::string::npos, "Wagenrücklauf im Untertitel");
    bool covered = false;
    for (const CaptionCue& d : cues)
      if (d.startMs <= c.startMs && c.startMs < d.endMs && &captionAt(cues, c.startMs) == &d.text)
        covered = true;
    check(covered, "Untertitel zur falschen Zeit");
  }
  return 0;
}

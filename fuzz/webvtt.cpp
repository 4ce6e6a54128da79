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
  // Each look-up of the cue shown walks the cues: asked at the start of at
  // most 32 of them, spread over all, the check stays linear as the reader is.
  const std::size_t every = cues.size() / 32 + 1;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    const CaptionCue& c = cues[i];
    check(c.startMs >= 0 && c.startMs < c.endMs, "Untertitel endet vor seinem Beginn");
    check(c.text.find('\r') == std::string::npos, "Wagenrücklauf im Untertitel");
    if (i % every != 0) continue;
    const std::string& shown = captionAt(cues, c.startMs);
    const CaptionCue* by = nullptr;
    for (const CaptionCue& d : cues)
      if (&d.text == &shown) by = &d;
    check(by && by->startMs <= c.startMs && c.startMs < by->endMs, "Untertitel zur falschen Zeit");
  }
  return 0;
}

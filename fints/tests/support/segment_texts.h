#pragma once

// Pieces of hand-written bank segments for the tests.

#include <map>
#include <string>

namespace korvane::fints::testing {

// One TAN method block of an HITANS: `fields` by position, the rest empty.
inline std::string methodBlock(std::size_t size, const std::map<std::size_t, std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    if (i > 0) out += ':';
    if (auto it = fields.find(i); it != fields.end()) out += it->second;
  }
  return out;
}

// The bank parameter data of the test bank, written after the segment layouts.
inline std::string parameterSegments() {
  return "HIBPA:4:3:4+12+280:12030000+Korvane Testbank+1+1+300+0++60'"
         "HIKOM:5:4:4+280:12030000+1+3:https?://127.0.0.1/fints'"
         "HIPINS:6:1:4+1+1+0+5:20:6:Benutzerkennung:Kunden-ID:HKSPA:N:HKTAB:N:HKKAZ:J:DKKKU:N'"
         "HITANS:7:6:4+1+1+0+J:N:0:" +
         methodBlock(21, {{0, "942"},
                          {1, "2"},
                          {2, "MTAN2"},
                          {5, "mobile TAN"},
                          {6, "6"},
                          {7, "1"},
                          {18, "2"}}) +
         "'HITANS:8:7:4+1+1+0+J:N:0:" +
         methodBlock(26, {{0, "946"},
                          {1, "2"},
                          {2, "SECUREGO"},
                          {3, "Decoupled"},
                          {5, "App-Freigabe"},
                          {21, "10"},
                          {22, "2"},
                          {23, "2"}}) +
         "'HISPAS:9:3:4+1+1+0+J:N:N'"
         "HITABS:10:5:4+1+1+0'";
}

inline std::string userSegments() {
  return "HIUPA:11:4:4+kunde1+3+0'"
         "HIUPD:12:6:4+1234567::280:12030000+DE02120300000001234567+kunde1+1+EUR+Erika Muster++"
         "Girokonto++HKSPA:1+HKKAZ:1+HKEND:1'";
}

}  // namespace korvane::fints::testing

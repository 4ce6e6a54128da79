#pragma once

// The resident memory of this process, read from the kernel, for the
// benchmarks' `residentMB` counters. The peak can be reset, so that what a
// benchmark sets up before (the firm's file, written once) does not count.

#include <fstream>
#include <string>

namespace korvane::bench {

// The value in kB of one line of /proc/self/status ("VmRSS", "VmHWM"), or 0.
inline double statusKB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1));
  return 0;
}

// Sets the peak resident set back to the current one.
inline void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline double peakResidentMB() { return statusKB("VmHWM") / 1024.0; }
inline double residentMB() { return statusKB("VmRSS") / 1024.0; }

}  // namespace korvane::bench

#pragma once

// Project::counts for many records at once: the sheets are looked up once,
// not scanned again for every record.

#include <string>
#include <unordered_map>

#include "core/src/model/project.h"

namespace korvane {

class CountingRecords {
 public:
  explicit CountingRecords(const Project& project) {
    // The first sheet of an id decides, as Project::sheetOf finds it.
    for (const MeasurementSheet& s : project.sheets)
      released_.try_emplace(s.id, s.status == SheetStatus::released);
  }
  // No sheet, a sheet that no longer exists, or a released one.
  bool operator()(const MeasurementRecord& m) const {
    if (!m.sheetId) return true;
    auto it = released_.find(*m.sheetId);
    return it == released_.end() || it->second;
  }

 private:
  std::unordered_map<std::string, bool> released_;
};

}  // namespace korvane

#pragma once

#include <string>
#include <unordered_set>

namespace korvane::mervask {

// The hook points for observers of stores. Nothing in this system registers
// an observer, so the registries stay empty and each hook costs one test.
class DatabaseListener {
 public:
  bool isEmpty() const { return stores_.empty(); }
  bool isNotEmpty() const { return !stores_.empty(); }
  void close() { stores_.clear(); }

 private:
  std::unordered_set<std::string> stores_;
};

class DatabaseChangesListener {
 public:
  bool isEmpty() const { return stores_.empty(); }
  bool isNotEmpty() const { return !stores_.empty(); }
  bool storeHasChangeListener(const std::string& store) const {
    return !stores_.empty() && stores_.count(store) > 0;
  }
  void txnClearChanges() {}
  void close() { stores_.clear(); }

 private:
  std::unordered_set<std::string> stores_;
};

}  // namespace korvane::mervask

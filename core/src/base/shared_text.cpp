#include "core/src/base/shared_text.h"

#include <array>
#include <functional>
#include <mutex>
#include <ostream>
#include <unordered_map>

namespace korvane {

namespace {

// Split by hash so that documents read on several threads seldom wait for
// one another.
constexpr std::size_t kShards = 64;

struct Shard {
  std::mutex mutex;
  std::unordered_map<std::string_view, const void*> entries;  // keys view the held text
};

// Never destroyed: records may be dropped while statics are torn down.
std::array<Shard, kShards>& shards() {
  static auto* all = new std::array<Shard, kShards>();
  return *all;
}

Shard& shardOf(std::string_view s) { return shards()[std::hash<std::string_view>()(s) % kShards]; }

}  // namespace

const std::string& SharedText::none() {
  static const std::string* none = new std::string();
  return *none;
}

const SharedText::Entry* SharedText::intern(std::string_view s) {
  if (s.empty()) return nullptr;
  Shard& shard = shardOf(s);
  std::lock_guard lock(shard.mutex);
  if (auto it = shard.entries.find(s); it != shard.entries.end()) {
    const auto* held = static_cast<const Entry*>(it->second);
    // A count of 0 means its last holder is dropping it: that one deletes
    // it, so it must not come back to life; a new entry takes its place.
    std::uint32_t refs = held->refs.load(std::memory_order_relaxed);
    while (refs > 0)
      if (held->refs.compare_exchange_weak(refs, refs + 1, std::memory_order_relaxed)) return held;
    shard.entries.erase(it);
  }
  const auto* made = new Entry{{1}, std::string(s)};
  shard.entries.emplace(std::string_view(made->text), made);
  return made;
}

void SharedText::drop(const Entry* e) {
  {
    Shard& shard = shardOf(e->text);
    std::lock_guard lock(shard.mutex);
    if (auto it = shard.entries.find(e->text); it != shard.entries.end() && it->second == e)
      shard.entries.erase(it);
  }
  delete e;
}

std::size_t SharedText::heldCount() {
  std::size_t n = 0;
  for (Shard& shard : shards()) {
    std::lock_guard lock(shard.mutex);
    n += shard.entries.size();
  }
  return n;
}

std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.str(); }

}  // namespace korvane

namespace korvane {

std::ostream& operator<<(std::ostream& out, const ShortText& t) { return out << t.view(); }

}  // namespace korvane

#pragma once

// The maps of the value tree. Kept in insertion order, as nlohmann's
// ordered_map keeps them (a record's keys come back as they were written,
// and two maps are equal only in the same order), but a map of many keys
// finds a key through a hash index instead of a scan: reading or building a
// map of n keys takes time linear in n, whatever keys the text chose.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvane::mervask {

// What a map is searched by: any text.
template <class K>
concept MapKey = std::is_convertible_v<const K&, std::string_view>;

namespace json_map_hash {

inline constexpr std::uint64_t kPrime = (std::uint64_t{1} << 61) - 1;

inline std::uint64_t mulMod(std::uint64_t a, std::uint64_t b) {
  __extension__ typedef unsigned __int128 Wide;
  const Wide z = static_cast<Wide>(a) * b;
  const std::uint64_t r =
      (static_cast<std::uint64_t>(z) & kPrime) + static_cast<std::uint64_t>(z >> 61);
  return r >= kPrime ? r - kPrime : r;
}

// Drawn once per process, so that no one who writes a text knows it.
inline std::uint64_t point() {
  static const std::uint64_t x = [] {
    std::random_device device;
    const std::uint64_t drawn = (std::uint64_t{device()} << 32) ^ device();
    return drawn % (kPrime - 2) + 2;
  }();
  return x;
}

// The key's length and its 32-bit words as a polynomial modulo the prime
// 2^61 - 1, taken at the drawn point: two different keys of up to 4n bytes
// agree at no more than n + 1 of the 2^61 points, so keys chosen without
// knowing the point collide no more often than random ones.
inline std::uint64_t of(std::string_view key) {
  const std::uint64_t x = point();
  auto add = [x](std::uint64_t h, std::uint64_t word) {
    h += word;
    return mulMod(h >= kPrime ? h - kPrime : h, x);
  };
  std::uint64_t h = add(0, key.size() % kPrime);
  const char* p = key.data();
  std::size_t left = key.size();
  for (; left >= 4; p += 4, left -= 4) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    h = add(h, word);
  }
  if (left > 0) {
    std::uint32_t word = 0;
    std::memcpy(&word, p, left);
    h = add(h, word);
  }
  return h;
}

}  // namespace json_map_hash

// The object type of Json (nlohmann::basic_json's ObjectType), with the
// members basic_json asks of it. A key is looked up as text, so any type that
// converts to a std::string_view finds it.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class JsonMap {
  using Items = std::vector<std::pair<const Key, T>, Allocator>;

 public:
  using key_type = Key;
  using mapped_type = T;
  using value_type = std::pair<const Key, T>;
  using allocator_type = Allocator;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = value_type&;
  using const_reference = const value_type&;
  using iterator = typename Items::iterator;
  using const_iterator = typename Items::const_iterator;
  // Transparent, so basic_json looks keys up by any text without a copy.
  using key_compare = std::equal_to<>;

  // Up to this many keys a search from the front is as quick as a hash.
  static constexpr size_type kIndexFrom = 64;

  JsonMap() noexcept(noexcept(Items())) = default;
  explicit JsonMap(const Allocator& alloc) : items_(alloc) {}
  template <class It>
  JsonMap(It first, It last, const Allocator& alloc = Allocator()) : items_(alloc) {
    insert(first, last);
  }
  JsonMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator())
      : JsonMap(init.begin(), init.end(), alloc) {}
  JsonMap(const JsonMap& other) : items_(other.items_), index_(other.copyIndex()) {}
  JsonMap(JsonMap&&) noexcept = default;
  JsonMap& operator=(const JsonMap& other) {
    if (this != &other) {
      JsonMap copy(other);
      swap(copy);
    }
    return *this;
  }
  JsonMap& operator=(JsonMap&&) noexcept = default;
  ~JsonMap() = default;

  iterator begin() noexcept { return items_.begin(); }
  iterator end() noexcept { return items_.end(); }
  const_iterator begin() const noexcept { return items_.begin(); }
  const_iterator end() const noexcept { return items_.end(); }
  const_iterator cbegin() const noexcept { return items_.cbegin(); }
  const_iterator cend() const noexcept { return items_.cend(); }

  bool empty() const noexcept { return items_.empty(); }
  size_type size() const noexcept { return items_.size(); }
  size_type max_size() const noexcept {
    return std::min<size_type>(items_.max_size(), kMaxPositions);
  }

  void clear() noexcept {
    items_.clear();
    index_.reset();
  }
  // Room for n keys without moving the keys held.
  void reserve(size_type n) {
    if (n > items_.capacity()) relocate(n, items_.size(), items_.size());
  }
  void swap(JsonMap& other) noexcept {
    items_.swap(other.items_);
    index_.swap(other.index_);
  }

  template <MapKey K>
  iterator find(const K& key) {
    const size_type at = position(text(key));
    return at == npos ? end() : begin() + static_cast<difference_type>(at);
  }
  template <MapKey K>
  const_iterator find(const K& key) const {
    const size_type at = position(text(key));
    return at == npos ? end() : begin() + static_cast<difference_type>(at);
  }
  template <MapKey K>
  size_type count(const K& key) const {
    return position(text(key)) == npos ? 0 : 1;
  }
  template <MapKey K>
  bool contains(const K& key) const {
    return position(text(key)) != npos;
  }

  template <MapKey K>
  T& at(const K& key) {
    const size_type pos = position(text(key));
    if (pos == npos) throw std::out_of_range("key not found");
    return items_[pos].second;
  }
  template <MapKey K>
  const T& at(const K& key) const {
    const size_type pos = position(text(key));
    if (pos == npos) throw std::out_of_range("key not found");
    return items_[pos].second;
  }

  template <MapKey K>
  T& operator[](K&& key) {
    return emplace(std::forward<K>(key)).first->second;
  }

  // The key's entry; a new one, its value made of `args`, at the end where
  // the key is not there yet (where it is, `args` are left unused).
  template <MapKey K, class... Args>
  std::pair<iterator, bool> emplace(K&& key, Args&&... args) {
    const size_type at = position(text(key));
    if (at != npos) return {begin() + static_cast<difference_type>(at), false};
    return {append(std::forward<K>(key), std::forward<Args>(args)...), true};
  }
  std::pair<iterator, bool> insert(const value_type& item) {
    return emplace(item.first, item.second);
  }
  std::pair<iterator, bool> insert(value_type&& item) {
    return emplace(item.first, std::move(item.second));
  }
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) emplace(first->first, first->second);
  }

  // A new entry at the end, without a search: for a caller that knows the
  // key is not in the map (a reader of its own stored form, a writer of a
  // fixed set of keys).
  template <MapKey K, class... Args>
  iterator append(K&& key, Args&&... args) {
    const size_type n = items_.size() + 1;
    if (n > kMaxPositions) throw std::length_error("JsonMap: zu viele Schlüssel");
    // Everything that may fail comes before the map changes.
    std::unique_ptr<std::uint32_t[]> fresh;
    if (n >= kIndexFrom && (!index_ || 2 * n > slotCount())) fresh = emptyIndex(bitsFor(n));
    if (items_.size() == items_.capacity())
      relocate(std::max<size_type>(4, 2 * items_.capacity()), items_.size(), items_.size());
    items_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                        std::forward_as_tuple(std::forward<Args>(args)...));
    if (fresh) {
      index_ = std::move(fresh);
      for (size_type i = 0; i < n; ++i) place(i);
    } else if (index_) {
      place(n - 1);
    }
    return std::prev(items_.end());
  }

  template <MapKey K>
  size_type erase(const K& key) {
    const size_type at = position(text(key));
    if (at == npos) return 0;
    erase(begin() + static_cast<difference_type>(at));
    return 1;
  }
  iterator erase(const_iterator pos) { return erase(pos, std::next(pos)); }
  iterator erase(iterator pos) {
    return erase(const_iterator(pos), std::next(const_iterator(pos)));
  }
  iterator erase(const_iterator first, const_iterator last) {
    const auto from = static_cast<size_type>(first - cbegin());
    const auto to = static_cast<size_type>(last - cbegin());
    if (from == to) return begin() + static_cast<difference_type>(from);
    if (to == items_.size()) {
      // The entries after stay where they are: only these leave the index.
      while (items_.size() > from) {
        if (index_) unplace(items_.size() - 1);
        items_.pop_back();
      }
      if (items_.size() < kIndexFrom) index_.reset();
    } else {
      relocate(items_.capacity(), from, to);
      reindex();
    }
    return begin() + static_cast<difference_type>(from);
  }

  friend bool operator==(const JsonMap& a, const JsonMap& b) { return a.items_ == b.items_; }
  friend auto operator<=>(const JsonMap& a, const JsonMap& b) { return a.items_ <=> b.items_; }

 private:
  static constexpr size_type npos = static_cast<size_type>(-1);
  // A slot holds a position + 1, 0 for an empty slot.
  static constexpr size_type kMaxPositions = std::uint32_t(-2);

  template <class K>
  static std::string_view text(const K& key) {
    return std::string_view(key);
  }

  // The index: its slot count as a power of two in [0], the slots after it;
  // at most half of them in use, searched from the key's hash onwards. Absent
  // in a small map, and wherever it could not be built: then the map is
  // searched from the front, still correct.
  size_type bits() const { return index_[0]; }
  size_type slotCount() const { return size_type{1} << bits(); }
  static size_type bitsFor(size_type n) {
    size_type b = 4;
    while ((size_type{1} << b) < 2 * n) ++b;
    return b;
  }
  static std::unique_ptr<std::uint32_t[]> emptyIndex(size_type b) {
    auto index = std::make_unique<std::uint32_t[]>((size_type{1} << b) + 1);
    index[0] = static_cast<std::uint32_t>(b);
    return index;
  }
  std::unique_ptr<std::uint32_t[]> copyIndex() const {
    if (!index_) return nullptr;
    auto copy = std::make_unique_for_overwrite<std::uint32_t[]>(slotCount() + 1);
    std::copy_n(index_.get(), slotCount() + 1, copy.get());
    return copy;
  }
  size_type home(std::string_view key) const {
    return (json_map_hash::of(key) * 0x9E3779B97F4A7C15ull) >> (64 - bits());
  }
  size_type next(size_type slot) const { return (slot + 1) & (slotCount() - 1); }

  size_type position(std::string_view key) const {
    if (!index_) {
      for (size_type i = 0; i < items_.size(); ++i)
        if (text(items_[i].first) == key) return i;
      return npos;
    }
    for (size_type s = home(key);; s = next(s)) {
      const std::uint32_t held = index_[1 + s];
      if (held == 0) return npos;
      if (text(items_[held - 1].first) == key) return held - 1;
    }
  }
  void place(size_type pos) {
    size_type s = home(text(items_[pos].first));
    while (index_[1 + s] != 0) s = next(s);
    index_[1 + s] = static_cast<std::uint32_t>(pos + 1);
  }
  // Takes the entry at `pos` out of the index, moving up those after it in
  // its run that would no longer be found.
  void unplace(size_type pos) {
    size_type gap = home(text(items_[pos].first));
    while (index_[1 + gap] != pos + 1) gap = next(gap);
    for (size_type s = next(gap); index_[1 + s] != 0; s = next(s)) {
      const size_type want = home(text(items_[index_[1 + s] - 1].first));
      // The entry at s stays where its home lies cyclically in (gap, s].
      const bool stays = gap < s ? (gap < want && want <= s) : (gap < want || want <= s);
      if (stays) continue;
      index_[1 + gap] = index_[1 + s];
      gap = s;
    }
    index_[1 + gap] = 0;
  }
  void reindex() {
    index_.reset();
    if (items_.size() < kIndexFrom) return;
    try {
      index_ = emptyIndex(bitsFor(items_.size()));
    } catch (const std::bad_alloc&) {
      return;
    }
    for (size_type i = 0; i < items_.size(); ++i) place(i);
  }

  // The entries but those in [skipFrom, skipTo) into new storage of the given
  // capacity. std::vector would copy every value there, its subtree
  // included, since the pair's key is const: here only the key is copied and
  // the value moved. Should a key's copy fail, the values go back.
  void relocate(size_type capacity, size_type skipFrom, size_type skipTo) {
    Items moved(items_.get_allocator());
    moved.reserve(capacity);
    auto kept = [&](auto each) {
      for (size_type i = 0; i < items_.size(); ++i)
        if (i < skipFrom || i >= skipTo)
          if (!each(i)) return;
    };
    try {
      kept([&](size_type i) {
        moved.emplace_back(std::move(items_[i]));
        return true;
      });
    } catch (...) {
      size_type done = 0;
      kept([&](size_type i) {
        if (done == moved.size()) return false;
        items_[i].second = std::move(moved[done++].second);
        return true;
      });
      throw;
    }
    items_.swap(moved);
  }

  Items items_;
  std::unique_ptr<std::uint32_t[]> index_;
};

// The value tree's JSON type, core's Json too.
using Json = nlohmann::basic_json<JsonMap>;

}  // namespace korvane::mervask

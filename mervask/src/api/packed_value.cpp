#include "mervask/src/api/packed_value.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "mervask/src/api/exception.h"
#include "mervask/src/api/record.h"

namespace korvane::mervask {

namespace {

// One byte of kind before each value.
enum Tag : std::uint8_t {
  tNull,
  tFalse,
  tTrue,
  tInt,       // zigzag varint
  tUnsigned,  // varint
  tDouble,    // 8 bytes
  tText,      // length, bytes
  tList,      // count, byte length, items
  tMap,       // count, byte length, (key length, key, value) pairs
  tBinary,    // length, bytes
  tSubtyped,  // subtype, length, bytes
};

void putVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>(v | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

void putText(std::string& out, std::string_view s) {
  putVarint(out, s.size());
  out.append(s);
}

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using KeyIds = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;

// Map keys repeat in every record of a kind ("quantity", "unitCode"): each
// is held once for the process and a packed map holds its number. Numbers
// are never reused, so a thread keeps those it has asked for without a lock.
class KeyTable {
 public:
  static constexpr std::uint32_t capacity = 1u << 16;
  static constexpr std::size_t maxLength = 64;

  KeyTable() : keys_(new std::atomic<const std::string*>[capacity]) {
    for (std::uint32_t i = 0; i < capacity; ++i) keys_[i].store(nullptr);
  }

  // None for a key the table does not keep (too long, or the table full).
  std::optional<std::uint32_t> idOf(std::string_view key) {
    if (key.size() > maxLength) return std::nullopt;
    thread_local KeyIds known;
    if (auto it = known.find(key); it != known.end()) return it->second;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = ids_.find(key);
    if (it == ids_.end()) {
      if (held_.size() >= capacity) return std::nullopt;
      const auto id = static_cast<std::uint32_t>(held_.size());
      held_.emplace_back(key);
      keys_[id].store(&held_.back(), std::memory_order_release);
      it = ids_.emplace(std::string(key), id).first;
    }
    known.emplace(std::string(key), it->second);
    return it->second;
  }

  // A number read from packed bytes; those were made after the key was kept.
  const std::string* key(std::uint64_t id) const {
    return id < capacity ? keys_[id].load(std::memory_order_acquire) : nullptr;
  }

 private:
  std::mutex mutex_;
  KeyIds ids_;
  std::deque<std::string> held_;  // never moved
  std::unique_ptr<std::atomic<const std::string*>[]> keys_;
};

// Never destroyed: records may be read while statics are torn down.
KeyTable& keyTable() {
  static KeyTable* table = new KeyTable();
  return *table;
}

// A kept key as (number << 1) | 1, any other as (length << 1) and its bytes.
void putKey(std::string& out, std::string_view key) {
  if (auto id = keyTable().idOf(key)) {
    putVarint(out, (std::uint64_t{*id} << 1) | 1);
  } else {
    putVarint(out, std::uint64_t{key.size()} << 1);
    out.append(key);
  }
}

void pack(std::string& out, const Json& v);

// The items are written first and their byte length put in front of them.
template <class Items>
void packItems(std::string& out, Tag tag, std::size_t count, const Items& writeItems) {
  out += static_cast<char>(tag);
  putVarint(out, count);
  const std::size_t start = out.size();
  writeItems();
  const std::size_t length = out.size() - start;
  char head[10];
  std::size_t n = 0;
  for (std::uint64_t v = length;; v >>= 7) {
    head[n++] = static_cast<char>(v >= 0x80 ? (v | 0x80) : v);
    if (v < 0x80) break;
  }
  out.insert(start, head, n);
}

void pack(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      out += static_cast<char>(tNull);
      return;
    case Json::value_t::boolean:
      out += static_cast<char>(v.get<bool>() ? tTrue : tFalse);
      return;
    case Json::value_t::number_integer: {
      const auto i = v.get<std::int64_t>();
      out += static_cast<char>(tInt);
      putVarint(out, (static_cast<std::uint64_t>(i) << 1) ^ static_cast<std::uint64_t>(i >> 63));
      return;
    }
    case Json::value_t::number_unsigned:
      out += static_cast<char>(tUnsigned);
      putVarint(out, v.get<std::uint64_t>());
      return;
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      char bytes[8];
      std::memcpy(bytes, &d, 8);
      out += static_cast<char>(tDouble);
      out.append(bytes, 8);
      return;
    }
    case Json::value_t::string:
      out += static_cast<char>(tText);
      putText(out, v.get_ref<const std::string&>());
      return;
    case Json::value_t::array:
      packItems(out, tList, v.size(), [&] {
        for (const Json& e : v) pack(out, e);
      });
      return;
    case Json::value_t::object:
      packItems(out, tMap, v.size(), [&] {
        for (const auto& [k, e] : v.get_ref<const Json::object_t&>()) {
          putKey(out, k);
          pack(out, e);
        }
      });
      return;
    case Json::value_t::binary: {
      const auto& b = v.get_binary();
      if (b.has_subtype()) {
        out += static_cast<char>(tSubtyped);
        putVarint(out, b.subtype());
      } else {
        out += static_cast<char>(tBinary);
      }
      putVarint(out, b.size());
      out.append(reinterpret_cast<const char*>(b.data()), b.size());
      return;
    }
    default:
      throw ArgumentError("type " + typeName(v) + " not supported");
  }
}

// Reads what pack wrote; the bytes are the engine's own, so a fault in
// them is a state error, never undefined behaviour.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  bool atEnd() const { return p_ == end_; }

  Tag tag() { return static_cast<Tag>(static_cast<unsigned char>(take(1)[0])); }

  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const auto c = static_cast<unsigned char>(take(1)[0]);
      v |= static_cast<std::uint64_t>(c & 0x7F) << shift;
      if (c < 0x80) return v;
    }
    broken();
  }

  std::string_view text() {
    const std::uint64_t n = varint();
    const char* s = take(n);
    return {s, static_cast<std::size_t>(n)};
  }

  std::string_view key() {
    const std::uint64_t k = varint();
    if ((k & 1) == 0) {
      const char* s = take(k >> 1);
      return {s, static_cast<std::size_t>(k >> 1)};
    }
    const std::string* kept = keyTable().key(k >> 1);
    if (!kept) broken();
    return *kept;
  }

  Json value() {
    const Tag t = tag();
    switch (t) {
      case tNull:
        return Json();
      case tFalse:
        return Json(false);
      case tTrue:
        return Json(true);
      case tInt: {
        const std::uint64_t z = varint();
        return Json(static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1)));
      }
      case tUnsigned:
        return Json(varint());
      case tDouble: {
        double d;
        std::memcpy(&d, take(8), 8);
        return Json(d);
      }
      case tText:
        return Json(std::string(text()));
      case tList: {
        const std::uint64_t count = varint();
        varint();
        Json list = Json::array();
        auto& items = list.get_ref<Json::array_t&>();
        items.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) items.push_back(value());
        return list;
      }
      case tMap: {
        const std::uint64_t count = varint();
        varint();
        Json map = Json::object();
        // Keys were unique when packed: appended without the map's search for them.
        auto& entries = map.get_ref<Json::object_t&>();
        entries.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
          std::string k(key());
          entries.append(std::move(k), value());
        }
        return map;
      }
      case tBinary:
      case tSubtyped: {
        const bool subtyped = t == tSubtyped;
        const std::uint64_t subtype = subtyped ? varint() : 0;
        const std::uint64_t n = varint();
        const auto* b = reinterpret_cast<const std::uint8_t*>(take(n));
        std::vector<std::uint8_t> bytes(b, b + n);
        return subtyped ? Json::binary(std::move(bytes), subtype) : Json::binary(std::move(bytes));
      }
    }
    broken();
  }

  // Passes over one value.
  void skip() {
    switch (tag()) {
      case tNull:
      case tFalse:
      case tTrue:
        return;
      case tInt:
      case tUnsigned:
        varint();
        return;
      case tDouble:
        take(8);
        return;
      case tText:
      case tBinary:
        text();
        return;
      case tSubtyped:
        varint();
        text();
        return;
      case tList:
      case tMap:
        varint();
        take(varint());
        return;
    }
    broken();
  }

  // The map's entry of that key, the reader placed on its value.
  bool findKey(std::string_view wanted) {
    const std::uint64_t count = varint();
    varint();
    for (std::uint64_t i = 0; i < count; ++i) {
      if (key() == wanted) return true;
      skip();
    }
    return false;
  }

  // Item i of the list, the reader placed on it; false when there is none.
  bool findItem(std::uint64_t index) {
    const std::uint64_t count = varint();
    varint();
    if (index >= count) return false;
    for (std::uint64_t i = 0; i < index; ++i) skip();
    return true;
  }

  const char* position() const { return p_; }
  void moveTo(const char* p) { p_ = p; }
  Tag peek() const {
    if (p_ == end_) broken();
    return static_cast<Tag>(static_cast<unsigned char>(*p_));
  }

 private:
  const char* take(std::uint64_t n) {
    if (n > static_cast<std::uint64_t>(end_ - p_)) broken();
    const char* at = p_;
    p_ += n;
    return at;
  }
  [[noreturn]] static void broken() { throw StateError("damaged value in memory"); }

  const char* p_;
  const char* end_;
};

}  // namespace

std::string packValue(const Json& value) {
  // Built in a buffer kept per thread and copied out at its size: a record
  // is held for the whole session and should not carry spare capacity.
  thread_local std::string buffer;
  buffer.clear();
  pack(buffer, value);
  std::string out(buffer);
  if (buffer.capacity() > (1u << 20)) std::string().swap(buffer);
  return out;
}

Json unpackValue(std::string_view packed) {
  Reader r(packed);
  return r.value();
}

namespace {

std::optional<Json> walkField(std::string_view packed, const std::vector<std::string>& parts,
                              bool* walkedList, bool stayOnList) {
  Reader r(packed);
  if (r.peek() != tMap) return std::nullopt;
  for (const auto& part : parts) {
    const Tag t = r.peek();
    if (t == tMap) {
      r.tag();
      if (!r.findKey(part)) return std::nullopt;
    } else if (t == tList) {
      if (walkedList) *walkedList = true;
      // An index outside the list leaves the walk on the list itself; a
      // filter's walk finds nothing there.
      const char* list = r.position();
      r.tag();
      const std::int64_t i = parseListIndex(part);
      if (i < 0 || !r.findItem(static_cast<std::uint64_t>(i))) {
        if (!stayOnList) return std::nullopt;
        r.moveTo(list);
      }
    } else {
      return std::nullopt;
    }
  }
  return r.value();
}

}  // namespace

std::optional<Json> unpackField(std::string_view packed, const std::vector<std::string>& parts,
                                bool* walkedList) {
  return walkField(packed, parts, walkedList, true);
}

std::optional<Json> unpackListedField(std::string_view packed,
                                      const std::vector<std::string>& parts) {
  return walkField(packed, parts, nullptr, false);
}

}  // namespace korvane::mervask

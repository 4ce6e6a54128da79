#pragma once

// A text held once for the process however many records carry it: the unit,
// the name and the description of document lines repeat across thousands of
// documents. Eight bytes in the record; reads as a const std::string&.
// Immutable: assigning gives the field another shared text, never changes
// the one others hold. Safe to copy, assign and drop on any thread.

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace korvane {

class SharedText {
 public:
  SharedText() = default;
  SharedText(const char* s) : SharedText(std::string_view(s)) {}
  SharedText(const std::string& s) : SharedText(std::string_view(s)) {}
  SharedText(std::string_view s) : entry_(intern(s)) {}
  SharedText(const SharedText& o) : entry_(o.entry_) { retain(entry_); }
  SharedText(SharedText&& o) noexcept : entry_(o.entry_) { o.entry_ = nullptr; }
  ~SharedText() { release(entry_); }

  SharedText& operator=(const SharedText& o) {
    retain(o.entry_);
    release(entry_);
    entry_ = o.entry_;
    return *this;
  }
  SharedText& operator=(SharedText&& o) noexcept {
    if (this != &o) {
      release(entry_);
      entry_ = o.entry_;
      o.entry_ = nullptr;
    }
    return *this;
  }
  SharedText& operator=(std::string_view s) { return *this = SharedText(s); }
  SharedText& operator=(const std::string& s) { return *this = SharedText(s); }
  SharedText& operator=(const char* s) { return *this = SharedText(s); }
  SharedText& operator+=(std::string_view s) { return *this = str() + std::string(s); }
  void clear() { *this = SharedText(); }

  const std::string& str() const { return entry_ ? entry_->text : none(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  std::string_view view() const { return str(); }

  bool empty() const { return entry_ == nullptr; }
  std::size_t size() const { return str().size(); }
  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.entry_ == b.entry_ || a.str() == b.str();
  }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) {
    return a.str() <=> b.str();
  }

  friend std::string operator+(const SharedText& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const std::string& a, const SharedText& b) { return a + b.str(); }
  friend std::string operator+(const SharedText& a, const char* b) { return a.str() + b; }
  friend std::string operator+(const char* a, const SharedText& b) { return a + b.str(); }
  friend std::string operator+(std::string&& a, const SharedText& b) {
    return std::move(a) + b.str();
  }

  // How many different texts are held now (for tests).
  static std::size_t heldCount();

 private:
  struct Entry {
    mutable std::atomic<std::uint32_t> refs;
    std::string text;
  };

  static const std::string& none();
  // The held entry of the text, counted once more; null for the empty text.
  static const Entry* intern(std::string_view s);
  static void retain(const Entry* e) {
    if (e) e->refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void release(const Entry* e) {
    if (e && e->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) drop(e);
  }
  static void drop(const Entry* e);

  const Entry* entry_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const SharedText& t);

}  // namespace korvane

namespace korvane {

// A short text held inside the record: identifiers of 19 characters, made
// by the million for document lines, need no block of their own. Up to 21
// bytes are kept inline; a longer text lives on the heap, whole. Reads as
// std::string_view; converts to std::string by copy.
class ShortText {
 public:
  ShortText() { buf_[0] = '\0'; }
  ShortText(const char* s) : ShortText(std::string_view(s)) {}
  ShortText(const std::string& s) : ShortText(std::string_view(s)) {}
  ShortText(std::string_view s) { set(s); }
  ShortText(const ShortText& o) : ShortText(o.view()) {}
  ShortText(ShortText&& o) noexcept {
    std::copy(o.buf_, o.buf_ + sizeof buf_, buf_);
    len_ = o.len_;
    o.len_ = 0;
    o.buf_[0] = '\0';
  }
  ~ShortText() { free(); }

  ShortText& operator=(const ShortText& o) {
    if (this != &o) *this = o.view();
    return *this;
  }
  ShortText& operator=(ShortText&& o) noexcept {
    if (this != &o) {
      free();
      std::copy(o.buf_, o.buf_ + sizeof buf_, buf_);
      len_ = o.len_;
      o.len_ = 0;
      o.buf_[0] = '\0';
    }
    return *this;
  }
  ShortText& operator=(std::string_view s) {
    ShortText t(s);
    return *this = std::move(t);
  }
  ShortText& operator=(const std::string& s) { return *this = std::string_view(s); }
  ShortText& operator=(const char* s) { return *this = std::string_view(s); }
  void clear() { *this = std::string_view(); }

  std::string_view view() const {
    return onHeap() ? std::string_view(*heap()) : std::string_view(buf_, len_);
  }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }
  operator std::string() const { return str(); }
  bool empty() const { return view().empty(); }
  std::size_t size() const { return view().size(); }
  // Always followed by a '\0'.
  const char* c_str() const { return onHeap() ? heap()->c_str() : buf_; }
  const char* data() const { return c_str(); }

  friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
  friend bool operator==(const ShortText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const ShortText& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const ShortText& a, const ShortText& b) {
    return a.view() <=> b.view();
  }

  friend std::string operator+(const ShortText& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const std::string& a, const ShortText& b) {
    return a + std::string(b.view());
  }
  friend std::string operator+(const ShortText& a, const char* b) { return a.str() + b; }
  friend std::string operator+(const char* a, const ShortText& b) {
    return std::string(a) + std::string(b.view());
  }
  friend std::string operator+(std::string&& a, const ShortText& b) {
    return std::move(a.append(b.view()));
  }

 private:
  static constexpr std::uint8_t kHeap = 0xFF;
  static constexpr std::size_t kInline = 21;  // and its '\0': with the length, 23 bytes

  bool onHeap() const { return len_ == kHeap; }
  std::string* heap() const {
    std::string* p;
    std::copy(buf_, buf_ + sizeof p, reinterpret_cast<char*>(&p));
    return p;
  }
  void set(std::string_view s) {
    if (s.size() <= kInline) {
      std::copy(s.begin(), s.end(), buf_);
      buf_[s.size()] = '\0';
      len_ = static_cast<std::uint8_t>(s.size());
      return;
    }
    std::string* p = new std::string(s);
    std::copy(reinterpret_cast<const char*>(&p), reinterpret_cast<const char*>(&p) + sizeof p,
              buf_);
    len_ = kHeap;
  }
  void free() {
    if (onHeap()) delete heap();
    len_ = 0;
  }

  char buf_[kInline + 1];
  std::uint8_t len_ = 0;
};

std::ostream& operator<<(std::ostream& out, const ShortText& t);

}  // namespace korvane

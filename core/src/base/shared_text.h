#pragma once

// A text held once for the process however many records carry it: the unit,
// the name and the description of document lines repeat across thousands of
// documents. Eight bytes in the record; reads as a const std::string&.
// Immutable: assigning gives the field another shared text, never changes
// the one others hold. Safe to copy, assign and drop on any thread.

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

/*
 * Reads a push body in one pass into a small tree, while each change's data object is cut out of
 * the body as text and leaves only an integer "_e2e" in the tree. The parser's events go to
 * PushReader, which keeps its place in frames_ and passes on to dom_ just what the tree holds.
 * Tracked shares its read position with the reader, so that a data object can be bounded and
 * measured while it is read. A limit that is passed throws PushRefused out of the middle of the
 * parse.
 */
#include "server/src/push_reader.h"

#include <iterator>

#include "core/src/base/json_bounded.h"

namespace korvane::server {
namespace {

// A character range the JSON reader walks, telling how far it has read.
struct Tracked {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  const char* p = nullptr;
  // Shared by all copies of the iterator. The parser steps past a character before it reports it,
  // so at the event for a brace this stands just behind that brace.
  const char** at = nullptr;
  reference operator*() const { return *p; }
  Tracked& operator++() {
    *at = ++p;
    return *this;
  }
  Tracked operator++(int) {
    Tracked was = *this;
    ++*this;
    return was;
  }
  bool operator==(const Tracked& o) const { return p == o.p; }
};

// The level is the number of open frames: 1 is the root, else it is 3, a change. Keys inside data
// or a passed-over value never get here.
bool knownKey(std::size_t level, const std::string& k) {
  if (level == 1) return k == "device" || k == "baseSeq" || k == "logId" || k == "changes";
  return k == "entity" || k == "id" || k == "data" || k == "idempotencyKey" || k == "at" ||
         k == "upload";
}

// The tree's own reader for the root, the list of changes and each change;
// the changes' data kept as text, everything else passed over.
class PushReader {
 public:
  PushReader(Json& root, const char** at, const PushLimits& limits)
      : dom_(root), at_(at), limits_(limits) {}
  PushTexts texts{};

  // False would stop the parser, so a value passed over answers true without reaching dom_.
  // Strings and nulls give scalar() an empty Json, since only an integer can become mark_.
  bool null() { return !scalar(Json()) || dom_.null(); }
  bool boolean(bool v) { return !scalar(Json(v)) || dom_.boolean(v); }
  bool number_integer(std::int64_t v) { return !scalar(Json(v)) || dom_.number_integer(v); }
  bool number_unsigned(std::uint64_t v) { return !scalar(Json(v)) || dom_.number_unsigned(v); }
  bool number_float(double v, const std::string& s) {
    return !scalar(Json(v)) || dom_.number_float(v, s);
  }
  bool string(std::string& v) { return !scalar(Json()) || dom_.string(v); }
  bool binary(Json::binary_t& v) { return !scalar(Json()) || dom_.binary(v); }
  bool start_object(std::size_t n) {
    if (!open()) return true;
    if (isData()) {
      raw_ = 1;
      begin_ = *at_ - 1;
      topKey_.clear();
      mark_ = Json();
      return true;
    }
    if (frames_.empty() || frames_.size() == 2) {
      frames_.push_back({true});
      return dom_.start_object(n);
    }
    return placeholder(true);
  }
  bool start_array(std::size_t n) {
    if (!open()) return true;
    if (frames_.size() == 1 && frames_[0].key == "changes") {
      // A repeated "changes" replaces the earlier list in the tree, so the earlier texts must go
      // with it.
      texts.clear();
      frames_.push_back({false});
      return dom_.start_array(n);
    }
    return placeholder(false);
  }
  bool key(std::string& k) {
    if (skip_) return true;
    if (raw_) {
      checkSize();
      if (raw_ == 1) topKey_ = k;
      if (raw_ == 1 && k == "_e2e") mark_ = Json();  // the last one counts, as in a tree
      return true;
    }
    if (!knownKey(frames_.size(), k)) {
      dropNext_ = true;
      return true;
    }
    frames_.back().key = k;
    return dom_.key(k);
  }
  bool end_object() {
    --depth_;
    if (skip_) return skipEnd();
    if (raw_) {
      checkSize();
      if (--raw_ > 0) return true;
      const std::size_t index = frames_[1].count - 1;
      // The index is the change's place in the list. In [7,{"data":{"a":1}}] the count is 2, so
      // texts grows to 2, slot 0 stays empty and slot 1 gets {"a":1}.
      if (texts.size() <= index) texts.resize(index + 1);
      texts[index] = std::string_view(begin_, static_cast<std::size_t>(*at_ - begin_));
      bool ok = dom_.start_object(1);
      if (!mark_.is_null()) {
        std::string k = "_e2e";
        ok = ok && dom_.key(k) &&
             (mark_.is_number_unsigned() ? dom_.number_unsigned(mark_.get<std::uint64_t>())
                                         : dom_.number_integer(mark_.get<std::int64_t>()));
      }
      return ok && dom_.end_object();
    }
    frames_.pop_back();
    return dom_.end_object();
  }
  bool end_array() {
    --depth_;
    if (skip_) return skipEnd();
    if (raw_) {
      --raw_;
      return true;
    }
    frames_.pop_back();
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
    return dom_.parse_error(at, token, e);
  }

 private:
  struct Frame {
    bool object;
    std::string key{};
    std::size_t count = 0;
  };

  std::string where() const {
    return frames_.size() >= 2 && frames_[1].count > 0
               ? "Änderung " + std::to_string(frames_[1].count) + ": "
               : "";
  }
  // Runs at keys, values and closing braces, so one long string is read to its end before it
  // counts. Whitespace between the tokens counts too.
  void checkSize() const {
    if (static_cast<std::size_t>(*at_ - begin_) > limits_.recordBytes)
      throw PushRefused(413, where() + "Datensatz größer als " +
                                 std::to_string(limits_.recordBytes >> 20) + " MB.");
  }
  // A value begins where the tree keeps it: counted in its list.
  void counted() {
    // Only the list of changes has a frame that is no object, so this counts its elements of
    // whatever type. With a limit of 1000, the 1001st is refused before it enters the tree.
    if (!frames_.empty() && !frames_.back().object && ++frames_.back().count > limits_.changes)
      throw PushRefused(413, "Zu viele Änderungen in einer Anfrage (höchstens " +
                                 std::to_string(limits_.changes) + ").");
    if (isData()) {
      // For a repeated "data" key: after {"data":{"a":1},"data":5} the tree holds 5, and the text
      // of the first must not remain.
      const std::size_t index = frames_[1].count - 1;
      if (index < texts.size()) texts[index].reset();
    }
  }
  // False where the scalar is passed over (the reader goes on).
  bool scalar(Json v) {
    if (skip_) return false;
    if (raw_) {
      checkSize();
      if (raw_ == 1 && topKey_ == "_e2e") mark_ = v.is_number_integer() ? std::move(v) : Json();
      return false;
    }
    if (dropNext_) {
      dropNext_ = false;
      return false;
    }
    counted();
    return true;
  }
  // A list or map opens; false where it is passed over or read as text.
  bool open() {
    // Counted before anything is passed over, so nesting inside data and unknown keys is limited
    // as well.
    if (++depth_ > kJsonDepthLimit)
      throw PushRefused(400, where() + JsonTooDeep(kJsonDepthLimit).what() + ".");
    if (skip_) {
      ++skip_;
      return false;
    }
    if (raw_) {
      checkSize();
      if (raw_ == 1 && topKey_ == "_e2e") mark_ = Json();
      ++raw_;
      return false;
    }
    // Must come before counted(): a dropped key leaves the frame's key unchanged, so in
    // {"data":{},"x":[]} the list under "x" would pass for data and erase its text.
    if (dropNext_) {
      dropNext_ = false;
      skip_ = 1;
      placeholder_.reset();
      return false;
    }
    counted();
    return true;
  }
  // Stands empty in the tree, its content passed over.
  bool placeholder(bool object) {
    // dom_ gets the start now and the end from skipEnd(), so "id":[1,2] stands as [] and still
    // shows its kind.
    skip_ = 1;
    placeholder_ = object;
    return object ? dom_.start_object(0) : dom_.start_array(0);
  }
  bool skipEnd() {
    if (--skip_ > 0 || !placeholder_) return true;
    const bool object = *placeholder_;
    placeholder_.reset();
    return object ? dom_.end_object() : dom_.end_array();
  }
  // Root, "changes", one change, "data".
  bool isData() const {
    return frames_.size() == 3 && frames_[0].object && frames_[0].key == "changes" &&
           !frames_[1].object && frames_[2].object && frames_[2].key == "data";
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  const char** at_;
  const PushLimits& limits_;
  std::vector<Frame> frames_{};
  std::size_t depth_ = 0;  // every open list and map, kept or not
  int raw_ = 0;            // depth inside a change's data
  int skip_ = 0;           // depth inside a value passed over
  bool dropNext_ = false;  // the value of a key the server does not read
  std::optional<bool> placeholder_{};
  const char* begin_ = nullptr;
  std::string topKey_{};
  Json mark_{};
};

}  // namespace

Json readPushBody(const std::string& body, PushTexts& texts, const PushLimits& limits) {
  Json root;
  const char* at = body.data();
  PushReader reader(root, &at, limits);
  // Malformed JSON throws from dom_.parse_error, so the returned bool is not needed, and after any
  // throw the caller's texts are unchanged.
  Json::sax_parse(Tracked{body.data(), &at}, Tracked{body.data() + body.size(), &at}, &reader);
  texts = std::move(reader.texts);
  return root;
}

}  // namespace korvane::server

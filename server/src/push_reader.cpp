#include "server/src/push_reader.h"

#include <iterator>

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

// The tree's own reader, but for the changes' data.
class PushReader {
 public:
  PushReader(Json& root, const char** at) : dom_(root), at_(at) {}
  std::vector<std::optional<std::string>> texts{};

  bool null() { return value() && (raw_ ? rawValue(Json()) : dom_.null()); }
  bool boolean(bool v) { return value() && (raw_ ? rawValue(Json(v)) : dom_.boolean(v)); }
  bool number_integer(std::int64_t v) {
    return value() && (raw_ ? rawValue(Json(v)) : dom_.number_integer(v));
  }
  bool number_unsigned(std::uint64_t v) {
    return value() && (raw_ ? rawValue(Json(v)) : dom_.number_unsigned(v));
  }
  bool number_float(double v, const std::string& s) {
    return value() && (raw_ ? rawValue(Json(v)) : dom_.number_float(v, s));
  }
  bool string(std::string& v) { return value() && (raw_ ? rawValue(Json()) : dom_.string(v)); }
  bool binary(Json::binary_t& v) { return value() && (raw_ ? rawValue(Json()) : dom_.binary(v)); }
  bool start_object(std::size_t n) {
    if (!value()) return false;
    if (raw_) return rawOpen();
    if (isData()) {
      raw_ = 1;
      begin_ = *at_ - 1;
      topKey_.clear();
      mark_ = Json();
      return true;
    }
    frames_.push_back({true});
    return dom_.start_object(n);
  }
  bool start_array(std::size_t n) {
    if (!value()) return false;
    if (raw_) return rawOpen();
    if (frames_.size() == 1 && frames_[0].key == "changes") texts.clear();
    frames_.push_back({false});
    return dom_.start_array(n);
  }
  bool key(std::string& k) {
    if (raw_) {
      if (raw_ == 1) topKey_ = k;
      if (raw_ == 1 && k == "_e2e") mark_ = Json();  // the last one counts, as in a tree
      return true;
    }
    frames_.back().key = k;
    return dom_.key(k);
  }
  bool end_object() {
    if (raw_) {
      if (--raw_ > 0) return true;
      const std::size_t index = frames_[1].count - 1;
      if (texts.size() <= index) texts.resize(index + 1);
      texts[index] = std::string(begin_, *at_);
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

  // A value begins: counted in its array.
  bool value() {
    if (!raw_ && !frames_.empty() && !frames_.back().object) ++frames_.back().count;
    if (!raw_ && isData()) {
      const std::size_t index = frames_[1].count - 1;
      if (index < texts.size()) texts[index].reset();
    }
    return true;
  }
  // Root, "changes", one change, "data".
  bool isData() const {
    return frames_.size() == 3 && frames_[0].object && frames_[0].key == "changes" &&
           !frames_[1].object && frames_[2].object && frames_[2].key == "data";
  }
  bool rawValue(Json v) {
    if (raw_ == 1 && topKey_ == "_e2e") mark_ = v.is_number_integer() ? std::move(v) : Json();
    return true;
  }
  bool rawOpen() {
    if (raw_ == 1 && topKey_ == "_e2e") mark_ = Json();
    ++raw_;
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  const char** at_;
  std::vector<Frame> frames_{};
  int raw_ = 0;  // depth inside a change's data
  const char* begin_ = nullptr;
  std::string topKey_{};
  Json mark_{};
};

}  // namespace

Json readPushBody(const std::string& body, std::vector<std::optional<std::string>>& texts) {
  Json root;
  const char* at = body.data();
  PushReader reader(root, &at);
  Json::sax_parse(Tracked{body.data(), &at}, Tracked{body.data() + body.size(), &at}, &reader);
  texts = std::move(reader.texts);
  return root;
}

}  // namespace korvane::server

#include "core/src/base/json_bounded.h"

#include <string>
#include <vector>

namespace korvane {

JsonTooDeep::JsonTooDeep(std::size_t limit)
    : std::runtime_error("JSON tiefer als " + std::to_string(limit) + " Ebenen verschachtelt") {}

namespace {

// Builds the tree as the library's own reader does (the last of two equal
// keys counts), one open list or map per level on its stack.
class BoundedBuilder : public JsonValueEvents<BoundedBuilder> {
 public:
  BoundedBuilder(Json& root, const JsonBounds& bounds) : root_(root), bounds_(bounds) {}
  friend class JsonValueEvents<BoundedBuilder>;

  bool key(std::string& k) {
    if (skipping()) return true;
    keys_.back() = std::move(k);
    return true;
  }

  bool value(Json&& v) {
    if (!skipping()) place(std::move(v));
    return true;
  }
  bool open(Json&& empty) {
    const bool skipped = skipping();
    ++depth_;
    if (skipped) return true;
    if (depth_ > bounds_.depth) {
      giveUp();
      return true;
    }
    open_.push_back(place(std::move(empty)));
    keys_.emplace_back();
    return true;
  }

 private:
  bool skipping() const { return depth_ > open_.size(); }

  // Where the next value goes: the root, the end of a list or a map's key.
  Json* place(Json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& into = *open_.back();
    if (into.is_array()) {
      into.get_ref<Json::array_t&>().push_back(std::move(v));
      return &into.get_ref<Json::array_t&>().back();
    }
    Json& slot = into[keys_.back()];
    slot = std::move(v);
    return &slot;
  }
  bool close() {
    if (depth_-- > open_.size()) return true;
    open_.pop_back();
    keys_.pop_back();
    return true;
  }
  // A record's field under the named list is left out as a whole, marked;
  // anything else that deep refuses the text.
  void giveUp() {
    const bool record = !bounds_.records.empty() && open_.size() >= 4 && open_[0]->is_object() &&
                        keys_[0] == bounds_.records && open_[1]->is_array() &&
                        open_[2]->is_object();
    if (!record) throw JsonTooDeep(bounds_.depth);
    *open_[3] = Json(Json::value_t::discarded);
    open_.resize(3);
    keys_.resize(3);
  }

  Json& root_;
  const JsonBounds& bounds_;
  std::vector<Json*> open_{};
  std::vector<std::string> keys_{};
  std::size_t depth_ = 0;  // levels open in the text, also those left out
};

}  // namespace

Json parseJsonBounded(std::string_view text, const JsonBounds& bounds) {
  Json root;
  BoundedBuilder builder(root, bounds);
  Json::sax_parse(text.begin(), text.end(), &builder);
  return root;
}

}  // namespace korvane

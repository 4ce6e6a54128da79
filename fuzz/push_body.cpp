// The sync server's reading of a push: any bytes as the body. It refuses
// exactly what the bounded tree reader refuses (too deep: refused as a
// push); beyond that only a push over its limits (changes, a record's size),
// as too large, which it reads in full without them. Its tree is that
// reader's with only the keys the server reads, a list or map where none
// belongs empty, and each change's data object in its place as the mark
// alone, and each kept text reads as that data object.

#include "core/src/base/json_bounded.h"
#include "fuzz/fuzz_support.h"
#include "server/src/push_reader.h"

using namespace korvane;
using fuzz::check;

namespace {

// What the push reader leaves of a data object.
Json markOf(const Json& data) {
  Json mark = Json::object();
  if (auto it = data.find("_e2e"); it != data.end() && it->is_number_integer()) mark["_e2e"] = *it;
  return mark;
}

void empty(Json& v) {
  if (v.is_object()) v = Json::object();
  if (v.is_array()) v = Json::array();
}

// The keys of the map the server reads, each value left as the push reader
// leaves it.
void keepOnly(Json& map, std::initializer_list<const char*> keys) {
  Json kept = Json::object();
  for (auto& [k, v] : map.items()) {
    for (const char* known : keys)
      if (k == known) kept[k] = v;
  }
  map = std::move(kept);
}

// The tree as the push reader builds it, but for the data objects.
void shape(Json& root) {
  if (!root.is_object()) return empty(root);
  keepOnly(root, {"device", "baseSeq", "logId", "changes"});
  for (auto& [k, v] : root.items()) {
    if (k != "changes" || !v.is_array()) {
      empty(v);
      continue;
    }
    for (Json& c : v) {
      if (!c.is_object()) {
        empty(c);
        continue;
      }
      keepOnly(c, {"entity", "id", "data", "idempotencyKey", "at"});
      for (auto& [ck, cv] : c.items())
        if (ck != "data" || !cv.is_object()) empty(cv);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(fuzz::textOf(data, size));
  std::optional<Json> tree;
  bool deep = false, refused = false;
  try {
    tree = parseJsonBounded(body);
  } catch (const Json::exception&) {
  } catch (const JsonTooDeep&) {
    deep = true;
  }
  // Limits small enough that inputs of a few kilobytes pass them.
  const server::PushLimits limits{.changes = 40, .recordBytes = 1000};
  server::PushTexts texts;
  std::optional<Json> read;
  bool overLimits = false;
  try {
    read = server::readPushBody(body, texts, limits);
  } catch (const Json::exception&) {
  } catch (const server::PushRefused& e) {
    (e.status == 413 ? overLimits : refused) = true;
  }
  if (overLimits) {
    // Read again without them: what else it refuses comes after the limit.
    try {
      read = server::readPushBody(body, texts, {.changes = SIZE_MAX, .recordBytes = SIZE_MAX});
    } catch (const Json::exception&) {
    } catch (const server::PushRefused& e) {
      check(e.status != 413, "Push-Leser lehnt ohne Grenzen als zu groß ab");
      refused = true;
    }
  }
  check(tree.has_value() == read.has_value(), "Push-Leser und JSON-Leser urteilen verschieden");
  check(deep == refused, "Push-Leser und JSON-Leser urteilen über die Tiefe verschieden");
  if (!tree) return 0;
  check(*tree == Json::parse(body), "Begrenzter JSON-Leser liest anders als Json::parse");
  Json expected = *tree;
  shape(expected);
  std::size_t kept = 0;
  if (expected.is_object())
    if (auto list = expected.find("changes"); list != expected.end() && list->is_array())
      for (std::size_t i = 0; i < list->size(); ++i) {
        Json& c = (*list)[i];
        if (!c.is_object()) continue;
        auto d = c.find("data");
        if (d == c.end() || !d->is_object()) {
          check(i >= texts.size() || !texts[i], "Text ohne Datenobjekt");
          continue;
        }
        check(i < texts.size() && texts[i], "Datenobjekt ohne Text");
        check(Json::parse(*texts[i]) == *d, "Text liest sich anders als das Datenobjekt");
        *d = markOf(*d);
        ++kept;
      }
  check(*read == expected, "Baum des Push-Lesers weicht ab");
  std::size_t texted = 0;
  bool large = false;
  for (const auto& t : texts) {
    texted += t.has_value();
    large = large || (t && t->size() > limits.recordBytes);
  }
  check(texted == kept, "Texte ohne Änderung");
  // A list of changes read twice counts each time: only one that stands in
  // the tree shows that the limit was passed.
  if (auto list = read->find("changes"); list != read->end() && list->size() > limits.changes)
    large = true;
  if (large) check(overLimits, "Push-Leser nimmt über seine Grenzen an");
  return 0;
}

// The sync server's reading of a push: any bytes as the body. It refuses
// exactly what the tree reader refuses; otherwise its tree is the tree
// reader's with each change's data object in its place as the mark alone,
// and each kept text reads as that data object.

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(fuzz::textOf(data, size));
  std::optional<Json> tree;
  try {
    tree = Json::parse(body);
  } catch (const Json::exception&) {
  }
  std::vector<std::optional<std::string>> texts;
  std::optional<Json> read;
  try {
    read = server::readPushBody(body, texts);
  } catch (const Json::exception&) {
  }
  check(tree.has_value() == read.has_value(), "Push-Leser und JSON-Leser urteilen verschieden");
  if (!tree) return 0;
  Json expected = *tree;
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
  for (const auto& t : texts) texted += t.has_value();
  check(texted == kept, "Texte ohne Änderung");
  return 0;
}

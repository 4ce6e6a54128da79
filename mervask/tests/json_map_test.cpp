// The maps of the value tree: their order, lookups, copies and cost.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mervask/src/api/value.h"

namespace korvane::mervask {
namespace {

// The object type Json is built on, for other keys and values.
template <class J>
struct ObjectOf;
template <template <class, class, class...> class O, template <class, class...> class A, class S,
          class B, class I, class U, class F, template <class> class Al,
          template <class, class = void> class Ser, class Bin>
struct ObjectOf<nlohmann::basic_json<O, A, S, B, I, U, F, Al, Ser, Bin>> {
  template <class K, class V>
  using Map = O<K, V>;
};
template <class K, class V>
using ObjectMap = typename ObjectOf<Json>::template Map<K, V>;

// A key that counts how often a map looks at its text.
struct CountedKey : std::string {
  explicit CountedKey(std::string text) : std::string(std::move(text)) {}
  static inline std::size_t looks = 0;
  operator std::string_view() const {
    ++looks;
    return std::string_view(static_cast<const std::string&>(*this));
  }
  friend bool operator==(const CountedKey& a, const CountedKey& b) {
    ++looks;
    return static_cast<const std::string&>(a) == static_cast<const std::string&>(b);
  }
};

// A value that counts its copies.
struct Counted {
  static inline std::size_t copies = 0;
  int n = 0;
  Counted() = default;
  explicit Counted(int n) : n(n) {}
  Counted(const Counted& o) : n(o.n) { ++copies; }
  Counted(Counted&&) noexcept = default;
  Counted& operator=(const Counted& o) {
    n = o.n;
    ++copies;
    return *this;
  }
  Counted& operator=(Counted&&) noexcept = default;
};

std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Keys in an order no sort would give: k0 … k(n-1) shuffled by a fixed step.
std::vector<std::string> scrambled(std::size_t n) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < n; ++i) keys.push_back("k" + std::to_string((i * 7919) % n));
  return keys;
}

TEST(JsonMap, KeepsTheOrderOfInsertionAndFindsEveryKeyAtAnySize) {
  // Below, at and above the size where the index begins, and well above.
  for (std::size_t n : {5, 63, 64, 65, 1000}) {
    SCOPED_TRACE(n);
    const std::vector<std::string> keys = scrambled(n);
    Json j = Json::object();
    for (std::size_t i = 0; i < n; ++i) j[keys[i]] = i;
    ASSERT_EQ(keysOf(j), keys);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_TRUE(j.contains(std::string_view(keys[i])));
      ASSERT_EQ(j.at(keys[i]), i);
    }
    EXPECT_FALSE(j.contains("missing"));
    EXPECT_EQ(j.find("k"), j.end());
    // A key set again keeps its place.
    j[keys[0]] = "again";
    EXPECT_EQ(j.begin().key(), keys[0]);
    EXPECT_EQ(j.begin().value(), "again");
    EXPECT_FALSE(j.emplace(keys[1], "not taken").second);
    EXPECT_EQ(j[keys[1]], 1);

    // Taken out from the middle and from the end, the rest keeps its order.
    Json copy = j;
    std::vector<std::string> left = keys;
    const std::vector<std::string> gone{keys[n / 2], keys[0], keys[n - 1], keys[n - 2]};
    for (const std::string& k : gone) {
      ASSERT_EQ(copy.erase(k), 1u);
      left.erase(std::find(left.begin(), left.end(), k));
    }
    ASSERT_EQ(keysOf(copy), left);
    for (const std::string& k : left) ASSERT_TRUE(copy.contains(k)) << k;
    for (const std::string& k : gone) EXPECT_FALSE(copy.contains(k)) << k;
    copy["new"] = 1;
    EXPECT_EQ(keysOf(copy).back(), "new");
    EXPECT_TRUE(copy.contains("new"));
    // The copy went its own way.
    EXPECT_EQ(keysOf(j), keys);
    EXPECT_TRUE(j.contains(keys[n / 2]));
  }
}

TEST(JsonMap, MapsAreEqualOnlyInTheSameOrder) {
  Json a = Json::parse(R"({"a":1,"b":[1,{"c":2}]})");
  Json b = Json::parse(R"({"a":1,"b":[1,{"c":2}]})");
  Json c = Json::parse(R"({"b":[1,{"c":2}],"a":1})");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(c.dump(), R"({"b":[1,{"c":2}],"a":1})");
  EXPECT_LT(Json::parse(R"({"a":1})"), Json::parse(R"({"a":2})"));
}

TEST(JsonMap, AKeyReadTwiceStaysAtItsFirstPlaceWithItsLastValue) {
  EXPECT_EQ(Json::parse(R"({"a":1,"b":2,"a":3})").dump(), R"({"a":3,"b":2})");
  std::string text = "{";
  for (int i = 0; i < 200; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += R"("k7":"last","k150":null})";
  const Json j = Json::parse(text);
  ASSERT_EQ(j.size(), 200u);
  EXPECT_EQ(std::next(j.begin(), 7).value(), "last");
  EXPECT_TRUE(std::next(j.begin(), 150).value().is_null());
  EXPECT_EQ(j["k199"], 199);
}

// Changes at random, around the size where the index begins and far above
// it, leave the map as they leave a plain list of pairs.
TEST(JsonMap, ChangesLeaveTheMapAsAListOfPairs) {
  std::uint64_t state = 42;
  auto draw = [&](std::uint64_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % below;
  };
  for (auto [keySpace, steps] : {std::pair{80, 20000}, std::pair{3000, 6000}}) {
    ObjectMap<std::string, int> map;
    std::vector<std::pair<std::string, int>> list;
    auto at = [&](const std::string& k) {
      return std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.first == k; });
    };
    for (int step = 0; step < steps; ++step) {
      const std::string k = "k" + std::to_string(draw(keySpace));
      switch (draw(10)) {
        case 0:
        case 1:
          map.erase(k);
          if (auto it = at(k); it != list.end()) list.erase(it);
          break;
        case 2:
          if (!list.empty()) {
            const auto from = static_cast<std::ptrdiff_t>(draw(list.size()));
            const auto to = from + static_cast<std::ptrdiff_t>(draw(list.size() - from) % 4);
            map.erase(map.begin() + from, map.begin() + to);
            list.erase(list.begin() + from, list.begin() + to);
          }
          break;
        case 3:
          if (draw(50) == 0) {
            ObjectMap<std::string, int> copy(map);
            map = std::move(copy);
          }
          break;
        default:
          map[k] = step;
          if (auto it = at(k); it != list.end())
            it->second = step;
          else
            list.emplace_back(k, step);
      }
      if (step % 97 == 0 || map.size() != list.size()) {
        ASSERT_EQ(map.size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
          ASSERT_EQ(std::next(map.begin(), static_cast<std::ptrdiff_t>(i))->first, list[i].first);
          ASSERT_EQ(map.at(list[i].first), list[i].second) << list[i].first;
        }
        for (int probe = 0; probe < 20; ++probe) {
          const std::string p = "k" + std::to_string(draw(keySpace));
          ASSERT_EQ(map.contains(p), at(p) != list.end()) << p;
        }
      }
    }
  }
}

// A map of n keys is built with a few looks at keys per key, however many
// keys it holds; a scan of every key before would take n * n / 2. The hash's
// point is drawn per process: about 4.5 looks a key, a rare point gives runs
// of up to about 30, hence the room (still 100 times below a scan).
TEST(JsonMap, LooksAtAFewKeysPerKeyHoweverManyItHolds) {
  constexpr std::size_t n = 20000;
  ObjectMap<CountedKey, int> map;
  std::vector<CountedKey> keys;
  for (std::size_t i = 0; i < n; ++i) keys.emplace_back("key" + std::to_string(i));
  CountedKey::looks = 0;
  for (std::size_t i = 0; i < n; ++i) map[keys[i]] = static_cast<int>(i);
  for (std::size_t i = 0; i < n; i += 97) EXPECT_EQ(map.find(keys[i])->second, static_cast<int>(i));
  EXPECT_LT(CountedKey::looks, 100 * n);
  EXPECT_EQ(map.size(), n);
}

// std::vector would copy every value (and its whole subtree) whenever a map
// grows, since a pair with a const key cannot be moved.
TEST(JsonMap, GrowingMovesTheValuesWithoutCopyingThem) {
  ObjectMap<std::string, Counted> map;
  Counted::copies = 0;
  for (int i = 0; i < 1000; ++i) map.emplace("k" + std::to_string(i), Counted(i));
  map.erase(map.begin() + 10);
  map.erase(std::string_view("k500"));
  EXPECT_EQ(Counted::copies, 0u);
  EXPECT_EQ(map.size(), 998u);
  EXPECT_EQ(map.at("k11").n, 11);
  EXPECT_EQ(std::next(map.begin(), 10)->first, "k11");
}

}  // namespace
}  // namespace korvane::mervask

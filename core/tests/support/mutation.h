#pragma once

// Random mutants of sample inputs, for the tests that feed readers what
// clients and other programs might send: flipped bytes, cut, doubled and
// moved spans, inserted tokens of the format. The seed is fixed, so a
// failure repeats; KORVANE_FUZZ_COUNT raises the count for long runs
// (tools/fuzz_*.sh).

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::testing {

// The number of cases to run: the given default, or KORVANE_FUZZ_COUNT.
inline int fuzzCount(int fallback) {
  const char* env = std::getenv("KORVANE_FUZZ_COUNT");
  if (!env) return fallback;
  int n = std::atoi(env);
  return n > 0 ? n : fallback;
}

class Mutator {
 public:
  explicit Mutator(std::uint64_t seed, std::vector<std::string> tokens = {})
      : rng_(seed), tokens_(std::move(tokens)) {}

  // A number in [0, n).
  std::size_t below(std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  // One to four mutations of the input.
  std::string operator()(std::string_view input) {
    std::string s(input);
    for (std::size_t k = 0, n = 1 + below(4); k < n; ++k) mutateOnce(s);
    return s;
  }

 private:
  void mutateOnce(std::string& s) {
    const std::size_t at = below(s.size() + 1);
    const std::size_t len = 1 + below(std::min<std::size_t>(64, s.size() + 1));
    switch (below(tokens_.empty() ? 5 : 6)) {
      case 0:  // flip a byte
        if (!s.empty()) s[below(s.size())] = static_cast<char>(below(256));
        break;
      case 1:  // cut a span
        s.erase(std::min(at, s.size()), len);
        break;
      case 2:  // double a span
        s.insert(std::min(at, s.size()), s.substr(std::min(at, s.size()), len));
        break;
      case 3:  // move a span elsewhere
        if (!s.empty()) {
          std::string span = s.substr(std::min(at, s.size()), len);
          s.erase(std::min(at, s.size()), len);
          s.insert(below(s.size() + 1), span);
        }
        break;
      case 4:  // cut off the end
        s.resize(std::min(at, s.size()));
        break;
      default:  // a token of the format
        s.insert(std::min(at, s.size()), tokens_[below(tokens_.size())]);
    }
  }

  std::mt19937_64 rng_;
  std::vector<std::string> tokens_;
};

}  // namespace korvane::testing

#pragma once

// Random mutants of sample inputs for the robustness tests of readers:
// flipped bytes, cut and doubled spans, and inserted tokens that the reader
// treats specially. The seed is fixed, so every run sees the same mutants and
// a failure names the mutant it found (kept under <build>/testout/<topic>/).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane::testing {

class Mutator {
 public:
  explicit Mutator(std::vector<std::string> tokens, std::uint32_t seed = 20250101)
      : tokens_(std::move(tokens)), rng_(seed) {}

  // One mutant: one to three edits of the input.
  std::string operator()(std::string_view input) {
    std::string s(input);
    for (int edits = pick(1, 3); edits > 0; --edits) edit(s);
    return s;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::size_t at(std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size)(rng_);
  }
  // A span length that is mostly short, sometimes long.
  std::size_t span(std::size_t size) {
    std::size_t most = pick(0, 3) == 0 ? size / 4 : 64;
    return std::uniform_int_distribution<std::size_t>(1, std::max<std::size_t>(1, most))(rng_);
  }

  void edit(std::string& s) {
    switch (tokens_.empty() ? pick(0, 2) : pick(0, 3)) {
      case 0:  // flip a byte, or a single bit
        if (!s.empty()) {
          std::size_t p = at(s.size() - 1);
          s[p] = static_cast<char>(pick(0, 1) ? pick(0, 255) : s[p] ^ (1 << pick(0, 7)));
        }
        break;
      case 1: {  // cut a span
        std::size_t p = at(s.size());
        s.erase(p, span(s.size()));
        break;
      }
      case 2: {  // double a span in place
        std::size_t p = at(s.size());
        std::string piece = s.substr(p, span(s.size()));
        s.insert(p, piece);
        break;
      }
      default:
        s.insert(at(s.size()),
                 tokens_[static_cast<std::size_t>(pick(0, static_cast<int>(tokens_.size()) - 1))]);
    }
  }

  std::vector<std::string> tokens_;
  std::mt19937 rng_;
};

// The number of mutants per input: the environment variable when set (the
// fuzz script passes a larger one), else `fallback`.
inline std::size_t mutantCount(const char* variable, std::size_t fallback) {
  const char* v = std::getenv(variable);
  if (v == nullptr || *v == '\0') return fallback;
  return static_cast<std::size_t>(std::strtoull(v, nullptr, 10));
}

// Calls `call` on `count` mutants of `input`. Each call must return, or
// throw an `Allowed` exception, within `limit`; the first mutant that does
// otherwise fails the test and is kept as <name>-<n>.bin.
template <class Allowed>
void expectEveryMutantHandled(const std::string& topic, const std::string& name,
                              std::string_view input, std::size_t count, Mutator& mutate,
                              const std::function<void(const std::string&)>& call,
                              std::chrono::milliseconds limit) {
  for (std::size_t n = 0; n < count; ++n) {
    const std::string mutant = mutate(input);
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    try {
      call(mutant);
    } catch (const Allowed&) {
    } catch (const std::exception& e) {
      failure = std::string("unexpected exception: ") + e.what();
    } catch (...) {
      failure = "unexpected exception of another type";
    }
    const auto took = std::chrono::steady_clock::now() - start;
    if (failure.empty() && took > limit)
      failure =
          "took " +
          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
          " ms";
    if (!failure.empty()) {
      const auto kept = testOutDir(topic) / (name + "-" + std::to_string(n) + ".bin");
      writeOut(kept, mutant);
      ADD_FAILURE() << name << ", mutant " << n << ": " << failure << " (kept as " << kept << ")";
      return;
    }
  }
}

}  // namespace korvane::testing

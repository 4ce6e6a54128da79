#pragma once

// Random damage for the mutation tests: FinTS bytes with flipped bits,
// separators added or lost, binary lengths changed, or cut short.

#include <cstdlib>
#include <random>
#include <string>

namespace korvane::fints::testing {

inline std::string mutate(std::string bytes, std::mt19937& rng) {
  if (bytes.empty()) return bytes;
  const auto pick = [&rng](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  static const std::string separators = "'+:?@";
  switch (pick(5)) {
    case 0:  // byte flips
      for (int i = 0, n = 1 + static_cast<int>(pick(4)); i < n; ++i)
        bytes[pick(bytes.size())] ^= static_cast<char>(1 << pick(8));
      break;
    case 1:  // a separator more
      bytes.insert(pick(bytes.size()), 1, separators[pick(separators.size())]);
      break;
    case 2: {  // a separator less
      const std::size_t at = bytes.find_first_of(separators, pick(bytes.size()));
      if (at != std::string::npos) bytes.erase(at, 1);
      break;
    }
    case 3: {  // a binary length changed
      const std::size_t at = bytes.find('@', pick(bytes.size()));
      if (at != std::string::npos && at + 1 < bytes.size())
        bytes.insert(at + 1, std::to_string(pick(3) == 0 ? 99999999 : pick(40)));
      break;
    }
    default:  // truncated
      bytes.resize(pick(bytes.size()));
  }
  return bytes;
}

// A bounded run: KORVANE_MUTATION_SECONDS (default `seconds`) and
// KORVANE_MUTATION_SEED (default `seed`) let tools/ run it longer.
struct MutationBudget {
  unsigned seed;
  double seconds;
  static MutationBudget from(unsigned seed, double seconds);
};

inline MutationBudget MutationBudget::from(unsigned seed, double seconds) {
  if (const char* s = std::getenv("KORVANE_MUTATION_SEED"))
    seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  if (const char* s = std::getenv("KORVANE_MUTATION_SECONDS")) seconds = std::strtod(s, nullptr);
  return {seed, seconds};
}

}  // namespace korvane::fints::testing

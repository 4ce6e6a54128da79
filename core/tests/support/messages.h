#pragma once

// The message a refused operation fails with, for comparing it whole.

#include <exception>
#include <string>

namespace korvane::testing {

// "(kein Fehler)" when the operation went through.
template <class F>
std::string messageOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(kein Fehler)";
}

}  // namespace korvane::testing

#pragma once

#include <stdexcept>
#include <string>

namespace korvane {

// A domain rule refuses the operation; the message is German and shown as is.
class StateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text or value does not have the form it must have.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An argument is outside what the function accepts (also unknown enum names).
class ArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A JSON value has the wrong type for its field, or a required key is missing.
class TypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace korvane

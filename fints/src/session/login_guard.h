#pragma once

// Holds the PIN for the dialogs of one client, in memory only, and forgets
// it (overwriting the buffer) at close.

#include <string>

namespace korvane::fints {

class LoginGuard {
 public:
  explicit LoginGuard(std::string pin);
  ~LoginGuard();
  LoginGuard(const LoginGuard&) = delete;
  LoginGuard& operator=(const LoginGuard&) = delete;

  // The PIN; the state error of a closed client once it was forgotten.
  const std::string& pin() const;
  // A message carrying the PIN went out.
  void loginSent() { ++loginsSent_; }
  int loginsSent() const { return loginsSent_; }
  void forget();
  bool forgotten() const { return forgotten_; }
  // Never shows the PIN.
  std::string debugText() const { return "LoginGuard(…)"; }

 private:
  std::string pin_;
  bool forgotten_ = false;
  int loginsSent_ = 0;
};

}  // namespace korvane::fints

#include "fints/src/session/login_guard.h"

#include "fints/src/core/errors.h"
#include "fints/src/util/secret.h"

namespace korvane::fints {

LoginGuard::LoginGuard(std::string pin) : pin_(std::move(pin)) {}

LoginGuard::~LoginGuard() { forget(); }

const std::string& LoginGuard::pin() const {
  if (forgotten_) throw clientClosedError();
  return pin_;
}

void LoginGuard::forget() {
  cleanse(pin_);
  pin_.shrink_to_fit();
  forgotten_ = true;
}

}  // namespace korvane::fints

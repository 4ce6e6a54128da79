#pragma once

// Secrets of this device (database key, API token, passwords), kept by the
// operating system's credential store in the program and in memory in tests.

#include <map>
#include <optional>
#include <string>

#include "core/src/base/errors.h"

namespace korvane {

// The operating system's credential store could not be reached or refused
// the access: secrets cannot be kept protected on this device. The message
// is for the user; `detail` holds the store's own words for the error log.
class KeyringUnavailable : public StateError {
 public:
  KeyringUnavailable(const std::string& message, std::string detail)
      : StateError(message), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // None when the entry is absent; throws (KeyringUnavailable from the
  // system's store) when the store cannot be reached at all.
  virtual std::optional<std::string> read(const std::string& name) = 0;
  virtual void write(const std::string& name, const std::string& value) = 0;
  // Removing an absent entry is no failure.
  virtual void remove(const std::string& name) = 0;
};

// QtKeychain (libsecret on Linux, the credential manager on Windows) under the
// service name "korvane". Each call waits for its job on a local event loop.
class KeychainCredentialStore : public CredentialStore {
 public:
  std::optional<std::string> read(const std::string& name) override;
  void write(const std::string& name, const std::string& value) override;
  void remove(const std::string& name) override;
};

class MemoryCredentialStore : public CredentialStore {
 public:
  std::optional<std::string> read(const std::string& name) override;
  void write(const std::string& name, const std::string& value) override;
  void remove(const std::string& name) override;

  std::map<std::string, std::string> entries;
  // Fault injection for tests: reads throw this text; writes are dropped;
  // every call fails as a system without keyring does, with this detail.
  std::optional<std::string> readFailure;
  bool forgetWrites = false;
  std::optional<std::string> unavailable;
};

// What a failing keychain means for the user, in German.
enum class KeychainProblem { missing, refused, failed };
std::string keychainProblem(KeychainProblem problem);

// The program's store; a process-wide instance so that the opening of the
// database and the settings reach the same entries.
CredentialStore& defaultCredentialStore();

}  // namespace korvane

#pragma once

// What the application gives the client to reach one bank with one login,
// and the checks that keep bad input off the wire: the PIN's form and length,
// and one canonical, safe form of the bank's address.

#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/errors.h"

namespace korvane::fints {

// An invalid argument, named; what() is "Invalid argument (name): message".
class FinTsArgumentError : public ArgumentError {
 public:
  FinTsArgumentError(std::string name, std::string message)
      : ArgumentError("Invalid argument (" + name + "): " + message),
        name_(std::move(name)),
        message_(std::move(message)) {}
  const std::string& name() const { return name_; }
  const std::string& message() const { return message_; }

 private:
  std::string name_;
  std::string message_;
};

// An http(s) address in its parts; `toString` writes it back.
struct WebAddress {
  std::string scheme;  // lower case
  std::optional<std::string> userInfo{};
  std::optional<std::string> host{};  // none without an authority; IPv6 without brackets
  std::optional<int> port{};
  std::string path{};
  std::optional<std::string> query{};
  std::optional<std::string> fragment{};

  // Splits the text; "Not a valid URL" (named "url") for a bad port.
  static WebAddress parse(std::string_view text);
  std::string toString() const;
};

// The normalised address: lower-case host, Punycode labels, IPv4 in dotted
// decimal, compressed IPv6, "/" for an empty path, "'" as %27 in the query.
// Other schemes and addresses without host come back unchanged.
std::string webUrl(std::string_view url);
// webUrl, and only https without credentials.
std::string requireSecureUrl(std::string_view url);
const std::string& requirePin(const std::string& pin);
// A limit counts when present and at least 1.
void requirePinLength(std::string_view pin, std::optional<int> maximum, std::optional<int> minimum);

class FinTsConfig {
 public:
  struct Args {
    std::string url;
    std::string bankCode;
    std::string userId;
    std::optional<std::string> customerId{};
    std::string productId;
    std::string productVersion = "1.0";
    std::string countryCode = "280";
  };
  // Fails with a FinTsArgumentError naming the field.
  explicit FinTsConfig(const Args& args);

  const std::string& url() const { return url_; }
  const std::string& bankCode() const { return bankCode_; }
  const std::string& userId() const { return userId_; }
  const std::optional<std::string>& customerId() const { return customerId_; }
  const std::string& productId() const { return productId_; }
  const std::string& productVersion() const { return productVersion_; }
  const std::string& countryCode() const { return countryCode_; }

 private:
  std::string url_, bankCode_, userId_;
  std::optional<std::string> customerId_;
  std::string productId_, productVersion_, countryCode_;
};

}  // namespace korvane::fints

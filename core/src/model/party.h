#pragma once

// The parties of the invoice model: seller, buyer and delivery party, built
// from a document and the company settings. Plain values without JSON form.

#include <optional>
#include <string>

namespace korvane {

struct Address {
  std::string street{};
  std::optional<std::string> extra{};  // none when the source line is empty
  std::string postcode{};
  std::string city{};
  std::string countryCode{};

  bool operator==(const Address&) const = default;
};

struct Contact {
  std::string name{};
  std::string phone{};
  std::string email{};

  bool operator==(const Contact&) const = default;
};

struct DeliveryParty {
  std::string name{};
  Address address{};

  bool operator==(const DeliveryParty&) const = default;
};

struct Party {
  std::optional<std::string> taxRegistration{};
  std::optional<std::string> legalInfo{};
  std::optional<std::string> website{};
  std::string name{};
  Address address{};
  std::optional<std::string> vatId{};
  std::optional<std::string> taxNumber{};
  std::string email{};
  std::optional<Contact> contact{};

  bool operator==(const Party&) const = default;
};

}  // namespace korvane

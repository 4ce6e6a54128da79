/*
 * Pins how bank addresses are normalised and which addresses, settings and PINs are refused.
 * Refusals are compared as "name: message", so a case fixes both the field blamed and the wording.
 * webUrl only normalises, while requireSecureUrl also demands https, a host and no credentials.
 * The configuration tests each spoil a copy of one good set of arguments.
 */
#include "fints/src/core/config.h"

#include <gtest/gtest.h>

namespace korvane::fints {
namespace {

// Catches only FinTsArgumentError; an exception of another type fails the test by itself.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const FinTsArgumentError& e) {
    return e.name() + ": " + e.message();
  }
  return "passed";
}

TEST(FintsAddress, NormalisesHttpAddresses) {
  // Numeric hosts follow the old IPv4 forms: in "127.1" the last part fills the remaining three
  // bytes, 0x marks hex, and a leading 0 marks octal, so 017700000001 is 0x7F000001, or 127.0.0.1.
  // A last label such as "1a" is no number and stays a name. In IPv6 a run of zero groups shrinks
  // to "::", but single zero groups stay.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"HTTPS://Bank.Example.DE", "https://bank.example.de/"},
      {"https://b\u00e4nk.de/fints?a='x'", "https://xn--bnk-qla.de/fints?a=%27x%27"},
      {"https://M\u00dcNCHEN.de/", "https://xn--mnchen-3ya.de/"},
      {"https://xn--abc.de/", "https://xn--abc.de/"},
      {"https://0x7f.1/", "https://127.0.0.1/"},
      {"https://127.1:8443/p", "https://127.0.0.1:8443/p"},
      {"https://017700000001/", "https://127.0.0.1/"},
      {"https://1.2.3.4./", "https://1.2.3.4/"},
      {"https://host.1a/", "https://host.1a/"},
      {"https://[2001:0db8:0000:0000:0000:0000:0000:0001]/", "https://[2001:db8::1]/"},
      {"https://[1:0:1:0:1:0:1:0]/", "https://[1:0:1:0:1:0:1:0]/"},
      {"http://bank.de", "http://bank.de/"},
      {"mailto:someone@bank.de", "mailto:someone@bank.de"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(webUrl(in), out) << in;
}

TEST(FintsAddress, RefusesWhatCannotBeSent) {
  // The plain http address here is one that webUrl would accept; only the secure check refuses it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://256.1.1.1/", "url: Not a valid URL"},
      {"https://1.2.3.4.5/", "url: Not a valid URL"},
      {"https://bank.de:70000/", "url: Not a valid URL"},
      {"https://xn--b\u00e4nk.de/", "url: Not a valid URL"},
      {"https://ba%zznk.de/", "url: Not a valid URL"},
      {"https://ba%20nk.de/", "url: Not a valid URL"},
      {"https://\u03b1.de/",
       "url: The host has characters this package cannot convert to punycode"},
      {"http://bank.de/", "url: PIN/TAN requires an https URL"},
      {"https://user:pw@bank.de/", "url: The URL must not contain credentials"},
      {"bank.de/fints", "url: The URL has no host"},
      {"https://[::g]/", "url: Not a valid URL"},
  };
  for (const auto& [in, message] : cases)
    EXPECT_EQ(failure([&] { requireSecureUrl(in); }), message) << in;
  EXPECT_EQ(requireSecureUrl("https://Bank.de"), "https://bank.de/");
}

TEST(FintsConfig, ChecksEveryFieldInOrder) {
  const FinTsConfig::Args good{"https://fints.bank.de/", "12030000", "kunde1", std::nullopt,
                               "PRODUKT123"};
  const FinTsConfig config(good);
  EXPECT_EQ(config.bankCode(), "12030000");
  EXPECT_EQ(config.productVersion(), "1.0");
  EXPECT_EQ(config.countryCode(), "280");
  EXPECT_EQ(config.customerId(), std::nullopt);

  // Works on a fresh copy each time, so one case can't affect the next.
  auto with = [&](auto change) {
    auto a = good;
    change(a);
    return failure([&] { FinTsConfig{a}; });
  };
  EXPECT_EQ(with([](auto& a) { a.bankCode = "1203000"; }),
            "bankCode: A German bank code (BLZ) has eight digits");
  EXPECT_EQ(with([](auto& a) { a.bankCode = " "; }), "bankCode: Must not be empty");
  EXPECT_EQ(with([](auto& a) { a.countryCode = "28"; }),
            "countryCode: Must be three digits, 280 for Germany");
  // The eight-digit rule holds for the German country code only; with "040" a bank code of letters
  // passes.
  EXPECT_EQ(with([](auto& a) {
              a.countryCode = "040";
              a.bankCode = "ATX";
            }),
            "passed");
  EXPECT_EQ(with([](auto& a) { a.userId = ""; }), "userId: Must not be empty");
  EXPECT_EQ(with([](auto& a) { a.customerId = " "; }), "customerId: Must not be empty");
  EXPECT_EQ(with([](auto& a) { a.productId = ""; }), "productId: Must not be empty");
  EXPECT_EQ(with([](auto& a) { a.productVersion = ""; }), "productVersion: Must not be empty");
  // With two bad fields the address is reported, which fixes the order of the checks.
  EXPECT_EQ(with([](auto& a) {
              a.url = "http://x.de";
              a.userId = "";
            }),
            "url: PIN/TAN requires an https URL");
}

TEST(FintsConfig, PinChecks) {
  EXPECT_EQ(failure([] { requirePin(" 1234"); }), "pin: The PIN begins or ends with a blank");
  EXPECT_EQ(failure([] { requirePin("  "); }), "pin: The PIN is empty");
  // The maximum comes before the minimum in the arguments.
  EXPECT_EQ(failure([] { requirePinLength("1234", 6, 5); }),
            "pin: The bank takes PINs of at least 5 and at most 6 characters");
  EXPECT_EQ(failure([] { requirePinLength("12345678", 6, std::nullopt); }),
            "pin: The bank takes PINs of at most 6 characters");
  // A limit of 0 means no limit; taken literally, a maximum of 0 would refuse this PIN.
  EXPECT_EQ(failure([] { requirePinLength("1", 0, 0); }), "passed");
  // Five umlauts take ten bytes in UTF-8, so this passes only if characters are counted.
  EXPECT_EQ(failure([] { requirePinLength("\u00e4\u00e4\u00e4\u00e4\u00e4", 5, 5); }), "passed");
}

}  // namespace
}  // namespace korvane::fints

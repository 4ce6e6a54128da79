#pragma once

// A customer, a supplier or both: identity, main address, tax and e-invoice
// data, defaults that documents take over, personal ledger accounts, bank
// data, further addresses, contact persons, tags and recurring inspections.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/src/base/model.h"
#include "core/src/model/staff_inspections_record.h"
#include "core/src/model/tax_key.h"

namespace korvane {

enum class ContactRole { customer, supplier, both };

inline constexpr std::array<EnumEntry<ContactRole>, 3> kContactRoles{{
    {ContactRole::customer, "customer", ""},
    {ContactRole::supplier, "supplier", ""},
    {ContactRole::both, "both", ""},
}};

inline std::string_view name(ContactRole r) { return enumName(kContactRoles, r); }

enum class AddressKind { billing, delivery, postal, pickup, other };

inline constexpr std::array<EnumEntry<AddressKind>, 5> kAddressKinds{{
    {AddressKind::billing, "billing", "Rechnungsanschrift"},
    {AddressKind::delivery, "delivery", "Lieferanschrift"},
    {AddressKind::postal, "postal", "Postanschrift"},
    {AddressKind::pickup, "pickup", "Abholanschrift"},
    {AddressKind::other, "other", "Sonstige Anschrift"},
}};

inline std::string_view name(AddressKind k) { return enumName(kAddressKinds, k); }
inline std::string_view label(AddressKind k) { return enumLabel(kAddressKinds, k); }

struct ContactPerson {
  std::string id = newId();
  std::string salutation{};
  std::string firstName{};
  std::string lastName{};
  std::string position{};
  std::string email{};
  std::string phone{};
  std::string mobile{};
  bool isPrimary = false;

  static ContactPerson fromJson(const Json& map);
  Json toJson() const;

  // Salutation, first and last name, empty ones left out, one blank between.
  std::string fullName() const;

  friend bool operator==(const ContactPerson&, const ContactPerson&) = default;
};

struct ContactAddress {
  std::string id = newId();
  AddressKind kind = AddressKind::other;
  std::string name{};  // replaces the contact's name as recipient
  std::string street{};
  std::string extra{};
  std::string postcode{};
  std::string city{};
  std::string countryCode = "DE";
  bool isDefault = false;

  static ContactAddress fromJson(const Json& map);
  Json toJson() const;

  // "Name, Street, 12345 City" with empty parts left out.
  std::string oneLine() const;

  friend bool operator==(const ContactAddress&, const ContactAddress&) = default;
};

struct ContactRecord {
  std::string id = newId();
  std::string number{};
  ContactRole role = ContactRole::customer;
  bool isCompany = true;
  std::string name{};
  std::string contactPerson{};  // free text, used when no ContactPerson is chosen
  std::string street{};
  std::string addressExtra{};
  std::string postcode{};
  std::string city{};
  std::string countryCode = "DE";
  std::string email{};
  std::string invoiceEmail{};  // empty: email serves
  std::string phone{};
  std::string vatId{};
  std::string leitwegId{};
  std::string xrechnungSyntax{};  // "cii" or "ubl"; empty: the firm's default
  std::string language{};         // empty: "de"
  std::optional<std::int64_t> paymentDays{};
  std::optional<TaxKey> defaultTaxKey{};
  std::optional<Decimal> discountPercent{};
  std::string website{};
  std::optional<LocalDateTime> exemptionCertificateUntil{};
  std::string notes{};
  std::string debtorAccount{};
  std::string creditorAccount{};
  std::vector<ContactAddress> addresses{};
  std::vector<ContactPerson> persons{};
  std::vector<std::string> tags{};
  std::vector<InspectionItem> inspections{};
  std::string iban{};
  std::string bic{};

  static ContactRecord fromJson(const Json& map);
  Json toJson() const;

  // name, or "(ohne Namen)"
  std::string displayName() const;
  // Made from the flat fields on every call: id "main", kind billing.
  ContactAddress mainAddress() const;
  // mainAddress first, then the further addresses.
  std::vector<ContactAddress> allAddresses() const;
  std::optional<ContactAddress> addressById(std::string_view id) const;
  // The default (else first) further address of the kind; for billing the
  // main address when there is none.
  std::optional<ContactAddress> defaultAddress(AddressKind kind) const;
  // The first person marked primary, else the first person.
  std::optional<ContactPerson> primaryPerson() const;
  std::optional<ContactPerson> personById(std::string_view id) const;

  friend bool operator==(const ContactRecord&, const ContactRecord&) = default;
};

// A contact's codes as stored, however they were typed (editor, import or
// the local API): the country code in upper case without the blanks around
// it (no-break spaces too), the VAT identification number in upper case
// without blanks.
std::string countryCodeOf(std::string_view text);
std::string vatIdOf(std::string_view text);

}  // namespace korvane

#pragma once

// XRechnung 3.0 / EN 16931 invoices in UN/CEFACT CII D16B syntax. The shared
// value formats and the serialiser of both XRechnung writers live here too.

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/sales/invoice.h"

namespace korvane {

// BT-24 of an XRechnung 3.0 document.
inline constexpr std::string_view kXRechnung30Id =
    "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
// BT-24 of a plain EN 16931 document (the Factur-X XML inside our PDFs).
inline constexpr std::string_view kEn16931Id = "urn:cen.eu:en16931:2017";
// BT-23: the PEPPOL BIS Billing 3.0 business process.
inline constexpr std::string_view kPeppolBillingProcess =
    "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";

struct XRechnungCiiWriter {
  std::string specificationId;

  // The complete document. Throws StateError with the German reasons of
  // xrechnung::problems when a receiver's business rules would reject it.
  std::string write(const Invoice& invoice) const;

  static const XRechnungCiiWriter xrechnung;  // the XRechnung file
  static const XRechnungCiiWriter en16931;    // embedded into PDF invoices
};

inline const XRechnungCiiWriter XRechnungCiiWriter::xrechnung{std::string(kXRechnung30Id)};
inline const XRechnungCiiWriter XRechnungCiiWriter::en16931{std::string(kEn16931Id)};

// What the CII and UBL writers share.
namespace xrechnung {

// Two decimals, halves away from zero: 1190.00, -12.50, 19.00.
std::string amount(const Decimal& v);
// The billed quantity exactly as the line amount uses it: 2.5, 10, 1.23456.
std::string quantity(const Decimal& v);
// The IBAN without its spaces.
std::string payeeIban(const Invoice& invoice);

// Why a receiver's business rules would reject the e-invoice of this invoice,
// in German, one reason an entry; empty when it can be written. The writers
// refuse such an invoice, and the PDF leaves the embedded XML out.
std::vector<std::string> problems(const Invoice& invoice);

// The invoice as both writers write it, where EN 16931 wants a form the model
// does not hold: a negative price is written as a negative quantity at the
// positive price (BR-27), and under "not subject to VAT" neither party's VAT
// identifier appears, the seller's tax number identifying the seller instead
// (BR-O-02, BR-CO-26). The amounts stay the same.
Invoice forWriting(const Invoice& invoice);

// Throws StateError "E-Rechnung nicht möglich:" with the problems, one a line.
void refuseProblems(const Invoice& invoice);

// A text as XML 1.0 can hold it: control characters, bytes that are no UTF-8
// and the noncharacters U+FFFE and U+FFFF dropped, white space collapsed.
std::string cleanText(std::string_view value);
// Appends a child element without content (a container, or an empty-element tag).
pugi::xml_node node(pugi::xml_node parent, const char* name);
// Appends an element holding the text, trimmed and with every run of white
// space made one blank; an empty text gives a start tag and an end tag.
pugi::xml_node text(pugi::xml_node parent, const char* name, std::string_view value);
// A new document with its XML declaration (version 1.0, UTF-8).
void declare(pugi::xml_document& doc);
// Two-space indentation, one element a line, no line break at the end.
std::string serialize(const pugi::xml_document& doc);

}  // namespace xrechnung
}  // namespace korvane

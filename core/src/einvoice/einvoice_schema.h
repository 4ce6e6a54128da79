#pragma once

// The schema check of a received e-invoice: libxml2 against the published
// XSDs, which are compiled into the program (einvoice/schemas/). Nothing is
// ever loaded from a file or the network: the only documents libxml2 may open
// are those compiled-in schemas.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

enum class InvoiceSchema {
  ciiD16b,
  ublInvoice,
  ublCreditNote,
  facturXMinimum,
  facturXBasicWl,
  facturXBasic,
  facturXEn16931,
  facturXExtended,
};

// "CII D16B", "UBL 2.1", "Factur-X EN 16931", ...
std::string_view schemaName(InvoiceSchema schema);

// The Factur-X (ZUGFeRD 2) profile schema that a CII invoice naming this
// guideline (BT-24) must also meet; none for XRechnung and for any other
// guideline.
std::optional<InvoiceSchema> facturXSchemaFor(std::string_view guidelineId);

// The first violation of the schemas, checked in the order given, in German
// ("Schema CII D16B: Element „TypeCode“ in Zeile 4 ist an dieser Stelle nicht
// erlaubt, erwartet wird „ID“"); none when the text meets all of them. Each
// schema is compiled on its first use and kept for the rest of the run; the
// text is parsed once. Thread-safe.
std::optional<std::string> schemaViolation(std::string_view xmlText,
                                           const std::vector<InvoiceSchema>& schemas);

}  // namespace korvane

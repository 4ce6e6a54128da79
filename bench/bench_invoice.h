#pragma once

// The invoice of the PDF benchmarks: a firm with every field the embedded
// e-invoice needs, and `lines` positions.

#include <string>

#include "core/src/base/decimal.h"
#include "core/src/sales/invoice.h"

namespace korvane::bench {

inline Invoice benchInvoice(int lines) {
  using korvane::operator""_d;
  Invoice inv;
  inv.number = "2024-17";
  inv.issueDate = Date{2024, 3, 5};
  // A firm whose data the embedded e-invoice needs in full.
  inv.seller = {.name = "Muster Bau GmbH",
                .address = {.street = "Hauptstraße 1", .postcode = "50667", .city = "Köln"},
                .vatId = "DE123456789",
                .email = "info@muster-bau.de",
                .contact = Contact{
                    .name = "Anna Muster", .phone = "0221 123456", .email = "info@muster-bau.de"}};
  inv.buyer = {.name = "Bäckerei Groß",
               .address = {.street = "Ringstraße 5", .postcode = "20095", .city = "Hamburg"}};
  inv.paymentInstructions = {.iban = "DE02120300000000202051"};
  for (int i = 1; i <= lines; ++i) {
    inv.lines.push_back({.id = std::to_string(i),
                         .name = "Mauerwerk KS 17,5 cm, Position " + std::to_string(i),
                         .quantity = "12.5"_d,
                         .unitCode = "MTK",
                         .netPrice = "48.20"_d,
                         .taxRate = i % 7 ? "19"_d : "7"_d});
  }
  return inv;
}

}  // namespace korvane::bench

#pragma once

// A draft invoice that finalising accepts, and the firm settings it needs:
// the common start of the tests that finalise, number or seal a document.

#include <string>

#include "core/src/model/company_settings.h"
#include "core/src/model/sales_doc.h"

namespace korvane::testing {

inline SalesDoc draftInvoice(std::string buyer = "Bau GmbH") {
  SalesDoc d;
  d.type = DocType::invoice;
  d.date = LocalDateTime(Date::parse("2025-05-10"));
  d.buyerName = std::move(buyer);
  d.buyerStreet = "Hauptstr. 1";
  d.buyerPostcode = "10115";
  d.buyerCity = "Berlin";
  DocLine line;
  line.name = "Fliesen legen";
  line.quantity = 2;
  line.price = Decimal::parse("50");
  d.lines.push_back(line);
  return d;
}

inline CompanySettings readyFirm() {
  CompanySettings c;
  c.name = "Muster Bau GmbH";
  c.street = "Werkstr. 3";
  c.postcode = "50667";
  c.city = "Köln";
  c.taxNumber = "214/5678/0123";
  return c;
}

}  // namespace korvane::testing

#pragma once

// A small construction project and its progress invoices, for the tests of
// measurement sheets and billing.

#include <string>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/model/project.h"
#include "core/src/model/sales_doc.h"

namespace korvane::testing {

inline LocalDateTime on(const char* iso) { return LocalDateTime::parse(iso); }

// Three positions: masonry (100 m² at 10), windows (10 pieces at 50), and a
// provisional one (5 h at 40).
inline Project lvProject() {
  Project p;
  p.name = "Kita Nord";
  p.positions = {
      {.oz = "01.0010",
       .shortText = "Mauerwerk",
       .unit = "m²",
       .unitCode = "MTK",
       .quantity = 100,
       .unitPrice = 10},
      {.oz = "01.0020",
       .shortText = "Fenster",
       .unit = "Stk",
       .unitCode = "H87",
       .quantity = 10,
       .unitPrice = 50},
      {.oz = "02.0010",
       .shortText = "Stundenlohn",
       .unit = "h",
       .unitCode = "HUR",
       .quantity = 5,
       .unitPrice = 40,
       .isProvisional = true},
  };
  return p;
}

inline MeasurementRecord measured(const std::string& oz, Decimal quantity,
                                  std::optional<std::string> sheetId = std::nullopt,
                                  const char* date = "2025-03-01T08:00:00") {
  return {.oz = oz, .quantity = quantity, .date = on(date), .sheetId = std::move(sheetId)};
}

inline MeasurementSheet sheet(const std::string& number,
                              SheetStatus status = SheetStatus::released) {
  MeasurementSheet s;
  s.number = number;
  s.status = status;
  return s;
}

struct BilledLine {
  std::string oz;
  Decimal quantity;
  Decimal price;
};

// A partial or final invoice of the project; finalised unless `number` is empty.
inline SalesDoc progressInvoice(const Project& p, DocType type, const std::string& number,
                                const char* date, const std::vector<BilledLine>& lines) {
  SalesDoc d;
  d.type = type;
  d.projectId = p.id;
  d.date = on(date);
  d.buyerName = "Stadt Musterstadt";
  if (!number.empty()) {
    d.number = number;
    d.finalizedAt = d.date;
    d.status = DocStatus::open;
  }
  for (const BilledLine& l : lines) {
    DocLine line;
    line.oz = l.oz;
    line.name = "Position " + l.oz;
    line.quantity = l.quantity;
    line.price = l.price;
    d.lines.push_back(line);
  }
  return d;
}

}  // namespace korvane::testing

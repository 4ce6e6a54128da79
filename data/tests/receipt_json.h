/*
 * Turns a recognised receipt into JSON with amounts as strings, so that no digit is lost to
 * floating point; a missing date or gross becomes null.
 */
#pragma once

// A recognised receipt as the JSON the receipt tests leave behind and compare.

#include <string>

#include "core/src/base/json.h"
#include "core/src/receipts/receipt_recognition.h"

namespace korvane::testing {

inline Json receiptJson(const RecognizedReceipt& r) {
  Json taxes = Json::array();
  for (const ReceiptTax& t : r.taxes) taxes.push_back({t.net.toString(), t.rate.toString()});
  Json out{{"source", r.source},
           {"supplierName", r.supplierName},
           {"documentNumber", r.documentNumber},
           {"date", r.date ? Json(r.date->toIso()) : Json(nullptr)},
           {"gross", r.gross ? Json(r.gross->toString()) : Json(nullptr)},
           {"taxes", taxes},
           {"hints", r.hints}};
  // The key exists only when there is a defect, so readers must expect it to be absent.
  if (!r.eInvoiceDefect.empty()) out["eInvoiceDefect"] = r.eInvoiceDefect;
  return out;
}

}  // namespace korvane::testing

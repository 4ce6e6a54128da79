#pragma once

// The payment QR code on invoices ("GiroCode", the EPC QR code for SEPA credit transfers) and
// the QR code drawable of the layout layer.

#include <string>
#include <string_view>

#include "core/src/base/decimal.h"
#include "core/src/render/pdf_doc.h"

namespace korvane {

struct GiroCodeData {
  std::string bic{};         // may be empty
  std::string name{};        // the payee: account name, else the seller's name
  std::string iban{};        // blanks allowed, they are removed
  Decimal amount{};          // euros; rounded half-up to cents
  std::string remittance{};  // the invoice number
};

// The eleven lines of the EPC QR code, joined by line feeds, none after the last: "BCD", "002",
// "1" (UTF-8), "SCT", BIC, name (at most 70 characters), IBAN without blanks, "EUR" and the
// amount with two decimals and a point, empty purpose, empty reference, remittance text.
std::string giroCodePayload(const GiroCodeData& data);

namespace pdf {

// A black QR code `size` points square, error correction level M, the data in byte mode.
// `quietModules` of white margin are kept inside the square. Throws FormatError when the
// data does not fit a QR code.
BlockPtr qrCode(std::string_view data, double size, int quietModules = 0);

}  // namespace pdf
}  // namespace korvane

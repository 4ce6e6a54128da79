#pragma once

// One receipt file, by its name and bytes, read into a recognised receipt:
// an XML e-invoice, an e-invoice attached to a PDF, a PDF's text layer, or
// text recognition of a scan, photo or scanned PDF. Every file gives a
// record; what could not be read is said in its hints.

#include <qcoro/qcorotask.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/receipts/receipt_recognition.h"

namespace korvane {

// The firm's own data, never taken as the supplier's.
struct ReceiptOwnData {
  std::vector<std::string> ibans{};
  std::vector<std::string> names{};
  std::vector<std::string> vatIds{};
};

// The reading itself, blocking: PDF check, text layer and OCR run here.
// `today` bounds the plausible years of dates.
RecognizedReceipt readReceipt(std::string_view bytes, std::string_view fileName,
                              const ReceiptOwnData& own, const Date& today = Date::today());

// The same on a worker with its own copy of the bytes, awaited on the
// application thread.
QCoro::Task<RecognizedReceipt> recognizeReceipt(std::string bytes, std::string fileName,
                                                ReceiptOwnData own, Date today = Date::today());

// The text of an XML file: by its byte-order mark, else by the encoding its
// declaration names (UTF-16, ISO-8859-1, Windows-1252, ...), else UTF-8 with
// malformed sequences replaced.
std::string xmlFileText(std::string_view bytes);

}  // namespace korvane

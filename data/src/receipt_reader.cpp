/*
 * Reads one file by trying sources from the most exact to the weakest: XML invoice, invoice
 * attached to a PDF, PDF text layer, then OCR. A branch returns a finished record or falls through
 * to the next source, so the order of the steps decides which data wins. Failures of the XML and
 * PDF readers become an unreadable receipt with a German reason. The reading keeps no state
 * between calls, and its coroutine wrapper runs it on the thread pool.
 */
#include "data/src/receipt_reader.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <optional>

#include "core/src/base/regex.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/datev/datev_upload.h"
#include "data/src/receipt_ocr_io.h"
#include "data/src/receipt_text_io.h"

namespace korvane {
namespace {

// Expects a name already in lower case. The size test comes first because the unsigned subtraction
// would wrap for a name shorter than the extension.
bool endsWith(std::string_view lowerName, std::string_view ext) {
  return lowerName.size() >= ext.size() &&
         lowerName.compare(lowerName.size() - ext.size(), ext.size(), ext) == 0;
}

// Counts code points that are not spaces, so umlauts weigh one: "Größe 5" has 9 bytes and gives 6.
std::size_t visibleChars(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t s = spaceAt(text, i)) {
      i += s;
    } else {
      nextCodePoint(text, i);
      ++n;
    }
  }
  return n;
}

std::string readableText(std::string_view bytes) { return lenientUtf8(bytes); }

}  // namespace

std::string xmlFileText(std::string_view b) {
  // A charset that cannot be decoded falls back to lenient UTF-8, so a byte-order mark never
  // leaves the caller without text.
  auto from = [&](std::string_view charset, std::size_t skip) {
    return decodeCharset(charset, b.substr(skip)).value_or(readableText(b.substr(skip)));
  };
  if (b.substr(0, 3) == "\xEF\xBB\xBF") return readableText(b.substr(3));
  if (b.substr(0, 2) == "\xFF\xFE") return from("UTF-16LE", 2);
  if (b.substr(0, 2) == "\xFE\xFF") return from("UTF-16BE", 2);
  // Without a mark, the zero bytes around "<?" tell the byte order. The explicit length 4 is
  // needed, as a plain literal would end at its first zero.
  if (b.substr(0, 4) == std::string_view("<\0?\0", 4)) return from("UTF-16LE", 0);
  if (b.substr(0, 4) == std::string_view("\0<\0?", 4)) return from("UTF-16BE", 0);
  static const Regex declared(
      "^<\\?xml[^>]*?\\bencoding\\s*=\\s*[\"']([A-Za-z0-9._:\\-]{1,40})[\"']");
  if (auto m = declared.search(b.substr(0, 256))) {
    const std::string name = lowerText(*m->groups[1]);
    // UTF-8 is left to the lenient reading below, which also takes names that `decodeCharset` does
    // not decode.
    if (name != "utf-8" && name != "utf8") {
      if (auto text = decodeCharset(name, b)) return *text;
    }
  }
  return readableText(b);
}

RecognizedReceipt readReceipt(std::string_view bytes, std::string_view fileName,
                              const ReceiptOwnData& own, const Date& today) {
  const std::string lower = lowerText(fileName);
  auto parse = [&](std::string_view text, std::string_view source) {
    return parseReceiptText(text, fileName, own.ibans, own.names, own.vatIds, source, today);
  };

  if (endsWith(lower, ".xml")) {
    try {
      return receiptFromEInvoice(EInvoiceReader().read(xmlFileText(bytes)), false);
    } catch (const std::exception& e) {
      return unreadableReceipt(std::string("XML ist keine lesbare E-Rechnung (") + e.what() + ")");
    }
  }

  // Either sign is enough: a PDF under another extension is still read as one, and a file merely
  // named .pdf has to pass `checkPdf`.
  const bool isPdf = endsWith(lower, ".pdf") || DatevUpload::isPdf(bytes);
  if (isPdf) {
    // qpdf sees the file before poppler does, within limits poppler lacks.
    const PdfCheck check = checkPdf(bytes);
    if (check.refusal)
      return unreadableReceipt("PDF ließ sich nicht lesen (" + *check.refusal + ")");
    if (check.eInvoiceXml) {
      try {
        ReceivedInvoice invoice = EInvoiceReader().read(*check.eInvoiceXml);
        // The PDF is read before the XML it carries, and so are its faults.
        if (!check.eInvoicePdfDefect.empty())
          invoice.defects.insert(invoice.defects.begin(), check.eInvoicePdfDefect);
        return receiptFromEInvoice(invoice, true);
      } catch (const std::exception&) {
        // An attachment that is no readable invoice: the text layer counts.
      }
    }
    std::string text;
    try {
      text = pdfText(bytes);
    } catch (const std::exception& e) {
      return unreadableReceipt(std::string("PDF ließ sich nicht lesen (") + e.what() + ")");
    }
    // A scan may carry a few printed characters in its text layer: "Seite 1 von 2" counts 10,
    // under 40, and goes on to OCR.
    if (visibleChars(text) >= 40) return parse(text, kSourcePdfText);
  } else if (ocrImageTooLarge(bytes)) {
    return unreadableReceipt("Bild zu groß für die Texterkennung, Felder bitte ausfüllen");
  }

  // None stands both for failed OCR and for fewer than 20 visible characters; `first` tells the
  // two apart for the hint below.
  auto read = [&](const std::optional<std::string>& t) -> std::optional<RecognizedReceipt> {
    if (!t || visibleChars(*t) < 20) return std::nullopt;
    return parse(cleanOcrText(*t), kSourceOcr);
  };
  const std::optional<std::string> first = ocrText(bytes);
  std::optional<RecognizedReceipt> r1 = read(first);
  if (!r1) {
    return unreadableReceipt(
        first ? "Im Scan kein Text erkannt, Felder bitte ausfüllen"
              : "Scan oder Foto: Texterkennung auf diesem Gerät nicht verfügbar, Felder bitte "
                "ausfüllen");
  }
  // The resolution matters just for rendered pages, so photos get no second pass. One missing key
  // field is enough to start it, and it has a time limit of its own, so a scan can take twice
  // `kOcrTimeLimit`.
  if (isPdf && (r1->documentNumber.empty() || !r1->date || !r1->gross)) {
    if (auto r2 = read(ocrText(bytes, 400))) return r1->fillFrom(*r2);
  }
  return *r1;
}

namespace {

// Outside the coroutine: g++ 12 destroys a lambda's moved-in captures twice
// when the lambda is built inside a coroutine frame.
QFuture<RecognizedReceipt> startReading(std::string bytes, std::string fileName, ReceiptOwnData own,
                                        Date today) {
  return QtConcurrent::run([bytes = std::move(bytes), fileName = std::move(fileName),
                            own = std::move(own),
                            today] { return readReceipt(bytes, fileName, own, today); });
}

}  // namespace

// Parameters are taken by value because the caller's strings may be gone while the coroutine is
// suspended.
QCoro::Task<RecognizedReceipt> recognizeReceipt(std::string bytes, std::string fileName,
                                                ReceiptOwnData own, Date today) {
  QFuture<RecognizedReceipt> reading =
      startReading(std::move(bytes), std::move(fileName), std::move(own), today);
  co_return co_await reading;
}

}  // namespace korvane

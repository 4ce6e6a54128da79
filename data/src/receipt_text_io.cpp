/*
 * Checks a PDF with qpdf and takes its text with poppler. The check runs first and decodes the
 * streams merely to count their bytes, so that oversized content is refused before poppler opens
 * the file. Inside the check a refusal travels as an exception and leaves as text in the result,
 * while the text extraction throws its reasons to the caller.
 */
#include "data/src/receipt_text_io.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <climits>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/src/einvoice/einvoice_reader_pdf.h"

namespace korvane {
namespace {

// A type of its own, so that a broken limit is not taken for a decoding error, which the check
// ignores. Its message becomes the refusal text.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Counts a stream's decoded bytes and drops them; past a limit it stops the
// decoder, so a few kilobytes of crafted deflate data never fill the memory.
class CountingSink : public Pipeline {
 public:
  // The remaining budget is a reference shared by the sinks of one file, while `bytes_` starts at
  // zero for each stream.
  explicit CountingSink(std::size_t& fileLeft)
      : Pipeline("Datenstrom", nullptr), fileLeft_(fileLeft) {}

  void write(const unsigned char*, size_t len) override {
    // Comparing with what is left avoids an overflowing sum: after 49 MB, a block of 2 MB exceeds
    // the remaining 1 MB. Both tests come before the counters change, so neither subtraction can
    // wrap.
    if (len > kPdfStreamLimit - bytes_) refuse("Datenstrom größer als 50 MB");
    if (len > fileLeft_) refuse("Datenströme zusammen größer als 200 MB");
    bytes_ += len;
    fileLeft_ -= len;
  }
  void finish() override {}

  // qpdf catches what a pipeline throws and only reports the stream as
  // undecodable, so the reason is kept here as well.
  const std::optional<std::string>& refusal() const { return refusal_; }

 private:
  [[noreturn]] void refuse(const char* why) {
    refusal_ = why;
    throw Refused(why);
  }

  std::size_t& fileLeft_;
  std::size_t bytes_ = 0;
  std::optional<std::string> refusal_;
};

// A missing or non-integer entry gives 0, which skips the pixel test.
std::int64_t dimension(QPDFObjectHandle dict, const char* key) {
  QPDFObjectHandle v = dict.getKey(key);
  return v.isInteger() ? v.getIntValue() : 0;
}

}  // namespace

PdfCheck checkPdf(std::string_view bytes) {
  PdfCheck out;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // qpdf reads from this buffer without copying it, so `bytes` must outlive `pdf`.
    pdf.processMemoryFile("Beleg", bytes.data(), bytes.size());
    std::size_t fileLeft = kPdfFileLimit;
    for (QPDFObjectHandle& o : pdf.getAllObjects()) {
      if (!o.isStream()) continue;
      QPDFObjectHandle dict = o.getDict();
      if (dict.getKey("/Subtype").isNameAndEquals("/Image")) {
        const std::int64_t w = dimension(dict, "/Width"), h = dimension(dict, "/Height");
        // Dividing avoids overflow from huge stated sizes: 20000 × 5000 passes, as 20000 is not
        // above 20000, while 20000 × 5001 is refused, as the quotient is 19996.
        if (w > 0 && h > 0 && (w > kPdfImagePixelLimit / h))
          throw Refused("Bild größer als 100 Millionen Bildpunkte");
      }
      CountingSink sink(fileLeft);
      try {
        // At this level JPEG data stays compressed and counts with its packed size, hence the
        // separate pixel test above.
        o.pipeStreamData(&sink, nullptr, 0, qpdf_dl_generalized, true, false);
      } catch (const Refused&) {
        throw;
      } catch (const std::exception&) {
        // A stream qpdf cannot decode: poppler skips it as well.
      }
      if (sink.refusal()) throw Refused(*sink.refusal());
    }
  } catch (const Refused& e) {
    out.refusal = e.what();
    return out;
  } catch (const QPDFExc& e) {
    out.refusal = e.getErrorCode() == qpdf_e_password ? "kennwortgeschützt" : "Datei beschädigt";
    return out;
  } catch (const std::exception&) {
    out.refusal = "Datei beschädigt";
    return out;
  }
  if (std::optional<EmbeddedEInvoice> found = readEmbeddedEInvoice(bytes)) {
    out.eInvoiceXml = std::move(found->xml);
    out.eInvoicePdfDefect = std::move(found->pdfDefect);
  }
  return out;
}

void ensurePdfEngine() {
  // Poppler's error function is process-wide, and several workers may arrive here at once.
  static std::once_flag once;
  std::call_once(
      once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

std::string pdfText(std::string_view bytes) {
  ensurePdfEngine();
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw std::runtime_error("Datei zu groß");
  // Poppler does not copy the data either, so `bytes` must stay valid as long as `doc`.
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!doc) throw std::runtime_error("Datei beschädigt");
  if (doc->is_locked()) throw std::runtime_error("kennwortgeschützt");
  std::string text;
  for (int i = 0; i < doc->pages() && i < 6; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    // A page that fails or has no text is skipped; the result may be empty, which sends the reader
    // on to OCR.
    if (!page) continue;
    const poppler::byte_array utf8 = page->text().to_utf8();
    if (utf8.empty()) continue;
    text.append(utf8.begin(), utf8.end());
    text += '\n';
  }
  return text;
}

}  // namespace korvane

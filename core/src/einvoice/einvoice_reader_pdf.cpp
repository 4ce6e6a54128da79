// Finding the e-invoice XML attached to a PDF (ZUGFeRD, Factur-X, XRechnung in PDF).

#include <unicode/ustring.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <set>
#include <stdexcept>

#include "core/src/einvoice/einvoice_reader.h"

namespace korvane {
namespace {

struct TooLarge : std::runtime_error {
  TooLarge() : std::runtime_error("eingebettete Datei zu groß") {}
};

// Collects a stream's decoded bytes and gives up beyond the limit, so that a
// few kilobytes of crafted deflate data cannot fill the memory.
class LimitedSink : public Pipeline {
 public:
  explicit LimitedSink(std::size_t limit)
      : Pipeline("eingebettete Datei", nullptr), limit_(limit) {}

  void write(const unsigned char* data, size_t len) override {
    if (exceeded_ || len > limit_ - bytes_.size()) {
      exceeded_ = true;
      std::string().swap(bytes_);
      throw TooLarge();
    }
    bytes_.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}

  bool exceeded() const { return exceeded_; }
  std::string& bytes() { return bytes_; }

 private:
  std::size_t limit_;
  bool exceeded_ = false;
  std::string bytes_;
};

// Malformed UTF-8 becomes U+FFFD, so the text is safe for every later consumer.
std::string validUtf8(const std::string& bytes) {
  UErrorCode err = U_ZERO_ERROR;
  int32_t len16 = 0;
  u_strFromUTF8WithSub(nullptr, 0, &len16, bytes.data(), static_cast<int32_t>(bytes.size()), 0xFFFD,
                       nullptr, &err);
  std::u16string u(static_cast<std::size_t>(len16), u'\0');
  err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(u.data(), len16, &len16, bytes.data(), static_cast<int32_t>(bytes.size()),
                       0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return "";
  int32_t len8 = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &len8, reinterpret_cast<const UChar*>(u.data()), len16, &err);
  std::string out(static_cast<std::size_t>(len8), '\0');
  err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), len8, &len8, reinterpret_cast<const UChar*>(u.data()), len16, &err);
  return U_FAILURE(err) ? "" : out;
}

std::string withoutLeadingSpace(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n') {
      ++i;
    } else if (text.compare(i, 3, "\xEF\xBB\xBF") == 0) {  // byte-order mark
      i += 3;
    } else if (text.compare(i, 2, "\xC2\xA0") == 0) {  // no-break space
      i += 2;
    } else {
      break;
    }
  }
  return text.substr(i);
}

bool isInvoiceXml(const std::string& text) {
  if (text.empty() || text[0] != '<') return false;
  return text.find("CrossIndustryInvoice") != std::string::npos ||
         text.find("urn:oasis:names:specification:ubl:schema:xsd:Invoice") != std::string::npos;
}

}  // namespace

std::optional<std::string> findEmbeddedEInvoiceXml(std::string_view pdfBytes,
                                                   std::size_t inflateLimit) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("Beleg", pdfBytes.data(), pdfBytes.size());

    // Attachments named in the document catalogue, also those whose stream
    // lacks the optional /Type /EmbeddedFile.
    std::set<QPDFObjGen> attached;
    try {
      QPDFEmbeddedFileDocumentHelper files(pdf);
      for (auto& [name, spec] : files.getEmbeddedFiles()) {
        QPDFObjectHandle s = spec->getEmbeddedFileStream();
        if (s.isStream()) attached.insert(s.getObjGen());
      }
    } catch (const std::exception&) {
      // A broken name tree: the streams marked as embedded files still count.
    }

    for (QPDFObjectHandle& o : pdf.getAllObjects()) {
      try {
        if (!o.isStream()) continue;
        if (!o.getDict().getKey("/Type").isNameAndEquals("/EmbeddedFile") &&
            !attached.count(o.getObjGen())) {
          continue;
        }
        LimitedSink sink(inflateLimit);
        bool filtered = false;
        bool ok = o.pipeStreamData(&sink, &filtered, 0, qpdf_dl_generalized, true, false);
        if (!ok || sink.exceeded()) continue;
        std::string text = withoutLeadingSpace(validUtf8(sink.bytes()));
        if (isInvoiceXml(text)) return text;
      } catch (const std::exception&) {
        // One unreadable stream does not hide the others.
      }
    }
  } catch (const std::exception&) {
    // Not a PDF, or too broken to open.
  }
  return std::nullopt;
}

}  // namespace korvane

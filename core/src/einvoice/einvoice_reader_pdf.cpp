// Finding the e-invoice XML attached to a PDF (ZUGFeRD, Factur-X, XRechnung in PDF).

#include <unicode/ustring.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cctype>
#include <pugixml.hpp>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/src/einvoice/einvoice_reader_pdf.h"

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

// The stream a /Filespec dictionary holds; none when it holds none.
void addSpecStream(QPDFObjectHandle spec, std::set<QPDFObjGen>& out) {
  if (!spec.isDictionary()) return;
  QPDFObjectHandle s = QPDFFileSpecObjectHelper(spec).getEmbeddedFileStream();
  if (s.isStream()) out.insert(s.getObjGen());
}

// qpdf warns of damage while opening when it had to rebuild the
// cross-reference table: what it then finds is a guess from the remains.
bool openedDamaged(QPDF& pdf) {
  for (const QPDFExc& w : pdf.getWarnings()) {
    if (w.getErrorCode() == qpdf_e_damaged_pdf) return true;
  }
  return false;
}

// The namespaces of the Factur-X, ZUGFeRD 2 and ZUGFeRD 1 XMP schemas.
bool isInvoiceXmpNamespace(const std::string& uri) {
  return uri == "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#" ||
         uri == "urn:zugferd:pdfa:CrossIndustryDocument:invoice:2p0#" ||
         uri == "urn:ferd:pdfa:CrossIndustryDocument:invoice:1p0#";
}

// The URI a prefix stands for at `node`.
std::string namespaceOf(pugi::xml_node node, const std::string& prefix) {
  const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  for (pugi::xml_node n = node; n; n = n.parent()) {
    if (pugi::xml_attribute a = n.attribute(declaration.c_str())) return a.value();
  }
  return "";
}

// A ConformanceLevel of the invoice schemas: "prefix:ConformanceLevel" with
// the prefix bound to one of them.
bool isConformanceLevel(pugi::xml_node at, const char* qualified) {
  const std::string name(qualified);
  const std::size_t colon = name.find(':');
  if (colon == std::string::npos || name.substr(colon + 1) != "ConformanceLevel") return false;
  return isInvoiceXmpNamespace(namespaceOf(at, name.substr(0, colon)));
}

std::string trimmedText(std::string s) {
  const char* space = " \t\r\n";
  const std::size_t b = s.find_first_not_of(space);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(space) - b + 1);
}

// The level the XMP names, as an element or in the attribute form; none
// when it names none.
std::optional<std::string> xmpConformanceLevel(const std::string& xmp) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xmp.data(), xmp.size(), pugi::parse_default, pugi::encoding_utf8))
    return std::nullopt;
  for (pugi::xml_node n = doc.first_child(); n;) {
    if (n.type() == pugi::node_element) {
      if (isConformanceLevel(n, n.name())) return trimmedText(n.text().get());
      for (pugi::xml_attribute a : n.attributes()) {
        if (isConformanceLevel(n, a.name())) return trimmedText(a.value());
      }
    }
    // Depth first without recursion.
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling()) n = n.parent();
    if (n) n = n.next_sibling();
  }
  return std::nullopt;
}

bool isKnownLevel(std::string level) {
  std::transform(level.begin(), level.end(), level.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static const char* const kLevels[] = {"MINIMUM",  "BASIC WL",  "BASIC",  "EN 16931",
                                        "EXTENDED", "XRECHNUNG", "COMFORT"};
  return std::any_of(std::begin(kLevels), std::end(kLevels),
                     [&](const char* known) { return level == known; });
}

}  // namespace

std::optional<std::string> findEmbeddedEInvoiceXml(std::string_view pdfBytes,
                                                   std::size_t inflateBudget) {
  std::optional<EmbeddedEInvoice> found = readEmbeddedEInvoice(pdfBytes, inflateBudget);
  if (!found) return std::nullopt;
  return std::move(found->xml);
}

std::optional<EmbeddedEInvoice> readEmbeddedEInvoice(std::string_view pdfBytes,
                                                     std::size_t inflateBudget) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("Beleg", pdfBytes.data(), pdfBytes.size());
    const bool damaged = openedDamaged(pdf);

    // Attachments named in the document catalogue (the embedded-files tree
    // and the associated files), also those whose stream lacks the optional
    // /Type /EmbeddedFile. They are read first, so that streams merely
    // marked as embedded files cannot spend the budget before them.
    std::set<QPDFObjGen> attached;
    try {
      QPDFEmbeddedFileDocumentHelper files(pdf);
      for (auto& [name, spec] : files.getEmbeddedFiles())
        addSpecStream(spec->getObjectHandle(), attached);
    } catch (const std::exception&) {
      // A broken name tree: the other streams still count.
    }
    try {
      QPDFObjectHandle af = pdf.getRoot().getKey("/AF");
      if (af.isArray()) {
        for (int i = 0; i < af.getArrayNItems(); ++i) addSpecStream(af.getArrayItem(i), attached);
      }
    } catch (const std::exception&) {
      // A broken list of associated files, likewise.
    }
    std::vector<QPDFObjectHandle> first, rest;
    for (QPDFObjectHandle& o : pdf.getAllObjects()) {
      try {
        if (!o.isStream()) continue;
        if (attached.count(o.getObjGen())) {
          first.push_back(o);
        } else if (o.getDict().getKey("/Type").isNameAndEquals("/EmbeddedFile")) {
          rest.push_back(o);
        }
      } catch (const std::exception&) {
        // One unreadable object does not hide the others.
      }
    }

    // One budget for the whole document: every inflated byte counts, and
    // once it is spent nothing more is inflated.
    std::size_t left = inflateBudget;
    bool overBudget = false;
    // The decoded bytes of one stream; none when it cannot be read or the
    // budget is spent.
    auto decoded = [&](QPDFObjectHandle o) -> std::optional<std::string> {
      LimitedSink sink(left);
      bool ok = false;
      try {
        bool filtered = false;
        ok = o.pipeStreamData(&sink, &filtered, 0, qpdf_dl_generalized, true, false);
      } catch (const std::exception&) {
        ok = false;  // one unreadable stream does not hide the others
      }
      if (sink.exceeded()) {
        overBudget = true;
        return std::nullopt;
      }
      left -= sink.bytes().size();
      if (!ok) return std::nullopt;
      return std::move(sink.bytes());
    };
    std::optional<std::string> xml;
    for (const auto* streams : {&first, &rest}) {
      for (QPDFObjectHandle o : *streams) {
        std::optional<std::string> bytes = decoded(o);
        if (overBudget) return std::nullopt;
        if (!bytes) continue;
        std::string text = withoutLeadingSpace(validUtf8(*bytes));
        if (isInvoiceXml(text)) {
          xml = std::move(text);
          break;
        }
      }
      if (xml) break;
    }
    if (!xml) return std::nullopt;
    EmbeddedEInvoice found{std::move(*xml), ""};
    if (damaged) {
      found.pdfDefect = "PDF-Datei beschädigt: ihre Querverweistabelle musste neu aufgebaut werden";
      return found;
    }
    std::optional<std::string> xmp;
    try {
      QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
      if (metadata.isStream()) xmp = decoded(metadata);
    } catch (const std::exception&) {
      // Unreadable metadata names no profile.
    }
    if (overBudget) return std::nullopt;
    if (xmp) {
      std::optional<std::string> level = xmpConformanceLevel(validUtf8(*xmp));
      if (level && !isKnownLevel(*level))
        found.pdfDefect = "PDF-Metadaten (XMP) nennen das unbekannte Profil „" + *level + "“";
    }
    return found;
  } catch (const std::exception&) {
    // Not a PDF, or too broken to open.
  }
  return std::nullopt;
}

}  // namespace korvane

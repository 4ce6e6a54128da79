#include "core/src/render/pdfa.h"

#include <fmt/format.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <fstream>
#include <iterator>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"

namespace korvane::pdf {

namespace {

// The same instant in both forms PDF/A compares: a local time stays without zone.
std::string pdfDate(const LocalDateTime& t) {
  const Date& d = t.date();
  return fmt::format("D:{:04}{:02}{:02}{:02}{:02}{:02}{}", d.year, d.month, d.day, t.hour(),
                     t.minute(), t.second(), t.isUtc() ? "Z" : "");
}

std::string xmpDate(const LocalDateTime& t) {
  const Date& d = t.date();
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", d.year, d.month, d.day, t.hour(),
                     t.minute(), t.second(), t.isUtc() ? "Z" : "");
}

std::string facturXSchema() {
  struct Property {
    const char* name;
    const char* description;
  };
  static constexpr Property kProperties[] = {
      {"DocumentFileName", "The name of the embedded XML document"},
      {"DocumentType", "The type of the hybrid document in capital letters, e.g. INVOICE or ORDER"},
      {"Version", "The actual version of the standard applying to the embedded XML document"},
      {"ConformanceLevel", "The conformance level of the embedded XML document"},
  };
  std::string props;
  for (const auto& p : kProperties) {
    props += fmt::format(
        "            <rdf:li rdf:parseType=\"Resource\">\n"
        "              <pdfaProperty:name>{}</pdfaProperty:name>\n"
        "              <pdfaProperty:valueType>Text</pdfaProperty:valueType>\n"
        "              <pdfaProperty:category>external</pdfaProperty:category>\n"
        "              <pdfaProperty:description>{}</pdfaProperty:description>\n"
        "            </rdf:li>\n",
        p.name, p.description);
  }
  return "  <rdf:Description rdf:about=\"\"\n"
         "      xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\"\n"
         "      xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\"\n"
         "      xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
         "    <pdfaExtension:schemas>\n"
         "      <rdf:Bag>\n"
         "        <rdf:li rdf:parseType=\"Resource\">\n"
         "          <pdfaSchema:schema>Invoice PDFA Extension Schema</pdfaSchema:schema>\n"
         "          <pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#"
         "</pdfaSchema:namespaceURI>\n"
         "          <pdfaSchema:prefix>fx</pdfaSchema:prefix>\n"
         "          <pdfaSchema:property>\n"
         "            <rdf:Seq>\n" +
         props +
         "            </rdf:Seq>\n"
         "          </pdfaSchema:property>\n"
         "        </rdf:li>\n"
         "      </rdf:Bag>\n"
         "    </pdfaExtension:schemas>\n"
         "  </rdf:Description>\n";
}

}  // namespace

std::string pdfaXmp(const PdfaInfo& info, const std::optional<FacturXInfo>& facturX) {
  std::string x;
  x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
  x += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  x += "  <rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
       "    <pdfaid:part>3</pdfaid:part>\n"
       "    <pdfaid:conformance>B</pdfaid:conformance>\n"
       "  </rdf:Description>\n";
  x += "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
       "    <dc:format>application/pdf</dc:format>\n";
  x += fmt::format(
      "    <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">{}</rdf:li></rdf:Alt></dc:title>\n",
      escapeMarkup(info.title));
  if (!info.author.empty()) {
    x += fmt::format("    <dc:creator><rdf:Seq><rdf:li>{}</rdf:li></rdf:Seq></dc:creator>\n",
                     escapeMarkup(info.author));
  }
  if (!info.subject.empty()) {
    x += fmt::format(
        "    <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">{}</rdf:li></rdf:Alt>"
        "</dc:description>\n",
        escapeMarkup(info.subject));
  }
  x += "  </rdf:Description>\n";
  x += fmt::format(
      "  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
      "    <pdf:Producer>{}</pdf:Producer>\n"
      "  </rdf:Description>\n",
      escapeMarkup(info.producer));
  std::string date = xmpDate(info.created);
  x += fmt::format(
      "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
      "    <xmp:CreatorTool>{}</xmp:CreatorTool>\n"
      "    <xmp:CreateDate>{}</xmp:CreateDate>\n"
      "    <xmp:ModifyDate>{}</xmp:ModifyDate>\n"
      "    <xmp:MetadataDate>{}</xmp:MetadataDate>\n"
      "  </rdf:Description>\n",
      escapeMarkup(info.creator), date, date, date);
  if (facturX) {
    x += facturXSchema();
    x += fmt::format(
        "  <rdf:Description rdf:about=\"\" "
        "xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">\n"
        "    <fx:DocumentType>{}</fx:DocumentType>\n"
        "    <fx:DocumentFileName>{}</fx:DocumentFileName>\n"
        "    <fx:Version>{}</fx:Version>\n"
        "    <fx:ConformanceLevel>{}</fx:ConformanceLevel>\n"
        "  </rdf:Description>\n",
        escapeMarkup(facturX->documentType), escapeMarkup(facturX->fileName),
        escapeMarkup(facturX->version), escapeMarkup(facturX->conformanceLevel));
  }
  x += "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return x;
}

std::string toPdfA3b(std::string_view pdf, const PdfaOptions& options) {
  if (options.iccProfile.empty()) throw StateError("Das Farbprofil für PDF/A fehlt.");
  try {
    QPDF q;
    q.setSuppressWarnings(true);
    std::string input(pdf);
    q.processMemoryFile("dokument.pdf", input.data(), input.size());
    QPDFObjectHandle root = q.getRoot();
    const PdfaInfo& info = options.info;

    // PDF/A forbids /Interpolate true on images; cairo sets it for smoothed patterns.
    for (auto& obj : q.getAllObjects()) {
      if (obj.isStream() && obj.getDict().hasKey("/Interpolate")) {
        obj.getDict().removeKey("/Interpolate");
      }
    }

    auto infoDict = QPDFObjectHandle::newDictionary();
    infoDict.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(info.title));
    if (!info.author.empty()) {
      infoDict.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(info.author));
    }
    if (!info.subject.empty()) {
      infoDict.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString(info.subject));
    }
    infoDict.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(info.creator));
    infoDict.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(info.producer));
    infoDict.replaceKey("/CreationDate", QPDFObjectHandle::newString(pdfDate(info.created)));
    infoDict.replaceKey("/ModDate", QPDFObjectHandle::newString(pdfDate(info.created)));
    q.getTrailer().replaceKey("/Info", q.makeIndirectObject(infoDict));

    auto meta = q.newStream(pdfaXmp(info, options.facturX));
    meta.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    meta.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    root.replaceKey("/Metadata", meta);

    auto icc = q.newStream(options.iccProfile);
    icc.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
    auto intent = QPDFObjectHandle::newDictionary();
    intent.replaceKey("/Type", QPDFObjectHandle::newName("/OutputIntent"));
    intent.replaceKey("/S", QPDFObjectHandle::newName("/GTS_PDFA1"));
    intent.replaceKey("/OutputConditionIdentifier",
                      QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
    intent.replaceKey("/Info", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
    intent.replaceKey("/RegistryName", QPDFObjectHandle::newString("http://www.color.org"));
    intent.replaceKey("/DestOutputProfile", icc);
    root.replaceKey("/OutputIntents", QPDFObjectHandle::newArray({q.makeIndirectObject(intent)}));

    if (!options.files.empty()) {
      QPDFEmbeddedFileDocumentHelper embedded(q);
      auto af = QPDFObjectHandle::newArray();
      for (const auto& f : options.files) {
        auto ef = QPDFEFStreamObjectHelper::createEFStream(q, f.data);
        ef.setSubtype(f.mimeType);
        ef.setModDate(pdfDate(info.created));
        auto spec = QPDFFileSpecObjectHelper::createFileSpec(q, f.name, ef);
        if (!f.description.empty()) spec.setDescription(f.description);
        auto specObj = spec.getObjectHandle();
        specObj.replaceKey("/AFRelationship", QPDFObjectHandle::newName("/" + f.relationship));
        embedded.replaceEmbeddedFile(f.name, spec);
        af.appendItem(specObj);
      }
      root.replaceKey("/AF", af);
    }

    QPDFWriter w(q);
    w.setOutputMemory();
    w.setMinimumPDFVersion("1.7");
    w.setDeterministicID(true);  // the same document gives the same bytes
    w.write();
    auto buf = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
  } catch (const QPDFExc& e) {
    throw StateError(std::string("PDF/A konnte nicht erzeugt werden: ") + e.what());
  } catch (const std::logic_error& e) {
    throw StateError(std::string("PDF/A konnte nicht erzeugt werden: ") + e.what());
  }
}

std::string readSrgbProfile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (bytes.empty()) throw StateError("Das Farbprofil fehlt: " + path);
  return bytes;
}

}  // namespace korvane::pdf

/*
 * Validates an e-invoice against XML schemas built into the program and words the first violation
 * in German. schemaViolation drives it: it sets up libxml2, parses the text once and runs the
 * document through the requested schemas in their order, stopping at the first that fails. The
 * setup has to come before parsing or compiling, because the schema files are reachable only
 * through the input callbacks it registers. libxml2's errors arrive in keepFirst, and german turns
 * the kept one into text by its code and by pieces cut from the English message. Compiled schemas
 * and the libxml2 hooks are shared by the whole process.
 */
#include "core/src/einvoice/einvoice_schema.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/src/einvoice/einvoice_schema_files.h"

namespace korvane {
namespace {

// The compiled-in schemas are opened under this prefix, so that their
// relative imports resolve among themselves and nowhere else.
constexpr std::string_view kPrefix = "korvane-schema:///";

const SchemaFile* compiledFile(std::string_view uri) {
  if (!uri.starts_with(kPrefix)) return nullptr;
  const std::string_view path = uri.substr(kPrefix.size());
  const auto files = compiledSchemaFiles();
  auto it =
      std::find_if(files.begin(), files.end(), [&](const SchemaFile& f) { return f.path == path; });
  return it != files.end() ? &*it : nullptr;
}

// Read position in one compiled-in file. The text is only viewed, so it has to outlive the
// reading.
struct OpenFile {
  std::string_view text;
  std::size_t at = 0;
};

int matchCompiled(const char* uri) { return uri != nullptr && compiledFile(uri) != nullptr; }

// The OpenFile allocated here belongs to libxml2 until it hands the pointer back to closeCompiled,
// which deletes it.
void* openCompiled(const char* uri) {
  const SchemaFile* f = compiledFile(uri);
  return f ? new OpenFile{f->text} : nullptr;
}

// Copies at most what is left and advances; 0 tells libxml2 that the file has ended. With 10 bytes
// of text, `at` 8 and a `len` of 4, it copies 2 bytes, and the next call returns 0.
int readCompiled(void* context, char* buffer, int len) {
  auto* f = static_cast<OpenFile*>(context);
  const std::size_t n = std::min(static_cast<std::size_t>(len), f->text.size() - f->at);
  std::memcpy(buffer, f->text.data() + f->at, n);
  f->at += n;
  return static_cast<int>(n);
}

int closeCompiled(void* context) {
  delete static_cast<OpenFile*>(context);
  return 0;
}

// Every external document libxml2 asks for in this process: a compiled-in
// schema, nothing else (no DTD, no entity, no file, no URL).
xmlParserInputPtr loadOnlyCompiled(const char* url, const char*, xmlParserCtxtPtr ctxt) {
  if (url == nullptr || compiledFile(url) == nullptr) return nullptr;
  // Opens the URL through the registered input callbacks, so the text comes from openCompiled and
  // readCompiled.
  return xmlNewInputFromFile(ctxt, url);
}

// Both hooks are global to libxml2, so they also affect other code in this process that uses the
// library. The once_flag keeps the callbacks from being registered again on each check and makes
// concurrent first callers wait until the setup is done.
void setUpLibxml() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlRegisterInputCallbacks(matchCompiled, openCompiled, readCompiled, closeCompiled);
    xmlSetExternalEntityLoader(loadOnlyCompiled);
  });
}

// `name` appears in the finding's text, `file` is the path of the main schema below kPrefix.
struct SchemaEntry {
  InvoiceSchema schema;
  std::string_view name;
  std::string_view file;
};

constexpr std::array kSchemas{
    SchemaEntry{InvoiceSchema::ciiD16b, "CII D16B", "cii-d16b/CrossIndustryInvoice_100pD16B.xsd"},
    SchemaEntry{InvoiceSchema::ublInvoice, "UBL 2.1", "ubl-2.1/maindoc/UBL-Invoice-2.1.xsd"},
    SchemaEntry{InvoiceSchema::ublCreditNote, "UBL 2.1", "ubl-2.1/maindoc/UBL-CreditNote-2.1.xsd"},
    SchemaEntry{InvoiceSchema::facturXMinimum, "Factur-X MINIMUM",
                "factur-x-1.09/minimum/Factur-X_MINIMUM.xsd"},
    SchemaEntry{InvoiceSchema::facturXBasicWl, "Factur-X BASIC WL",
                "factur-x-1.09/basicwl/Factur-X_BASICWL.xsd"},
    SchemaEntry{InvoiceSchema::facturXBasic, "Factur-X BASIC",
                "factur-x-1.09/basic/Factur-X_BASIC.xsd"},
    SchemaEntry{InvoiceSchema::facturXEn16931, "Factur-X EN 16931",
                "factur-x-1.09/en16931/Factur-X_EN16931.xsd"},
    SchemaEntry{InvoiceSchema::facturXExtended, "Factur-X EXTENDED",
                "factur-x-1.09/extended/Factur-X_EXTENDED.xsd"},
};

// Dereferences the search result directly, so each InvoiceSchema value must have its row in
// kSchemas.
const SchemaEntry& entryOf(InvoiceSchema schema) {
  return *std::find_if(kSchemas.begin(), kSchemas.end(),
                       [&](const SchemaEntry& e) { return e.schema == schema; });
}

// The first error libxml2 reports, as far as the German text needs it.
struct FirstError {
  bool seen = false;
  int code = 0;
  int line = 0;
  std::string element;  // local name of the node, empty when none
  bool onAttribute = false;
  std::string message;  // libxml2's English text
};

// Error callback for both compiling and validating; `context` is the caller's FirstError. Later
// errors are ignored, since they are often only consequences of the first. The strings are copied
// because libxml2 owns the error and may reuse it after the callback.
void keepFirst(void* context, xmlErrorPtr error) {
  auto* first = static_cast<FirstError*>(context);
  if (first->seen || error == nullptr) return;
  first->seen = true;
  first->code = error->code;
  first->line = error->line;
  first->message = error->message ? error->message : "";
  if (auto* node = static_cast<xmlNodePtr>(error->node)) {
    first->onAttribute = node->type == XML_ATTRIBUTE_NODE;
    // For an attribute the finding names the element that carries it; the attribute's own name is
    // later taken from the message.
    if (first->onAttribute && node->parent) node = node->parent;
    if (node->name) first->element = reinterpret_cast<const char*>(node->name);
  }
}

// `error` is filled only when `schema` is null.
struct Compiled {
  xmlSchemaPtr schema = nullptr;
  std::string error;
};

// Compiled on first use and kept for the run: a compiled schema is only read
// while validating, so one serves every thread.
const Compiled& compiled(InvoiceSchema schema) {
  static std::array<std::once_flag, kSchemas.size()> once;
  static std::array<Compiled, kSchemas.size()> done;
  // The enum value itself is the index into both arrays, so the values must run from 0 and stay
  // below the number of rows in kSchemas.
  const std::size_t i = static_cast<std::size_t>(schema);
  // One flag per schema: compiling one does not hold up threads that need another. A failure is
  // kept as well, so a schema that did not load is not tried again during the run.
  std::call_once(once[i], [&] {
    const std::string url = std::string(kPrefix) + std::string(entryOf(schema).file);
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(url.c_str());
    FirstError first;
    xmlSchemaSetParserStructuredErrors(parser, keepFirst, &first);
    done[i].schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    if (!done[i].schema) done[i].error = first.seen ? first.message : "unbekannter Fehler";
  });
  return done[i];
}

// The text between the first pair of single quotes after `after`.
std::string quotedAfter(const std::string& text, std::string_view after) {
  // `after` must end with the opening quote: in "The value 'XX' is not accepted", searching after
  // "The value '" gives "XX". A missing marker or closing quote gives an empty string.
  std::size_t at = text.find(after);
  if (at == std::string::npos) return "";
  at += after.size();
  const std::size_t end = text.find('\'', at);
  return end == std::string::npos ? "" : text.substr(at, end - at);
}

// Drops libxml2's namespace notation: "{urn:a}Name" becomes "Name", and a wildcard "{urn:a}*"
// becomes "*". A name without a brace stays as it is.
std::string localOf(std::string_view qualified) {
  const std::size_t brace = qualified.rfind('}');
  return std::string(brace == std::string_view::npos ? qualified : qualified.substr(brace + 1));
}

std::string quoted(std::string_view name) { return "„" + std::string(name) + "“"; }

// "„A“", "„A“ oder „B“", "„A“, „B“ oder „C“", at most four and "u. a.".
std::string expectedNames(const std::string& message) {
  // The message lists the candidates in parentheses, as in "Expected is one of ( {urn:a}A,
  // {urn:a}B )", which yields "„A“ oder „B“". Without such a list the result is empty and the
  // caller can leave the phrase out.
  const std::size_t at = message.find("Expected is");
  if (at == std::string::npos) return "";
  const std::size_t open = message.find('(', at);
  const std::size_t close = message.find(')', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  std::vector<std::string> names;
  std::string_view list(message.data() + open + 1, close - open - 1);
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (!item.empty()) {
      const std::string local = localOf(item);
      names.push_back(local == "*" ? "ein beliebiges Element" : quoted(local));
    }
    // The last item has no comma. Without this break, npos + 1 would wrap to 0, nothing would be
    // removed and the loop would not end.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  if (names.empty()) return "";
  const bool more = names.size() > 4;
  if (more) names.resize(4);
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // "oder" stands before the last name only when the list is complete. Three names give "A, B
    // oder C"; six are cut to four, joined by commas alone and followed by "u. a.".
    if (i > 0) out += (i + 1 == names.size() && !more) ? " oder " : ", ";
    out += names[i];
  }
  return more ? out + " u. a." : out;
}

// The error code selects the sentence, while names and values come from libxml2's English wording.
// If that wording does not match, the pieces stay empty or the general sentence at the end is
// used.
std::string german(const FirstError& e) {
  const std::string where = " in Zeile " + std::to_string(e.line);
  const std::string element = "Element " + quoted(e.element) + where;
  const std::string attribute = quotedAfter(e.message, "attribute '");
  switch (e.code) {
    case XML_SCHEMAV_ELEMENT_CONTENT: {
      const std::string expected = expectedNames(e.message);
      if (e.message.find("Missing child element") != std::string::npos)
        return element + " ist unvollständig, es fehlt " + expected;
      if (e.message.find("not expected") != std::string::npos)
        return element + " ist an dieser Stelle nicht erlaubt" +
               (expected.empty() ? "" : ", erwartet wird " + expected);
      // Content errors with neither phrase fall through to the general sentence.
      break;
    }
    case XML_SCHEMAV_CVC_ELT_1:
      return "Wurzelelement " + quoted(e.element) + " ist im Schema nicht deklariert";
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_3_2_1:
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_3_2_2:
      return "Attribut " + quoted(quotedAfter(e.message, "The attribute '")) + " an " +
             quoted(e.element) + where + " ist nicht erlaubt";
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_4:
      return "An " + quoted(e.element) + where + " fehlt das Attribut " +
             quoted(quotedAfter(e.message, "The attribute '"));
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_2_1:
      return element + " muss leer sein";
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_2_3:
      return element + " darf keinen Text enthalten";
    case XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_1:
    case XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_2:
    case XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_3:
    case XML_SCHEMAV_CVC_FACET_VALID:
    case XML_SCHEMAV_CVC_LENGTH_VALID:
    case XML_SCHEMAV_CVC_MINLENGTH_VALID:
    case XML_SCHEMAV_CVC_MAXLENGTH_VALID:
    case XML_SCHEMAV_CVC_MININCLUSIVE_VALID:
    case XML_SCHEMAV_CVC_MAXINCLUSIVE_VALID:
    case XML_SCHEMAV_CVC_MINEXCLUSIVE_VALID:
    case XML_SCHEMAV_CVC_MAXEXCLUSIVE_VALID:
    case XML_SCHEMAV_CVC_TOTALDIGITS_VALID:
    case XML_SCHEMAV_CVC_FRACTIONDIGITS_VALID:
    case XML_SCHEMAV_CVC_PATTERN_VALID:
    case XML_SCHEMAV_CVC_ENUMERATION_VALID: {
      std::string value = quotedAfter(e.message, "The value '");
      // Type errors word it differently from facet errors: in "Element 'A': 'abc' is not a valid
      // value", the value follows the colon, so "': '" finds "abc".
      if (value.empty()) value = quotedAfter(e.message, "': '");
      const std::string what =
          attribute.empty() ? "von " + quoted(e.element)
                            : "des Attributs " + quoted(attribute) + " an " + quoted(e.element);
      return "Wert " + quoted(value) + " " + what + where + " ist nicht zulässig";
    }
    default:
      break;
  }
  return element + " verstößt gegen das Schema";
}

using Doc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;
using ValidCtxt = std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)>;

}  // namespace

// The view points into the constant table and stays valid for the whole run.
std::string_view schemaName(InvoiceSchema schema) { return entryOf(schema).name; }

std::optional<InvoiceSchema> facturXSchemaFor(std::string_view id) {
  // XRechnung and the other national rules built on EN 16931 have no
  // profile schema of their own.
  if (id.find("xrechnung") != std::string_view::npos || id.find("kosit") != std::string_view::npos)
    return std::nullopt;
  const bool facturX = id.find("factur-x.eu:1p0:") != std::string_view::npos ||
                       id.find("zugferd.de:2p0:") != std::string_view::npos;
  // The leading colon in each name keeps the profiles apart: an id ending in ":basicwl" does not
  // end with ":basic", so the order of the tests below does not matter.
  // "urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basic" gives facturXBasic.
  auto profile = [&](std::string_view name) { return facturX && id.ends_with(name); };
  if (profile(":minimum")) return InvoiceSchema::facturXMinimum;
  if (profile(":basicwl")) return InvoiceSchema::facturXBasicWl;
  if (profile(":basic")) return InvoiceSchema::facturXBasic;
  if (profile(":extended")) return InvoiceSchema::facturXExtended;
  // The bare EN 16931 id must match as a whole; with anything appended, only a Factur-X or ZUGFeRD
  // id ending in ":en16931" counts.
  if (id == "urn:cen.eu:en16931:2017" || profile(":en16931")) return InvoiceSchema::facturXEn16931;
  return std::nullopt;
}

// Returns nullopt when the document satisfies all the given schemas. With an empty list the text
// is still parsed, so unreadable XML is reported even then.
std::optional<std::string> schemaViolation(std::string_view xmlText,
                                           const std::vector<InvoiceSchema>& schemas) {
  setUpLibxml();
  // xmlReadMemory takes the length as an int, so a longer text must be turned away before the
  // cast.
  if (xmlText.size() > static_cast<std::size_t>(INT_MAX))
    return std::string("Für die Schemaprüfung zu groß");
  // The text is UTF-8 whatever its declaration says; NONET and the loader
  // above keep everything outside the text out of reach.
  Doc doc(xmlReadMemory(xmlText.data(), static_cast<int>(xmlText.size()), nullptr, "UTF-8",
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
          xmlFreeDoc);
  if (!doc) return std::string("XML für die Schemaprüfung nicht lesbar");
  for (InvoiceSchema schema : schemas) {
    const std::string prefix = "Schema " + std::string(schemaName(schema)) + ": ";
    const Compiled& c = compiled(schema);
    // A schema that cannot be loaded is reported as a finding, so a check that did not take place
    // is not mistaken for a pass.
    if (!c.schema) return prefix + "nicht ladbar (" + c.error + ")";
    // The compiled schema is shared, but the validation context holds the state of one run and is
    // therefore created anew for each schema.
    ValidCtxt valid(xmlSchemaNewValidCtxt(c.schema), xmlSchemaFreeValidCtxt);
    if (!valid) return prefix + "Prüfung nicht möglich";
    FirstError first;
    xmlSchemaSetValidStructuredErrors(valid.get(), keepFirst, &first);
    const int result = xmlSchemaValidateDoc(valid.get(), doc.get());
    if (result == 0) continue;
    // Validation can also fail without reporting an error, for instance on an internal failure
    // with a negative result; the short text covers that.
    return prefix + (first.seen ? german(first) : "nicht erfüllt");
  }
  return std::nullopt;
}

}  // namespace korvane

#include "core/src/files/xml_read.h"

#include <algorithm>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"

namespace korvane::xml {
namespace {

// Next node of a depth-first walk below `top`.
pugi::xml_node nextInside(pugi::xml_node n, pugi::xml_node top) {
  if (n.first_child()) return n.first_child();
  while (n && n != top) {
    if (n.next_sibling()) return n.next_sibling();
    n = n.parent();
  }
  return {};
}

}  // namespace

const char* parseProblem(pugi::xml_parse_status status) {
  switch (status) {
    case pugi::status_out_of_memory:
      return "zu wenig Speicher";
    case pugi::status_bad_pi:
      return "fehlerhafte Deklaration oder Verarbeitungsanweisung";
    case pugi::status_bad_comment:
      return "fehlerhafter Kommentar";
    case pugi::status_bad_cdata:
      return "fehlerhafter CDATA-Abschnitt";
    case pugi::status_bad_doctype:
      return "fehlerhafte DOCTYPE-Deklaration";
    case pugi::status_bad_start_element:
      return "fehlerhaftes Start-Tag";
    case pugi::status_bad_attribute:
      return "fehlerhaftes Attribut";
    case pugi::status_bad_end_element:
      return "fehlerhaftes End-Tag";
    case pugi::status_end_element_mismatch:
      return "End-Tag passt nicht zum Start-Tag";
    case pugi::status_no_document_element:
      return "kein Wurzelelement";
    default:
      return "nicht lesbar";
  }
}

std::size_t errorPosition(std::string_view text, std::ptrdiff_t offset) {
  const auto bytes = static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0));
  return codePointCount(text.substr(0, std::min(bytes, text.size())));
}

void load(pugi::xml_document& doc, std::string_view text, std::string_view what, unsigned options) {
  // parse_doctype only makes a DOCTYPE visible, so that it can be refused.
  pugi::xml_parse_result res =
      doc.load_buffer(text.data(), text.size(), options | pugi::parse_doctype, pugi::encoding_utf8);
  if (!res)
    throw ParseError(std::string(what) + ": kein gültiges XML (" + parseProblem(res.status) +
                         " an Stelle " + std::to_string(errorPosition(text, res.offset)) + ")",
                     res.description());
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype)
      throw FormatError(std::string(what) + ": XML mit DOCTYPE-Deklaration wird nicht gelesen");
}

std::string_view localName(const char* qualifiedName) {
  std::string_view n(qualifiedName);
  std::size_t colon = n.find(':');
  return colon == std::string_view::npos || colon == 0 ? n : n.substr(colon + 1);
}

bool isNamed(pugi::xml_node n, std::string_view local) {
  return n.type() == pugi::node_element && localName(n.name()) == local;
}

pugi::xml_node child(pugi::xml_node e, std::string_view local) {
  for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
    if (isNamed(c, local)) return c;
  return {};
}

std::vector<pugi::xml_node> children(pugi::xml_node e, std::string_view local) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
    if (isNamed(c, local)) out.push_back(c);
  return out;
}

pugi::xml_node first(pugi::xml_node e, std::string_view local) {
  if (!e) return {};
  for (pugi::xml_node n = nextInside(e, e); n; n = nextInside(n, e))
    if (isNamed(n, local)) return n;
  return {};
}

std::vector<pugi::xml_node> all(pugi::xml_node e, std::string_view local) {
  std::vector<pugi::xml_node> out;
  if (!e) return out;
  for (pugi::xml_node n = nextInside(e, e); n; n = nextInside(n, e))
    if (isNamed(n, local)) out.push_back(n);
  return out;
}

std::string text(pugi::xml_node e) {
  std::string out;
  if (!e) return out;
  if (e.type() == pugi::node_pcdata || e.type() == pugi::node_cdata) return e.value();
  for (pugi::xml_node n = nextInside(e, e); n; n = nextInside(n, e))
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
  return out;
}

}  // namespace korvane::xml

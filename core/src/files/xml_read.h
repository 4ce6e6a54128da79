#pragma once

// Reading XML files of other parties with pugixml: a DOCTYPE is refused (no
// DTD or entity definition is ever processed), elements are found by their
// local name whatever namespace prefix the writer chose.

#include <cstddef>
#include <pugixml.hpp>
#include <string>

#include <string_view>
#include <utility>
#include <vector>
#include "core/src/base/errors.h"

namespace korvane::xml {

// A text that is not well-formed XML. The message is German; the XML
// reader's own (English) description is kept for the error log only.
class ParseError : public FormatError {
 public:
  ParseError(const std::string& message, std::string readerText)
      : FormatError(message), readerText_(std::move(readerText)) {}
  const std::string& readerText() const { return readerText_; }

 private:
  std::string readerText_;
};

// The German words for what the XML reader found wrong.
const char* parseProblem(pugi::xml_parse_status status);

// Where in `text` the XML reader stopped, as the number of characters before that place. The
// reader counts bytes of the UTF-8 text it parsed; the file may have held fewer (one byte a
// character in Windows-1252, a replaced reference), so only characters name a place in it.
std::size_t errorPosition(std::string_view text, std::ptrdiff_t offset);

// Parses the UTF-8 text into `doc`. A text that is not well-formed XML (a
// ParseError) or that holds a DOCTYPE fails with a FormatError whose German message starts
// with `what` ("CAMT-Datei: …").
void load(pugi::xml_document& doc, std::string_view text, std::string_view what,
          unsigned options = pugi::parse_default);

// The qualified name without its prefix: everything up to and including the
// first ":" goes, unless that colon is the first character.
std::string_view localName(const char* qualifiedName);
bool isNamed(pugi::xml_node n, std::string_view local);

// Direct child elements of that local name: the first, or all in order.
pugi::xml_node child(pugi::xml_node e, std::string_view local);
std::vector<pugi::xml_node> children(pugi::xml_node e, std::string_view local);
// Descendant elements in document order (without recursion, so that deep
// nesting cannot exhaust the stack): the first, or all.
pugi::xml_node first(pugi::xml_node e, std::string_view local);
std::vector<pugi::xml_node> all(pugi::xml_node e, std::string_view local);
// All character data (text and CDATA) below the node, joined, untrimmed.
std::string text(pugi::xml_node e);

}  // namespace korvane::xml

#pragma once

// XML documents from banks (camt statements). A strict, bounded check of our
// own runs first and names every fault with its position; only a clean text
// is handed to pugixml for the tree. No DOCTYPE, hence no entity definition,
// is ever accepted. Lookups match elements by their local name.

#include <initializer_list>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::fints {

using BankXmlDocument = std::unique_ptr<pugi::xml_document>;

// The tree of a well-formed document. Faults of the check are
// BankDataFormatException "Invalid XML: <fault> at position <n>" with that
// offset (code points into `text`); bad entity references fail with their
// own errors; a document pugixml then refuses is a FormatError "Invalid XML: …".
// A leading XML declaration stands in the tree as the processing instruction "xml".
BankXmlDocument parseBankXml(std::string_view text);

// Lookups on any node, by local name (prefixes and namespaces ignored).
struct XmlQuery {
  static pugi::xml_node child(pugi::xml_node node, std::string_view name);
  // `child` step by step; an empty path gives the node itself.
  static pugi::xml_node at(pugi::xml_node node, std::initializer_list<std::string_view> path);
  // The trimmed text below the element `at` finds; none when missing or blank.
  static std::optional<std::string> textAt(pugi::xml_node node,
                                           std::initializer_list<std::string_view> path = {});
  static std::vector<pugi::xml_node> childrenNamed(pugi::xml_node node, std::string_view name);
};

}  // namespace korvane::fints

/*
 * Parses bank XML in stages and offers lookups on the resulting tree that tolerate missing nodes.
 * parseBankXml first masks a leading XML declaration, then runs BankXmlCheck over the masked text,
 * and only when that throws nothing loads the same text into pugixml and puts the declaration
 * back. The check keeps a stack of open element names and a node counter, so depth and size are
 * bounded before a tree is built. Nodes given out by XmlQuery are handles into the document and
 * are valid only while it lives.
 */
#include "fints/src/util/bank_xml.h"

#include <cstdint>
#include <unordered_set>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/files/xml_read.h"
#include "fints/src/core/errors.h"
#include "fints/src/util/text_encoding.h"

namespace korvane::fints {
namespace {

constexpr std::size_t kMaxDepth = 100;
// Lower bound of the node limit. The limit grows with the text only beyond 8,000,000 code points:
// 16,000,000 allow 1,000,000 nodes.
constexpr std::int64_t kMinNodeLimit = 500000;

// The ranges are XML's name start characters. Their gaps matter: 0xD7 and 0xF7, the multiplication
// and division signs, must not match.
bool isNameStart(char32_t c) {
  return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

// Digits, "-" and "." may continue a name but not start it: "a-1" is a name, "-a" is not.
bool isNameChar(char32_t c) {
  return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// "<?xml" followed by a blank or by "?>".
bool declarationStartAt(std::string_view t, std::size_t p) {
  // The character after "<?xml" decides, so that "<?xml-stylesheet" counts as an ordinary
  // instruction.
  if (t.substr(p, 5) != "<?xml") return false;
  if (t.substr(p + 5, 2) == "?>") return true;
  std::size_t i = p + 5;
  return i < t.size() && isBlank(nextCodePoint(t, i));
}

std::size_t skipBlanks(std::string_view t, std::size_t p) {
  while (p < t.size()) {
    // Decodes on a copy of the position, so p moves past whole blanks only and stops in front of
    // the first other character.
    std::size_t i = p;
    if (!isBlank(nextCodePoint(t, i))) break;
    p = i;
  }
  return p;
}

// End of the XML name at p, or npos when none starts there.
std::size_t nameEnd(std::string_view t, std::size_t p) {
  if (p >= t.size()) return std::string_view::npos;
  std::size_t i = p;
  if (!isNameStart(nextCodePoint(t, i))) return std::string_view::npos;
  while (i < t.size()) {
    std::size_t next = i;
    if (!isNameChar(nextCodePoint(t, next))) break;
    i = next;
  }
  return i;
}

// When no declaration is found, the text is the unchanged input and nodesBefore is 0.
struct Unwrapped {
  std::string text;
  std::optional<std::string> declaration;  // its text between "<?xml " and "?>"
  std::size_t nodesBefore = 0;             // comments and instructions before it
};

// A leading XML declaration becomes a comment of the same length, so that
// every later character keeps its position.
Unwrapped withoutDeclaration(std::string_view t) {
  std::size_t p = 0, count = 0;
  while (true) {
    const std::size_t b = skipBlanks(t, p);
    if (declarationStartAt(t, b)) {
      const std::size_t close = t.find("?>", b);
      // An unterminated declaration is left in place, so that BankXmlCheck meets it and reports
      // the fault with its position.
      if (close == std::string_view::npos) return {std::string(t), std::nullopt, 0};
      // For "<?xml?>" the content would start behind the closing mark; the minimum makes it empty
      // instead.
      const std::size_t from = std::min(b + 6, close);
      // Counted in code points because faults give their positions in code points. The comment
      // marks take 7 of them, which is also the length of the shortest declaration, "<?xml?>", so
      // the padding below never goes negative.
      const std::size_t length = codePointCount(t.substr(b, close + 2 - b));
      std::string out(t.substr(0, b));
      out += "<!--" + std::string(length - 7, ' ') + "-->";
      out += t.substr(close + 2);
      return {std::move(out), std::string(t.substr(from, close - from)), count};
    }
    std::size_t end;
    if (t.substr(b, 4) == "<!--") {
      end = t.find("-->", b + 4);
      if (end != std::string_view::npos) end += 3;
    } else if (t.substr(b, 2) == "<?") {
      end = t.find("?>", b + 2);
      if (end != std::string_view::npos) end += 2;
    } else {
      // The first element or stray text ends the search. A declaration after that point is left
      // for the check to refuse.
      return {std::string(t), std::nullopt, 0};
    }
    if (end == std::string_view::npos) return {std::string(t), std::nullopt, 0};
    p = end;
    // Comments and instructions count alike, because pugixml is later told to keep both as nodes.
    ++count;
  }
}

// One pass over the text: markup is recognised and checked as it comes, so
// the cost stays linear and every fault knows its position.
class BankXmlCheck {
 public:
  // Keeps only a view, so the text must outlive the object. declarationSeen tells that a
  // declaration was masked already, which makes any further one a fault.
  BankXmlCheck(std::string_view text, bool declarationSeen)
      : t_(text),
        limit_(std::max<std::int64_t>(static_cast<std::int64_t>(codePointCount(text) / 16),
                                      kMinNodeLimit)),
        declarationSeen_(declarationSeen) {}

  // Each branch moves p past what it has recognised or throws. The order of the tests matters:
  // "<!" also matches comments and CDATA sections, so it must come after both.
  void run() {
    std::size_t p = 0;
    while (p < t_.size()) {
      if (t_[p] != '<') {
        std::size_t q = t_.find('<', p);
        if (q == std::string_view::npos) q = t_.size();
        text(p, q);
        p = q;
      } else if (at(p, "<?")) {
        p = instruction(p);
      } else if (at(p, "<!--")) {
        countNode(p);
        // The search starts behind the opening mark, so the dashes of "<!-->" cannot serve as its
        // end as well.
        std::size_t end = t_.find("-->", p + 4);
        if (end == std::string_view::npos) fault("unterminated comment", p + 4);
        p = end + 3;
      } else if (at(p, "<![CDATA[")) {
        if (open_.empty()) fault("CDATA outside the root element", p);
        countNode(p);
        std::size_t end = t_.find("]]>", p + 9);
        if (end == std::string_view::npos) fault("unterminated CDATA section", p);
        p = end + 3;
      } else if (at(p, "<!")) {
        fault("document type declarations are not supported", p);
      } else if (at(p, "</")) {
        p = endTag(p);
      } else {
        p = startTag(p);
      }
    }
    // Reached only at the end of the text; the innermost open element is the one named.
    if (!open_.empty()) fault("unclosed element " + std::string(open_.back()), t_.size());
    if (!rootSeen_) fault("no root element", t_.size());
  }

 private:
  // p may equal the size, which gives an empty view, but must not exceed it, since substr would
  // throw.
  bool at(std::size_t p, std::string_view s) const { return t_.substr(p, s.size()) == s; }

  [[noreturn]] void fault(const std::string& message, std::size_t bytePos) const {
    // Offsets are bytes throughout the class and become code points only here. Counting from the
    // start is affordable because it happens once, just before the throw.
    const std::size_t position = codePointCount(t_.substr(0, bytePos));
    throw BankDataFormatException(
        "Invalid XML: " + message + " at position " + std::to_string(position), std::nullopt,
        position);
  }

  void countNode(std::size_t p) {
    // Counts start tags, attributes, comments, CDATA sections and instructions, but not text or
    // end tags. Exactly limit_ nodes are still accepted.
    if (++nodes_ > limit_) fault("more than " + std::to_string(limit_) + " nodes", p);
  }

  void declare(std::size_t p) {
    if (rootSeen_) fault("XML declaration inside or after the root element", p);
    if (declarationSeen_) fault("a second XML declaration", p);
    declarationSeen_ = true;
  }

  void text(std::size_t from, std::size_t to) {
    std::string_view s = t_.substr(from, to - from);
    if (!open_.empty()) {
      // Called only for the error it throws on a bad reference; the decoded text is dropped. CDATA
      // and comments do not come through here, so an "&" in them is left alone.
      if (s.find('&') != std::string_view::npos) decodeBankEntities(s);
      return;
    }
    // Outside the root only blanks may stand, so an entity reference there is a fault as well.
    if (skipBlanks(s, 0) != s.size()) fault("text outside the root element", from);
  }

  std::size_t instruction(std::size_t p) {
    countNode(p);
    if (declarationStartAt(t_, p)) {
      declare(p);
      std::size_t close = t_.find("?>", p + 2);
      if (close == std::string_view::npos) fault("unterminated processing instruction", p);
      return close + 2;
    }
    const std::size_t target = nameEnd(t_, p + 2);
    if (target == std::string_view::npos) fault("missing processing instruction target", p + 2);
    std::size_t i = target;
    // The target must be followed by a blank or directly by "?>"; i is only a scratch position for
    // the decoder.
    if (!at(target, "?>") && (target >= t_.size() || !isBlank(nextCodePoint(t_, i))))
      fault("malformed processing instruction", target);
    std::size_t close = t_.find("?>", target);
    if (close == std::string_view::npos) fault("unterminated processing instruction", target);
    return close + 2;
  }

  std::size_t endTag(std::size_t p) {
    const std::size_t name = nameEnd(t_, p + 2);
    if (name == std::string_view::npos) fault("missing end tag name", p + 2);
    const std::size_t gt = skipBlanks(t_, name);
    if (!at(gt, ">")) fault("malformed end tag", gt);
    const std::size_t end = gt + 1;
    std::string_view tag = t_.substr(p + 2, name - p - 2);
    // Names are compared as written, prefix included, so "</b:x>" does not close "<a:x>".
    if (open_.empty() || open_.back() != tag) fault("unexpected end tag " + std::string(tag), end);
    open_.pop_back();
    return end;
  }

  // _attributePattern at p: blanks, name, blanks, "=", blanks, quoted value
  // without its quote or "<". Gives the end, or npos; fills name and value.
  std::size_t attribute(std::size_t p, std::string_view& name, std::string_view& value) const {
    std::size_t i = skipBlanks(t_, p);
    // At least one blank must precede an attribute, so in a="1"b="2" the second one is not
    // recognised and startTag reports a malformed tag.
    if (i == p) return std::string_view::npos;
    const std::size_t ne = nameEnd(t_, i);
    if (ne == std::string_view::npos) return std::string_view::npos;
    name = t_.substr(i, ne - i);
    i = skipBlanks(t_, ne);
    if (!at(i, "=")) return std::string_view::npos;
    i = skipBlanks(t_, i + 1);
    if (i >= t_.size() || (t_[i] != '"' && t_[i] != '\'')) return std::string_view::npos;
    const char quote = t_[i];
    // Stops at the closing quote or at "<", whichever comes first; a "<" means that the value is
    // malformed.
    const std::size_t close = t_.find_first_of(quote == '"' ? "\"<" : "'<", i + 1);
    if (close == std::string_view::npos || t_[close] != quote) return std::string_view::npos;
    value = t_.substr(i + 1, close - i - 1);
    return close + 1;
  }

  std::size_t startTag(std::size_t p) {
    // With 100 elements open, one more is refused, even if it closes itself.
    if (open_.size() >= kMaxDepth) fault("elements nested deeper than 100 levels", p);
    countNode(p);
    const std::size_t ne = nameEnd(t_, p + 1);
    if (ne == std::string_view::npos) fault("missing element name", p + 1);
    std::string_view tag = t_.substr(p + 1, ne - p - 1);
    // Holds views into the text, so nothing is copied. Names are compared with their prefix: "a:x"
    // and "b:x" may stand together.
    std::unordered_set<std::string_view> seen;
    std::size_t i = ne;
    std::string_view name, value;
    // attribute gives npos both when none is left and when one is malformed. The test for ">" or
    // "/>" after the loop tells the two apart.
    for (std::size_t end; (end = attribute(i, name, value)) != std::string_view::npos; i = end) {
      countNode(end);
      if (!seen.insert(name).second) fault("duplicate attribute " + std::string(name), end);
      if (value.find('&') != std::string_view::npos) decodeBankEntities(value);
    }
    i = skipBlanks(t_, i);
    bool selfClosing = false;
    std::size_t end;
    if (at(i, "/>")) {
      selfClosing = true;
      end = i + 2;
    } else if (at(i, ">")) {
      end = i + 1;
    } else {
      fault("malformed start tag " + std::string(tag), i);
    }
    // A root that closes itself leaves the stack empty, so rootSeen_ is needed to notice a second
    // one.
    if (open_.empty() && rootSeen_) fault("a second root element", end);
    rootSeen_ = true;
    if (!selfClosing) open_.push_back(tag);
    return end;
  }

  std::string_view t_;
  std::int64_t limit_;
  std::int64_t nodes_ = 0;
  // Names of the open elements, innermost last, as views into t_.
  std::vector<std::string_view> open_;
  bool rootSeen_ = false;
  bool declarationSeen_;
};

}  // namespace

BankXmlDocument parseBankXml(std::string_view input) {
  Unwrapped u = withoutDeclaration(input);
  // Runs on the masked text, which has as many code points as the input, so reported positions
  // hold for the caller's text too.
  BankXmlCheck(u.text, u.declaration.has_value()).run();
  auto doc = std::make_unique<pugi::xml_document>();
  // Comments and instructions must be kept in the tree, because the masked declaration is found
  // again by counting them. load_buffer copies the text, so the tree does not depend on u.
  pugi::xml_parse_result res = doc->load_buffer(
      u.text.data(), u.text.size(), pugi::parse_default | pugi::parse_comments | pugi::parse_pi,
      pugi::encoding_utf8);
  if (!res) throw FormatError(std::string("Invalid XML: ") + res.description());
  if (u.declaration) {
    std::size_t index = 0;
    for (pugi::xml_node n = doc->first_child(); n; n = n.next_sibling()) {
      // Text is skipped because nodesBefore did not count it either. With one comment ahead of the
      // declaration, index 0 is that comment and index 1 the placeholder.
      if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) continue;
      if (index++ != u.nodesBefore) continue;
      pugi::xml_node pi = doc->insert_child_before(pugi::node_pi, n);
      pi.set_name("xml");
      pi.set_value(u.declaration->c_str());
      // Removing n destroys the node the loop stands on, so the loop must end here.
      doc->remove_child(n);
      break;
    }
  }
  return doc;
}

pugi::xml_node XmlQuery::child(pugi::xml_node node, std::string_view name) {
  return xml::child(node, name);
}

pugi::xml_node XmlQuery::at(pugi::xml_node node, std::initializer_list<std::string_view> path) {
  for (std::string_view name : path) {
    // A missing step yields the null node instead of an error, so callers can test the final
    // result alone.
    if (!node) return {};
    node = xml::child(node, name);
  }
  return node;
}

std::optional<std::string> XmlQuery::textAt(pugi::xml_node node,
                                            std::initializer_list<std::string_view> path) {
  pugi::xml_node e = at(node, path);
  if (!e) return std::nullopt;
  std::string t = trimBlanks(xml::text(e));
  // An element with only blanks gives the same answer as a missing one; callers who need the
  // difference must use `at`.
  if (t.empty()) return std::nullopt;
  return t;
}

std::vector<pugi::xml_node> XmlQuery::childrenNamed(pugi::xml_node node, std::string_view name) {
  return xml::children(node, name);
}

}  // namespace korvane::fints

/*
 * Checks the strict reader for bank XML and the lookups on its tree. Faulty text goes through a
 * helper that turns each exception into a string, so kind and position are compared together.
 * Well-formed text gives a pugixml document that XmlQuery searches by local name. Limits on depth
 * and node count are tested at their edges.
 */
#include "fints/src/util/bank_xml.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "fints/src/core/errors.h"

namespace korvane::fints {
namespace {

// "<fault> at position <n>" with the offset it names, or the other error's text.
std::string fault(const std::string& text) {
  // BankDataFormatException is caught first because it alone carries an offset; the prefix "other:
  // " keeps a different FormatError from passing as one. Where an offset is set, the message must
  // name the same number.
  try {
    parseBankXml(text);
  } catch (const BankDataFormatException& e) {
    std::string m = e.what();
    if (e.offset()) {
      EXPECT_NE(m.find(" at position " + std::to_string(*e.offset())), std::string::npos);
    }
    return m;
  } catch (const FormatError& e) {
    return std::string("other: ") + e.what();
  }
  return "ok";
}

TEST(BankXml, FaultsNameTheirKindAndPosition) {
  struct Case {
    // Positions count characters, not bytes: in the case with two umlauts the stray bracket is
    // character 5 and the missing name is reported at 6, though each umlaut takes two bytes.
    // Entity and character reference faults carry no position.
    std::string text, expected;
  } cases[] = {
      {"", "Invalid XML: no root element at position 0"},
      {"<!DOCTYPE a [<!ENTITY x \"y\">]><a/>",
       "Invalid XML: document type declarations are not supported at position 0"},
      {"<a><b></a>", "Invalid XML: unexpected end tag a at position 10"},
      {"<a>", "Invalid XML: unclosed element a at position 3"},
      {"<a/><b/>", "Invalid XML: a second root element at position 8"},
      {"<a/>x", "Invalid XML: text outside the root element at position 4"},
      {"<a x='1' x=\"2\"/>", "Invalid XML: duplicate attribute x at position 14"},
      {"<a x=1/>", "Invalid XML: malformed start tag a at position 3"},
      {"<>", "Invalid XML: missing element name at position 1"},
      {"<a></ a>", "Invalid XML: missing end tag name at position 5"},
      {"<a></a x>", "Invalid XML: malformed end tag at position 7"},
      {"<a><!-- x</a>", "Invalid XML: unterminated comment at position 7"},
      {"<![CDATA[x]]><a/>", "Invalid XML: CDATA outside the root element at position 0"},
      {"<a><![CDATA[x</a>", "Invalid XML: unterminated CDATA section at position 3"},
      {"<? x?><a/>", "Invalid XML: missing processing instruction target at position 2"},
      {"<?pi/?><a/>", "Invalid XML: malformed processing instruction at position 4"},
      {"<a><?pi x</a>", "Invalid XML: unterminated processing instruction at position 7"},
      {"<a><?xml version='1.0'?></a>",
       "Invalid XML: XML declaration inside or after the root element at position 3"},
      {"<?xml version='1.0'?><!--c--><?xml version='1.0'?><a/>",
       "Invalid XML: a second XML declaration at position 29"},
      {"<a>\u00E4\u00E4<</a>", "Invalid XML: missing element name at position 6"},
      {"<a>&nbsp;</a>", "Invalid XML: unknown entity"},
      {"<a x='&#0;'/>", "Invalid XML character reference"},
  };
  for (const Case& c : cases) EXPECT_EQ(fault(c.text), c.expected) << c.text;
}

TEST(BankXml, NestingAndNodeLimits) {
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "<e>";
  for (int i = 0; i < 100; ++i) deep += "</e>";
  EXPECT_EQ(fault(deep), "ok");
  // The outer element makes the innermost one level 101. Its tag starts at 300, after one outer
  // and 99 inner tags of three characters each.
  EXPECT_EQ(fault("<e>" + deep + "</e>"),
            "Invalid XML: elements nested deeper than 100 levels at position 300");
  std::string many = "<a>";
  // The root is node 1, so the 500000th b is one too many. It starts at 3 + 499999 * 4 = 1999999.
  for (int i = 0; i < 500000; ++i) many += "<b/>";
  EXPECT_EQ(fault(many + "</a>"), "Invalid XML: more than 500000 nodes at position 1999999");
  // 9,000,000 characters allow 562,500 nodes; attributes count as nodes too.
  std::string attrs = "<a";
  // Each name must differ, or the duplicate attribute fault would come first. Together with the
  // root element these make 562501 nodes.
  for (int i = 0; i < 562500; ++i) attrs += " a" + std::to_string(i) + "=''";
  // Spaces inside the tag fill the text to exactly 9000000 characters, since the allowance depends
  // on the length; the 2 stands for the closing "/>".
  attrs += std::string(9000000 - attrs.size() - 2, ' ') + "/>";
  EXPECT_NE(fault(attrs).find("more than 562500 nodes"), std::string::npos);
}

TEST(BankXml, TreeAndLookupsByLocalName) {
  auto doc = parseBankXml(
      "<!-- lead --><?xml version=\"1.0\"?><d:Doc xmlns:d=\"urn:x\" xmlns=\"urn:y\">"
      "<x:Ntry>first</x:Ntry><Ntry>second</Ntry><Blank>  </Blank>"
      "<A><B> deep &amp; <![CDATA[raw]]> </B></A></d:Doc>");
  // An XML declaration may follow a comment, and it stays in the tree as a processing instruction,
  // so the comment is the first child. The nodes are only handles into doc, which has to outlive
  // them.
  pugi::xml_node pi = doc->first_child().next_sibling();
  EXPECT_EQ(pi.type(), pugi::node_pi);
  EXPECT_STREQ(pi.name(), "xml");
  EXPECT_STREQ(pi.value(), "version=\"1.0\"");
  pugi::xml_node root = XmlQuery::child(*doc, "Doc");
  ASSERT_TRUE(root);
  // Prefixes are ignored, even x, which is not declared, so both Ntry elements match and the first
  // in document order supplies the text.
  EXPECT_EQ(XmlQuery::textAt(root, {"Ntry"}), "first");
  EXPECT_EQ(XmlQuery::childrenNamed(root, "Ntry").size(), 2u);
  EXPECT_EQ(XmlQuery::at(root, {}), root);
  // Text of white space alone counts as none.
  EXPECT_EQ(XmlQuery::textAt(root, {"Blank"}), std::nullopt);
  // Text and CDATA parts are joined before the outer white space is trimmed.
  EXPECT_EQ(XmlQuery::textAt(root, {"A", "B"}), "deep & raw");
  // A missing step ends the path in an empty node; B is not searched for elsewhere.
  EXPECT_FALSE(XmlQuery::at(root, {"A", "C", "B"}));
}

}  // namespace
}  // namespace korvane::fints

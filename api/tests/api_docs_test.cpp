// The description of the calls in docs/schnittstelle.md names every route of
// the table, with its method and its path as the table writes it, and no
// route the table does not have; what it says a route reads and makes is
// what the route does.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "api/src/local_api.h"
#include "api/tests/api_fixture.h"

namespace korvane::api {
namespace {

// The text of each route's section, under its heading ("GET /api/v1/belege").
std::map<std::string, std::string> routeSections() {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/docs/schnittstelle.md");
  EXPECT_TRUE(in) << "docs/schnittstelle.md fehlt";
  std::map<std::string, std::string> sections;
  std::string current;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) current.clear();
    if (line.starts_with("### ")) current = line.substr(4);
    if (!current.empty()) sections[current] += line + "\n";
  }
  return sections;
}

std::string routePath(const Route& r) {
  std::string path = std::string(r.method) + " /api/v1";
  for (const std::string& part : r.path) path += "/" + part;
  return path;
}

TEST(ApiDocs, EveryRouteIsDescribed) {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/docs/schnittstelle.md");
  ASSERT_TRUE(in) << "docs/schnittstelle.md fehlt";
  std::set<std::string> described;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("### ")) {
      EXPECT_TRUE(described.insert(line.substr(4)).second) << line;
    }
  }

  std::set<std::string> routes;
  for (const Route& r : LocalApi::routes()) routes.insert(routePath(r));
  for (const std::string& r : routes) {
    EXPECT_TRUE(described.contains(r)) << "nicht beschrieben: " << r;
  }
  for (const std::string& d : described) {
    EXPECT_TRUE(routes.contains(d)) << "keine Route: " << d;
  }
  EXPECT_EQ(routes.size(), LocalApi::routes().size()) << "eine Route steht doppelt in der Tabelle";
}

// The parameters each route's section lists after "Abfrage:" are the ones
// the route reads: a client learns there what it may give.
TEST(ApiDocs, EveryRouteListsTheQueryParametersItReads) {
  std::map<std::string, std::string> sections = routeSections();
  // The words in backticks from "Abfrage:" to the end of its sentence,
  // without what stands in brackets.
  auto listed = [](const std::string& text) {
    std::set<std::string> names;
    const auto at = text.find("Abfrage:");
    if (at == std::string::npos) return names;
    std::string rest;
    int depth = 0;
    for (std::size_t i = at + 8; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '(') ++depth;
      if (depth == 0 && c == '.') break;
      if (depth == 0) rest += c;
      if (c == ')') --depth;
    }
    for (std::size_t open = rest.find('`'); open != std::string::npos;
         open = rest.find('`', open + 1)) {
      const std::size_t close = rest.find('`', open + 1);
      if (close == std::string::npos) break;
      names.insert(rest.substr(open + 1, close - open - 1));
      open = close;
    }
    return names;
  };
  for (const Route& r : LocalApi::routes()) {
    const std::set<std::string> reads(r.query.begin(), r.query.end());
    EXPECT_EQ(listed(sections[routePath(r)]), reads) << routePath(r);
  }
}

using ApiDocsAndRoutes = testing::ApiFixture;

// The type a document route makes when the body names none is the one its
// section gives as "Vorgabe".
TEST_F(ApiDocsAndRoutes, TheDefaultTypeOfEachDocumentRouteIsTheOneDescribed) {
  std::map<std::string, std::string> sections = routeSections();
  // The member name of the type word after "Vorgabe" in the description of "typ".
  const auto described = [&](const std::string& route) -> std::string {
    const std::string& text = sections[route];
    const auto typ = text.find("`typ`");
    const auto at = text.find("Vorgabe ", typ);
    if (typ == std::string::npos || at == std::string::npos) return "(keine Vorgabe)";
    const std::string word = text.substr(at + 8, text.find_first_of(").", at) - at - 8);
    const std::optional<DocType> type = _type(word);
    return type ? std::string(name(*type)) : word;
  };
  const Json recipient{{"empfaenger", {{"name", "Frau Kurz"}}}};
  Json made = callJson("POST", "/api/v1/belege", recipient, 201);
  EXPECT_EQ(described("POST /api/v1/belege"), made["typ"]);
  Json derived = callJson("POST", "/api/v1/belege/doc-draft/weiterfuehren", recipient, 201);
  EXPECT_EQ(described("POST /api/v1/belege/{beleg}/weiterfuehren"), derived["typ"]);
}

}  // namespace
}  // namespace korvane::api

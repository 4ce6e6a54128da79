// The description of the calls in docs/schnittstelle.md names every route of
// the table, with its method and its path as the table writes it, and no
// route the table does not have.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "api/src/local_api.h"

namespace korvane::api {
namespace {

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
  for (const Route& r : LocalApi::routes()) {
    std::string path = std::string(r.method) + " /api/v1";
    for (const std::string& part : r.path) path += "/" + part;
    routes.insert(path);
  }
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
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/docs/schnittstelle.md");
  ASSERT_TRUE(in) << "docs/schnittstelle.md fehlt";
  std::map<std::string, std::string> sections;
  std::string current;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) current.clear();
    if (line.starts_with("### ")) current = line.substr(4);
    if (!current.empty()) sections[current] += line + "\n";
  }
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
    std::string path = std::string(r.method) + " /api/v1";
    for (const std::string& part : r.path) path += "/" + part;
    const std::set<std::string> reads(r.query.begin(), r.query.end());
    EXPECT_EQ(listed(sections[path]), reads) << path;
  }
}

}  // namespace
}  // namespace korvane::api

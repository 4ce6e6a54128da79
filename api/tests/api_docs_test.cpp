// The description of the calls in docs/schnittstelle.md names every route of
// the table, with its method and its path as the table writes it, and no
// route the table does not have.
#include <gtest/gtest.h>

#include <fstream>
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

}  // namespace
}  // namespace korvane::api

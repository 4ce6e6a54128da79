// A short load run over real HTTP: 20 keep-alive clients for 5 seconds, half
// of them creating contacts and quotes. Every client is served and every write the
// server acknowledged is in the firm exactly once, also after opening it
// again; the figures go to testout/api/load.json.
#include <gtest/gtest.h>

#include <fstream>

#include "api/test_server/load_clients.h"
#include "api/tests/api_fixture.h"

namespace korvane::testing {
namespace {

using ApiLoad = ApiFixture;

TEST_F(ApiLoad, ShortRunServesEveryClientAndKeepsEveryWrite) {
  const int port = serve();
  LoadFigures figures = runLoad(port, kToken, 20, std::chrono::seconds(5));
  reopen();  // what counts is what is on disk
  countWrites(figures, *store_);
  std::ofstream(testOutDir("api") / "load.json") << figures.toJson().dump(1) << "\n";
  std::printf("%s\n", figures.toJson().dump().c_str());
  EXPECT_EQ(figures.served, 20);
  EXPECT_EQ(figures.failures, 0);
  EXPECT_EQ(figures.refused, 0);
  EXPECT_GT(figures.acknowledged, 0);
  EXPECT_EQ(figures.present, figures.acknowledged);
  EXPECT_EQ(figures.duplicates, 0);
}

}  // namespace
}  // namespace korvane::testing

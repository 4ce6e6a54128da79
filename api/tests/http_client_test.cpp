/*
 * Runs a Python script against the test server program through the shell and passes when the
 * script exits with 0 and reports "0 Fehler".
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/tests/support/test_paths.h"

namespace korvane::testing {
namespace {

// Another program's view: Python's http.client against the test server.
TEST(ApiHttp, PythonClientAgainstTheTestServer) {
  const auto folder = testOutDir("api") / "http-client";
  // popen with "r" delivers standard output only, so 2>&1 is what brings Python's error messages
  // into the text shown on failure.
  const std::string command = std::string("python3 ") + KORVANE_SOURCE_DIR +
                              "/api/tests/http_client_test.py " + KORVANE_API_TEST_SERVER + " '" +
                              folder.string() + "' '" + testOutDir("api").string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("0 Fehler"), std::string::npos) << out;
}

}  // namespace
}  // namespace korvane::testing

// Sealed files opened by an independent implementation (Python's
// cryptography package), from the files in testout/sync. The envelopes of
// every store are checked the same way by the repository's sync tests.

#include <gtest/gtest.h>

#include <fstream>

#include "core/src/sync/sealed.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

void writeJson(const std::filesystem::path& p, const Json& j) { std::ofstream(p) << j.dump(2); }

TEST(SyncOutsideCheck, PythonOpensSealedFiles) {
  const std::string python = testing::debianPython();
  if (testing::runTool(python + " -c 'import cryptography'").exitCode != 0)
    GTEST_SKIP() << "python3-cryptography fehlt";
  const auto dir = testing::testOutDir("sync");

  SealedIdentity firm = SealedIdentity::generate("Muster Bau GmbH");
  SealedIdentity consultant = SealedIdentity::generate("Kanzlei Stein");
  writeJson(dir / "identity.json", Json{{"secret", consultant.toSecret()},
                                        {"wrapInfo", sealed_labels::wrap},
                                        {"safetyLabel", sealed_labels::safety}});
  struct Case {
    std::string name;
    std::string fileName;
    std::string content;
  };
  std::vector<std::string> names;
  for (const Case& c : {Case{"consultant", "Belege 2025.zip", std::string("PK\x03\x04 Inhalt", 12)},
                        Case{"empty", "", ""}}) {
    Bytes sealedFile = seal(bytesOf(c.content), c.fileName, {consultant.publicKey()}, firm);
    std::ofstream(dir / ("sealed-" + c.name + ".bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(sealedFile.data()),
               static_cast<std::streamsize>(sealedFile.size()));
    writeJson(dir / ("sealed-" + c.name + ".json"),
              Json{{"name", c.fileName},
                   {"content", base64Encode(c.content)},
                   {"safetyNumber", firm.publicKey().safetyNumber()}});
    names.push_back(c.name);
  }

  std::string command = python + " " + std::string(KORVANE_SOURCE_DIR) +
                        "/core/tests/sync/outside_check.py " + dir.string() + " --sealed";
  for (const std::string& n : names) command += " " + n;
  auto result = testing::runTool(command + " 2>&1");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "ok\n");
}

}  // namespace
}  // namespace korvane

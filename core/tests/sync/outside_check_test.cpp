// Envelopes and sealed files opened by an independent implementation
// (Python's cryptography package), from the files in testout/sync.

#include <gtest/gtest.h>

#include <fstream>

#include "core/src/model/contact_record.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sync/e2e.h"
#include "core/src/sync/sealed.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

void writeJson(const std::filesystem::path& p, const Json& j) { std::ofstream(p) << j.dump(2); }

TEST(SyncOutsideCheck, PythonOpensEnvelopesAndSealedFiles) {
  const std::string python = testing::debianPython();
  if (testing::runTool(python + " -c 'import cryptography'").exitCode != 0)
    GTEST_SKIP() << "python3-cryptography fehlt";
  const auto dir = testing::testOutDir("sync");

  FirmKey key = FirmKey::generate();
  writeJson(dir / "firm-key.json",
            Json{{"key", base64Encode(Bytes(key.bytes().view().begin(), key.bytes().view().end()))},
                 {"salt", e2e_labels::salt},
                 {"contentInfo", e2e_labels::contentInfo},
                 {"nonceInfo", e2e_labels::nonceInfo},
                 {"separator", e2e_labels::separator},
                 {"mutableSuffix", e2e_labels::mutableSuffix}});
  ContactRecord contact;
  contact.name = "Müller & Söhne „Bau“";
  SalesDoc doc;
  doc.type = DocType::invoice;
  doc.number = "RE-2025-1001";
  doc.status = DocStatus::open;
  doc.date = LocalDateTime(Date::parse("2025-05-10"));
  doc.finalizedAt = LocalDateTime(Date::parse("2025-05-10"), 9, 30);
  doc.buyerName = "Bau GmbH";
  doc.payments.push_back(Payment{.id = "p1", .date = doc.date, .amount = Decimal::parse("10")});
  for (const auto& [entity, id, plain] :
       {std::tuple{std::string("contacts"), contact.id, contact.toJson()},
        std::tuple{std::string("documents"), doc.id, doc.toJson()}}) {
    writeJson(dir / ("envelope-" + entity + ".json"),
              Json{{"entity", entity},
                   {"id", id},
                   {"envelope", key.seal(entity, id, plain)},
                   {"plain", plain}});
  }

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
                        "/core/tests/sync/outside_check.py" + " " + dir.string();
  for (const std::string& n : names) command += " " + n;
  auto result = testing::runTool(command + " 2>&1");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "ok\n");
}

}  // namespace
}  // namespace korvane

// The disk fills up under the API: writes are refused in German, without the
// path, the system's words go to the error log, and once there is space
// again the very next write works, without a restart.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "api/tests/api_fixture.h"
#include "data/src/error_log.h"
#include "data/tests/store_fixture.h"
#include "mervask/src/io/database_factory_io.h"
#include "mervask/src/io/file_system.h"

namespace korvane::testing {
namespace {

namespace mv = mervask;

// The database runs over a file system whose writes can be switched off, so one store, opened
// once, goes from healthy to full and back. The file is then loaded a second time to see what
// really reached it.
TEST(ApiFullDisk, WritesAreRefusedInGermanAndWorkAgainOnceThereIsSpace) {
  qtApp();
  const auto dir = testOutDir("api") / "ApiFullDisk";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string log = (dir / "fehler.log").string();
  // Set through a static call and not on this store, so it outlasts the test unless the end of the
  // body takes it back.
  ErrorLog::usePath(log);
  FlakyFileSystem disk;
  mv::DatabaseFactoryIo factory(disk);
  const std::string path = (dir / "korvane.db").string();
  auto db = factory.openDatabase(path);
  auto store = Store::_load(db);
  TestFirm::create(*store);
  store->ui.apiToken = ApiFixture::kToken;
  api::LocalApi api(*store, dir / "info");
  auto post = [&](const std::string& name) {
    api::HttpRequest r;
    r.method = "POST";
    r.target = "/api/v1/kontakte";
    r.headers = {{"host", "127.0.0.1:" + std::to_string(store->ui.apiPort)},
                 {"authorization", std::string("Bearer ") + ApiFixture::kToken}};
    r.body = Json{{"name", name}}.dump();
    // No server parses this request, so the length is filled in by hand.
    r.contentLength = r.body.size();
    return api._handle(r);
  };

  disk.failWrites = true;
  // Three in a row, so that a failed write is also shown not to change the answer to the next one.
  for (int i = 0; i < 3; ++i) {
    const api::HttpResponse r = post("Voll " + std::to_string(i));
    EXPECT_EQ(r.status, 500);
    const std::string text = jsonOf(r.body)["fehler"];
    EXPECT_TRUE(text.starts_with("Kein Speicherplatz mehr auf dem Datenträger")) << text;
    EXPECT_EQ(text.find(path), std::string::npos) << text;
  }
  EXPECT_EQ(store->contacts.size(), 1u);  // nothing half-kept in memory
  disk.failWrites = false;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(post("Wieder " + std::to_string(i)).status, 201) << i;
  ErrorLog::_flush();
  const std::string logged = fileBytes(log);
  EXPECT_NE(logged.find(path), std::string::npos) << logged;
  EXPECT_NE(logged.find(std::strerror(ENOSPC)), std::string::npos) << logged;

  store->close();
  ErrorLog::usePath(std::nullopt);
  mv::DatabaseFactoryIo healthy;
  auto again = Store::_load(healthy.openDatabase(path));
  // The test firm's one contact plus the 20 accepted ones: 1 + 20 = 21. A refused "Voll" contact
  // that reached the disk would raise the count.
  EXPECT_EQ(again->contacts.size(), 21u);
  EXPECT_EQ(again->database()->openReport().skippedLines, 0);
  again->close();
}

}  // namespace
}  // namespace korvane::testing

// Test only: opens a fresh test firm in FOLDER, serves the API on a free
// port with TOKEN and prints "port N" and "info PATH"; ends on SIGTERM.
// A TOKEN of "-" leaves the stored token empty.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>

#include "api/src/local_api.h"
#include "api/test_server/test_firm.h"

namespace {
int signalPipe[2];
void onSignal(int) {
  char b = 1;
  [[maybe_unused]] auto n = ::write(signalPipe[1], &b, 1);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Aufruf: api_test_server ORDNER SCHLUESSEL\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  const std::filesystem::path folder(argv[1]);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::shared_ptr<korvane::mervask::MervaskDatabase> db;
  auto store = korvane::testing::TestFirm::open(folder / "korvane.db", db);
  korvane::testing::TestFirm::create(*store);
  // "-": a server whose stored token is empty, which must admit nobody.
  const std::string token = argv[2];
  store->ui.apiToken = token == "-" ? "unused" : token;
  store->ui.apiEnabled = true;
  store->ui.apiPort = 0;
  korvane::api::LocalApi api(*store, folder / "info");
  api.apply();
  if (!api.running()) {
    std::fprintf(stderr, "%s\n", api.startError().value_or("kein Server").c_str());
    return 1;
  }
  if (token == "-") store->ui.apiToken.clear();
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return 1;
  QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  std::signal(SIGTERM, onSignal);
  std::signal(SIGINT, onSignal);
  std::printf("port %d\ninfo %s\n", *api.port(), api._infoFile()->string().c_str());
  std::fflush(stdout);
  const int rc = app.exec();
  api.stop();
  store->close();
  return rc;
}

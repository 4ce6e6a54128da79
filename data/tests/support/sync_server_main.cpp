// The TLS sync server of the tests in a process of its own, so that a
// benchmark's process holds the client alone, as a user's device does.
//
//   korvane_sync_server CERT.pem KEY.pem EMAIL=ROLE...
//
// Prints "port N" once it listens. Each line "stats" on its input is
// answered with one line of JSON: the requests, the TLS connections, the
// largest request body and the changes stored so far. It ends at the end
// of its input.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "data/tests/support/sync_test_server.h"

namespace {

std::string fileText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  using korvane::testing::SyncTestServer;
  if (argc < 3) {
    std::cerr << "Aufruf: korvane_sync_server ZERTIFIKAT.pem SCHLUESSEL.pem [EMAIL=ROLLE]...\n";
    return 2;
  }
  SyncTestServer server({.certPem = fileText(argv[1]), .keyPem = fileText(argv[2])});
  for (int i = 3; i < argc; ++i) {
    const std::string user = argv[i];
    const auto eq = user.find('=');
    if (eq == std::string::npos) {
      std::cerr << "Benutzer ohne Rolle: " << user << "\n";
      return 2;
    }
    auto lock = server.lock();
    server.rules().addUser(user.substr(0, eq), user.substr(eq + 1));
  }
  std::cout << "port " << server.url().substr(server.url().rfind(':') + 1) << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line != "stats") continue;
    const int connections = server.connections();
    auto lock = server.lock();
    const auto& rules = server.rules();
    std::cout << "{\"requests\":" << rules.requests.size() << ",\"connections\":" << connections
              << ",\"largestBody\":" << rules.largestBody << ",\"changes\":" << rules.log.size()
              << "}" << std::endl;
  }
  return 0;
}

// The administrator's commands as server/README.md gives them, run once
// with the program itself on a scratch database.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "server/tests/support/live_server.h"

namespace korvane::server {
namespace {

// The README's admin command lines on SQLite, in order.
std::vector<std::string> readmeCommands() {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/server/README.md");
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    const auto at = line.find("korvane-sync admin ");
    if ((line.starts_with("korvane-sync admin ") ||
         line.starts_with("sudo -u korvane-sync korvane-sync admin ")) &&
        line.find("--db sqlite:") != std::string::npos)
      out.push_back(line.substr(at + std::string("korvane-sync ").size()));
  }
  return out;
}

struct Outcome {
  int code;
  std::string output;
};

Outcome run(const std::string& args, const std::string& input) {
  const std::string command = "printf '%s\\n' '" + input + "' | " KORVANE_SYNC_BINARY " " + args + " 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) output.append(buffer, n);
  const int status = ::pclose(p);
  return {WEXITSTATUS(status), output};
}

std::int64_t count(const std::string& db, const std::string& sql) {
  std::int64_t n = 0;
  openSqlite(db)->transaction(false, [&](Tx& tx) { n = tx.integer(sql).value_or(0); });
  return n;
}

TEST(ServerAdmin, TheReadmeCommandsRunOnce) {
  const auto dir = testing::serverOut("admin");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "lib");
  std::filesystem::create_directories(dir / "backups");
  const std::string db = (dir / "lib" / "sync.db").string();
  const std::vector<std::string> commands = readmeCommands();
  ASSERT_GE(commands.size(), 9u);
  std::string backup;
  for (std::string c : commands) {
    c = std::regex_replace(c, std::regex("/var/lib/korvane-sync/"), (dir / "lib").string() + "/");
    c = std::regex_replace(c, std::regex("/var/backups/korvane-sync/"), (dir / "backups").string() + "/");
    std::istringstream words(c);
    std::string admin, flag, spec, what, arg;
    words >> admin >> flag >> spec >> what >> arg;
    if (what == "users") {
      // Kim, whom the owner made in the program, and a day of work.
      auto d = openSqlite(db);
      d->transaction(true, [](Tx& tx) {
        saveUser(tx, UserRow{.id = "kim", .email = "kim@firma.de", .name = "Kim", .role = "staff",
                             .passwordHash = hashPassword("kimsKennwort")});
        tx.exec("INSERT INTO changes(seq, entity, rid, data, device, usr, at) VALUES "
                "(1, 'contacts', 'c1', '{\"name\":\"Kunde\"}', 'A', 'kim@firma.de', 'x')");
      });
    }
    if (what == "restore") {
      // What came after the backup is gone after the restore.
      openSqlite(db)->transaction(true, [](Tx& tx) {
        tx.exec("INSERT INTO changes(seq, entity, rid, data, device, usr, at) VALUES "
                "(1, 'contacts', 'nach', NULL, 'A', 'x', 'x')");
      });
    }
    const Outcome r = run(c, "neuesKennwort1");
    EXPECT_EQ(r.code, 0) << c << "\n" << r.output;
    if (what == "users") {
      EXPECT_NE(r.output.find("kim@firma.de\tKim\tMitarbeiter\taktiv"), std::string::npos) << r.output;
    }
    if (what == "archive") {
      EXPECT_NE(r.output.find("mit 1 Änderungen archiviert"), std::string::npos) << r.output;
      EXPECT_EQ(count(db, "SELECT COUNT(*) FROM changes"), 0);
      EXPECT_EQ(count(db, "SELECT COUNT(*) FROM archive"), 1);
    }
    if (what == "backup") backup = arg;
    if (what == "status") {
      EXPECT_NE(r.output.find("Benutzer: 2 (2 aktiv)"), std::string::npos) << r.output;
    }
  }
  ASSERT_FALSE(backup.empty());
  EXPECT_EQ(count(backup, "SELECT COUNT(*) FROM users"), 2);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM changes"), 0);
  EXPECT_EQ(count(db, "SELECT COUNT(*) FROM archive"), 1);
  // The owner and Kim's new password work against the restored file.
  auto restored = openSqlite(db);
  Service service(*restored, SecretBox{});
  for (auto [email, password] : {std::pair{"chefin@firma.de", "neuesKennwort1"},
                                 std::pair{"kim@firma.de", "neuesKennwort1"}}) {
    Response r = service.handle(Request{"POST", "/api/v1/login", "",
                                        Json{{"email", email}, {"password", password}}.dump(), "1.2.3.4"});
    EXPECT_EQ(r.status, 200) << email << " " << r.body;
  }
  // A wrong command says how it goes.
  const Outcome wrong = run("admin --db sqlite:" + db + " zaubern", "");
  EXPECT_EQ(wrong.code, 1);
  EXPECT_NE(wrong.output.find("Unbekannter Befehl: zaubern"), std::string::npos);
}

// The same steps on PostgreSQL: the backup is pg_dump's, the restore
// pg_restore's, the password never on their command line.
TEST(ServerAdmin, BackupAndRestoreOnPostgresql) {
  KORVANE_REQUIRE_ENGINE(std::string("postgresql"));
  const std::string spec = testing::freshSpec("postgresql", {});
  const std::string db = "--db '" + spec + "' ";
  const auto backup = testing::serverOut("admin-postgresql.pgdump");
  std::filesystem::remove(backup);
  Outcome r = run("admin " + db + "create-owner chefin@firma.de 'Petra Muster'", "neuesKennwort1");
  ASSERT_EQ(r.code, 0) << r.output;
  auto d = openDb(spec);
  auto addChange = [&](const std::string& id) {
    d->transaction(true, [&](Tx& tx) {
      tx.exec("INSERT INTO changes(seq, entity, rid, data, device, usr, at) VALUES "
              "(?, 'contacts', ?, NULL, 'A', 'x', 'x')",
              {lastSeq(tx) + 1, id});
    });
  };
  addChange("vorher");
  r = run("admin " + db + "archive", "");
  EXPECT_NE(r.output.find("mit 1 Änderungen archiviert"), std::string::npos) << r.output;
  addChange("gesichert");
  r = run("admin " + db + "backup " + backup.string(), "");
  ASSERT_EQ(r.code, 0) << r.output;
  addChange("danach");
  r = run("admin " + db + "restore " + backup.string(), "");
  ASSERT_EQ(r.code, 0) << r.output;
  r = run("admin " + db + "status", "");
  EXPECT_EQ(r.code, 0) << r.output;
  for (const char* line : {"Datenbank: postgresql", "Änderungen: 1 (letzte Nr. 1)",
                           "Archivierte Änderungen: 1", "Benutzer: 1 (1 aktiv)"})
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  auto restored = openDb(spec);
  Service service(*restored, SecretBox{});
  Response login = service.handle(Request{
      "POST", "/api/v1/login", "",
      Json{{"email", "chefin@firma.de"}, {"password", "neuesKennwort1"}}.dump(), "1.2.3.4"});
  EXPECT_EQ(login.status, 200) << login.body;
  // A database that is not there: the reason, and no password in it.
  r = run("admin --db 'postgresql://korvane:streng-geheim@127.0.0.1:1/x' status", "");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("PostgreSQL-Datenbank nicht erreichbar"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("streng-geheim"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace korvane::server

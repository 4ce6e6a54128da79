// The administrator's commands as server/README.md gives them, run once
// with the program itself on a scratch database.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "server/tests/support/live_server.h"
#include "server/tests/support/server_process.h"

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

// As from an administrator's shell (umask 022); a command that would serve
// on is stopped after the deadline.
Outcome run(const std::string& args, const std::string& input) {
  const std::string command = "umask 022; printf '%s\\n' '" + input +
                              "' | timeout 30 " KORVANE_SYNC_BINARY " " + args + " 2>&1";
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

// A mistyped path made an empty database: every command but create-owner
// refuses a database that is not there, naming it, and leaves no file; on
// PostgreSQL, a database without the server's tables.
TEST(ServerAdmin, ADatabaseThatIsNotThereIsRefusedNamingIt) {
  const auto dir = testing::serverOut("admin-missing");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string db = (dir / "synk.db").string();
  for (const char* command :
       {"serve --listen 127.0.0.1:0", "admin users", "admin status", "admin disable kim@firma.de",
        "admin reset kim@firma.de", "admin archive", "admin backup /tmp/x.db",
        "admin restore /tmp/x.db"}) {
    std::string c = command;
    c.insert(c.find(' '), " --db sqlite:" + db);
    const Outcome r = run(c, "neuesKennwort1");
    EXPECT_EQ(r.code, 1) << c << "\n" << r.output;
    EXPECT_NE(r.output.find("Die Datenbank " + db + " gibt es noch nicht."), std::string::npos)
        << c << "\n"
        << r.output;
    EXPECT_FALSE(std::filesystem::exists(db)) << c;
  }
  if (testing::ScratchPostgres::missing()) return;
  const std::string spec = testing::freshSpec("postgresql", {});
  const Outcome r = run("admin --db '" + spec + "' status", "");
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find(" ist nicht eingerichtet (keine Tabellen von korvane-sync)."),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("Die Datenbank PostgreSQL-Datenbank korvane_t"), std::string::npos)
      << r.output;
}

mode_t modeOf(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// With the umask 022 of a shell: the database's folder 0700, the database,
// its WAL and SHM while it serves, and a backup 0600.
TEST(ServerAdmin, TheServersFilesAreTheServiceUsersAloneWhateverTheUmask) {
  const auto dir = testing::serverOut("admin-modes");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto db = dir / "lib" / "sync.db";
  Outcome r =
      run("admin --db sqlite:" + db.string() + " create-owner chefin@firma.de", "neuesKennwort1");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(modeOf(dir / "lib"), 0700u);
  EXPECT_EQ(modeOf(db), 0600u);
  {
    testing::ServerProcess serving(
        {"serve", "--db", "sqlite:" + db.string(), "--listen", "127.0.0.1:0"});
    ASSERT_NE(serving.port(), 0) << serving.said();
    EXPECT_EQ(modeOf(db.string() + "-wal"), 0600u);
    EXPECT_EQ(modeOf(db.string() + "-shm"), 0600u);
  }
  r = run("admin --db sqlite:" + db.string() + " backup " + (dir / "sicherung.db").string(), "");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(modeOf(dir / "sicherung.db"), 0600u);
}

// Typed at a terminal, the password is not echoed; from a pipe it is read
// as before (the commands above).
TEST(ServerAdmin, APasswordTypedAtATerminalIsNotShown) {
  const auto db = testing::freshDb();
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string spec = "sqlite:" + db.string();
    ::execl(KORVANE_SYNC_BINARY, KORVANE_SYNC_BINARY, "admin", "--db", spec.c_str(), "create-owner",
            "chefin@firma.de", nullptr);
    ::_exit(127);
  }
  std::string shown;
  bool typed = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    if (!typed && shown.find("Kennwort für chefin@firma.de: ") != std::string::npos) {
      const std::string password = "geheimesKennwort1\n";
      ASSERT_EQ(::write(terminal, password.data(), password.size()),
                static_cast<ssize_t>(password.size()));
      typed = true;
    }
    pollfd p{terminal, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // the program ended
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(terminal);
  EXPECT_TRUE(typed) << shown;
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  EXPECT_NE(shown.find("Inhaber chefin@firma.de angelegt."), std::string::npos) << shown;
  EXPECT_EQ(shown.find("geheimesKennwort1"), std::string::npos) << shown;
  auto d = openSqlite(db.string());
  Service service(*d, SecretBox{});
  Response login = service.handle(Request{
      "POST", "/api/v1/login", "",
      Json{{"email", "chefin@firma.de"}, {"password", "geheimesKennwort1"}}.dump(), "1.2.3.4"});
  EXPECT_EQ(login.status, 200) << login.body;
}

}  // namespace
}  // namespace korvane::server

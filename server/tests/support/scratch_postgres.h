#pragma once

// A PostgreSQL of the tests' own: a cluster in a scratch folder under /tmp,
// reached over a Unix socket in that folder only (no TCP port). PostgreSQL
// refuses to run as root, so as root the cluster runs as "nobody".

#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace korvane::testing {

class ScratchPostgres {
 public:
  // The folder of initdb and pg_ctl, newest version first; empty when the
  // package postgresql is missing.
  static std::filesystem::path binDir() {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
      if (std::filesystem::exists(e.path() / "bin" / "pg_ctl")) found.push_back(e.path() / "bin");
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return std::stoi(a.parent_path().filename().string()) >
             std::stoi(b.parent_path().filename().string());
    });
    return found.empty() ? std::filesystem::path() : found.front();
  }

  // Why the PostgreSQL tests cannot run here; none when they can.
  static std::optional<std::string> missing() {
    if (binDir().empty())
      return "PostgreSQL fehlt auf diesem Rechner (Debian-Paket postgresql, "
             "/usr/lib/postgresql/*/bin/pg_ctl); die Tests gegen PostgreSQL entfallen.";
    return std::nullopt;
  }

  // durable: PostgreSQL's own settings (benchmarks); else without fsync.
  explicit ScratchPostgres(bool durable = false) : bin_(binDir()) {
    if (bin_.empty()) throw std::runtime_error(*missing());
    char pattern[] = "/tmp/korvane-pg-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("Kein Ordner für PostgreSQL");
    dir_ = pattern;
    if (::geteuid() == 0) {
      // nobody's own folder: the data and the socket.
      if (::chown(dir_.c_str(), 65534, 65534) != 0)
        throw std::runtime_error("Ordner lässt sich nicht an nobody geben: " + dir_.string());
    }
    run({(bin_ / "initdb").string(), "-D", data().string(), "-U", "korvane", "-A", "trust", "-E",
         "UTF8", "--locale=C", "--no-sync"});
    options_ = "-k " + dir_.string() + " -p 5432 -c listen_addresses='' -c max_connections=200";
    if (!durable) options_ += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
    start();
  }
  ~ScratchPostgres() {
    try {
      if (running_)
        run({(bin_ / "pg_ctl").string(), "-D", data().string(), "-m", "immediate", "-w", "stop"});
    } catch (...) {
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchPostgres(const ScratchPostgres&) = delete;
  ScratchPostgres& operator=(const ScratchPostgres&) = delete;

  void start() {
    run({(bin_ / "pg_ctl").string(), "-D", data().string(), "-l", (dir_ / "server.log").string(),
         "-o", options_, "-w", "-t", "120", "start"});
    running_ = true;
  }
  // "immediate": gone at once, as when the database's machine fails.
  void stop(const std::string& mode = "immediate") {
    run({(bin_ / "pg_ctl").string(), "-D", data().string(), "-m", mode, "-w", "-t", "120", "stop"});
    running_ = false;
  }

  std::string conninfo(const std::string& database) const {
    return "postgresql:///" + database + "?host=" + dir_.string() + "&port=5432&user=korvane";
  }

  // A new, empty database.
  std::string freshDatabase(const std::string& name) {
    exec("postgres", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    exec("postgres", "CREATE DATABASE " + name);
    return conninfo(name);
  }

  // One statement in its own connection; its first value, if any.
  std::string exec(const std::string& database, const std::string& sql) const {
    PGconn* c = PQconnectdb(conninfo(database).c_str());
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    std::string value;
    std::string error;
    if (PQstatus(c) != CONNECTION_OK) {
      error = PQerrorMessage(c);
    } else {
      PGresult* r = PQexec(c, sql.c_str());
      if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0)
        value = PQgetvalue(r, 0, 0);
      else if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
        error = PQresultErrorMessage(r);
      PQclear(r);
    }
    PQfinish(c);
    if (!error.empty()) throw std::runtime_error(sql + ": " + error);
    return value;
  }

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path data() const { return dir_ / "data"; }

  // Runs a PostgreSQL program, as nobody where we are root; its output goes
  // to a file (pg_ctl's server keeps its descriptors), shown on failure.
  void run(std::vector<std::string> args) const {
    const std::string program = std::filesystem::path(args.front()).filename().string();
    if (::geteuid() == 0) args.insert(args.begin(), {"/usr/sbin/runuser", "-u", "nobody", "--"});
    const std::string log = (dir_ / "tool.log").string();
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("Nicht gestartet: " + args[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::ifstream in(log);
      std::stringstream s;
      s << in.rdbuf();
      std::ifstream server(dir_ / "server.log");
      std::stringstream t;
      t << server.rdbuf();
      throw std::runtime_error(program + " fehlgeschlagen:\n" + s.str() + "\n" + t.str());
    }
  }

  std::filesystem::path bin_;
  std::filesystem::path dir_;
  std::string options_;
  bool running_ = false;
};

}  // namespace korvane::testing

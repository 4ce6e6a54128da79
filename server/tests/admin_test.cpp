// The administrator's commands as server/README.md gives them, run once
// with the program itself on a scratch database.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "server/tests/support/live_server.h"
#include "server/tests/support/server_process.h"

namespace korvane::server {
namespace {

struct Outcome {
  int code;
  std::string output;
};

// As from an administrator's shell (umask 022), `as` before the program
// (setpriv for another user); a command that would serve on is stopped
// after the deadline.
Outcome run(const std::string& args, const std::string& input, const std::string& as = "") {
  const std::string command = "umask 022; printf '%s\\n' '" + input + "' | timeout 30 " + as +
                              KORVANE_SYNC_BINARY " " + args + " 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) output.append(buffer, n);
  const int status = ::pclose(p);
  return {WEXITSTATUS(status), output};
}

mode_t modeOf(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

std::int64_t count(const std::string& db, const std::string& sql) {
  std::int64_t n = 0;
  openSqlite(db)->transaction(false, [&](Tx& tx) { n = tx.integer(sql).value_or(0); });
  return n;
}

// A command block of the README, with the line before it (where a file's
// name stands) and the section it is in.
struct Block {
  std::string language, before, section;
  std::vector<std::string> lines{};
};

std::vector<Block> readmeBlocks() {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/server/README.md");
  std::vector<Block> out;
  std::string line, before, section;
  bool inside = false;
  while (std::getline(in, line)) {
    if (inside) {
      if (line == "```")
        inside = false;
      else
        out.back().lines.push_back(line);
    } else if (line.starts_with("```")) {
      out.push_back(Block{line.substr(3), before, section});
      inside = true;
    } else {
      if (line.starts_with("#")) section = line;
      if (!line.empty()) before = line;
    }
  }
  return out;
}

// The words of an apt-get install line: the packages it names.
std::vector<std::string> packagesOf(const std::string& line) {
  std::istringstream words(line.substr(0, line.find('#')));
  std::vector<std::string> out;
  for (std::string w; words >> w;)
    if (w != "sudo" && w != "apt-get" && w != "install") out.push_back(w);
  return out;
}

std::string shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  ::pclose(p);
  return out;
}

std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// What a root without systemd cannot do itself, and what the test does
// between the README's steps: bash functions for the runner below.
constexpr const char* kRunnerFunctions = R"sh(
sudo() {
  case "$1" in
    systemctl) shift; systemctl "$@" ;;
    apt-get) echo "apt-get: Pakete vom Test geprüft" ;;
    *) command sudo "$@" ;;
  esac
}
systemctl() {
  case "$*" in
    daemon-reload) if command -v systemd-analyze >/dev/null; then systemd-analyze verify "$unit"; else echo "systemd-analyze fehlt"; fi ;;
    "enable --now korvane-sync"|"start korvane-sync") start_unit ;;
    "stop korvane-sync") kill "$(cat "$root/service.pid")"; wait "$(cat "$root/service.pid")"; true ;;
    *) echo "systemctl $* kennt der Test nicht"; return 1 ;;
  esac
}
journalctl() { cat "$root/service.log"; }
# The unit as systemd starts it: its user, umask and descriptor limit; its
# writable folders must exist (else 226/NAMESPACE).
start_unit() {
  local start user files mask
  start=$(sed -n '/^ExecStart=/,/[^\\]$/p' "$unit" | sed 's/^ExecStart=//; s/\\$//' | tr '\n' ' ')
  user=$(sed -n 's/^User=//p' "$unit"); files=$(sed -n 's/^LimitNOFILE=//p' "$unit")
  mask=$(sed -n 's/^UMask=//p' "$unit")
  # Without the right to raise it (a container), the limit this root has.
  [ "$files" -gt "$(ulimit -Hn)" ] && files=$(ulimit -Hn)
  for d in $(sed -n 's/^ReadWritePaths=//p' "$unit"); do
    [ -d "$d" ] || { echo "226/NAMESPACE: $d fehlt"; return 1; }
  done
  (umask "$mask"; exec prlimit --nofile="$files:$files" setpriv --reuid="$user" --regid="$user" \
     --init-groups $start) >"$root/service.log" 2>&1 &
  echo $! >"$root/service.pid"
  for _ in $(seq 300); do
    grep -q "lauscht auf" "$root/service.log" && return 0
    kill -0 "$(cat "$root/service.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "Der Dienst lauscht nicht:"; cat "$root/service.log"; return 1
}
)sh";

// A device's requests against the running service, over HTTPS.
constexpr const char* kDevice = R"py(
import http.client, json, ssl, sys
context = ssl.create_default_context(cafile="/etc/korvane-sync/fullchain.pem")
def call(method, path, body=None, token=None):
    c = http.client.HTTPSConnection("127.0.0.1", 8443, context=context, timeout=30)
    headers = {"Content-Type": "application/json"}
    if token: headers["Authorization"] = "Bearer " + token
    c.request(method, path, body=json.dumps(body) if body is not None else None, headers=headers)
    r = c.getresponse()
    return r.status, json.loads(r.read() or b"{}")
def login(email, password):
    status, answer = call("POST", "/api/v1/login", {"email": email, "password": password})
    print("Anmeldung", email, status)
    return answer.get("token")
def push(token, rid):
    status, answer = call("POST", "/api/v1/changes", {"device": "A", "baseSeq": 0, "changes": [
        {"entity": "contacts", "id": rid, "data": {"name": "Kunde"}}]}, token)
    print("Push", rid, status, answer.get("accepted"))
step = sys.argv[1]
owner = login("chefin@firma.de", "neuesKennwort1")
if step == "erster-start":
    status, _ = call("POST", "/api/v1/users", {"email": "kim@firma.de", "name": "Kim", "role": "staff",
                                                "password": "kimsKennwort1"}, owner)
    print("Kim angelegt", status)
    push(owner, "vorher")
if step == "nach-sicherung":
    push(owner, "nach")
if step == "zurueckgespielt":
    login("kim@firma.de", "neuesKennwort1")
    status, answer = call("GET", "/api/v1/changes?since=0", None, owner)
    print("Protokoll", status, len(answer.get("changes", [])))
)py";

// The README's commands for Debian 12, as an administrator types them, from
// the build to the restore, as root in a private mount and network
// namespace: /etc, /var/lib, /var/backups, /var/log and /usr/local/bin are
// copies, so that the machine keeps its users and files. systemctl starts
// the unit as systemd would (its user, umask, descriptor limit, writable
// folders) and systemd-analyze verifies it; the packages the apt-get lines
// name are checked to be installed, and the built program's libraries to
// come from the packages named for it.
TEST(ServerAdmin, TheReadmeCommandsRunOnce) {
  if (::geteuid() != 0 || shell("command -v unshare sudo setpriv prlimit ip").empty())
    GTEST_SKIP() << "braucht root, unshare, sudo, setpriv, prlimit und ip";
  // A container whose root is no mount point cannot make its mounts private.
  const std::string probe = shell(
      "d=$(mktemp -d) && unshare --mount --net --fork sh -c 'mount --bind \"$0\" \"$0\" && ip "
      "link set lo up' \"$d\" 2>&1; echo \"Ende $?\"; rmdir \"$d\"");
  if (!probe.ends_with("Ende 0\n"))
    GTEST_SKIP() << "braucht einen eigenen Mount- und Netz-Namensraum mit Bind-Mounts: " << probe;
  const auto root = testing::serverOut("readme-root");
  shell("umount -R " + root.string() + " 2>/dev/null");
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  const testing::TestCertificate certificate = testing::makeTestCertificate();
  std::ofstream(root / "cert.pem") << certificate.certPem;
  std::ofstream(root / "key.pem") << certificate.keyPem;
  std::ofstream(root / "password") << "neuesKennwort1\n";
  std::ofstream(root / "device.py") << kDevice;

  const std::set<std::string> sections{
      "## Aus den Quellen bauen (Debian 12)", "## Als systemd-Dienst auf Debian 12",
      "## Verwaltung", "### Protokoll archivieren und neu beginnen", "## Sicherung"};
  std::ofstream runner(root / "runner.sh");
  runner
      << "set -u\nroot=" << root << "\nunit=/etc/systemd/system/korvane-sync.service\n"
      << "cp -a /etc \"$root/etc\"\nmkdir -p \"$root/var-lib\" \"$root/var-backups\" "
         "\"$root/var-log\" \"$root/bin\"\n"
      << "for d in etc:/etc var-lib:/var/lib var-backups:/var/backups var-log:/var/log "
         "bin:/usr/local/bin; do mount --bind \"$root/${d%%:*}\" \"${d#*:}\" || exit 9; done\n"
      << "ip link set lo up\n"
      << "# The administrator's certificate, as certbot left it.\n"
      << "mkdir -p /etc/korvane-sync && install -m 644 \"$root/cert.pem\" "
         "/etc/korvane-sync/fullchain.pem && install -m 600 \"$root/key.pem\" "
         "/etc/korvane-sync/privkey.pem\n"
      << "export CMAKE_BUILD_PARALLEL_LEVEL=3\n"
      << kRunnerFunctions
      << "device() { /usr/bin/python3 \"$root/device.py\" \"$1\" >\"$root/device-$1.log\" 2>&1; }\n"
      << "cd " << KORVANE_SOURCE_DIR << "\n";
  std::vector<std::string> steps, runtime;
  for (const Block& b : readmeBlocks()) {
    if (!sections.contains(b.section)) continue;
    if (b.language == "ini") {
      ASSERT_TRUE(b.before.starts_with("`/etc/systemd/system/")) << b.before;
      runner << "cat >" << b.before.substr(1, b.before.find('`', 1) - 1) << " <<'UNIT'\n";
      for (const std::string& l : b.lines) runner << l << "\n";
      runner << "UNIT\n";
      continue;
    }
    for (const std::string& l : b.lines) {
      if (l.empty()) continue;
      const std::size_t n = steps.size();
      steps.push_back(l);
      if (l.starts_with("sudo apt-get install")) {
        for (const std::string& package : packagesOf(l))
          EXPECT_NE(shell("dpkg-query -W -f='${Status}' " + package + " 2>/dev/null")
                        .find("install ok installed"),
                    std::string::npos)
              << package << " aus: " << l;
        if (b.section == "## Als systemd-Dienst auf Debian 12" &&
            l.find("postgresql") == std::string::npos)
          runtime = packagesOf(l);
      }
      runner << "{\n"
             << l << "\n} <\"$root/password\" >\"$root/step-" << n
             << ".log\" 2>&1 || { echo \"Schritt " << n << " scheitert: $(cat \"$root/step-" << n
             << ".log\")\"; exit 1; }\n";
      if (l == "sudo systemctl enable --now korvane-sync") runner << "device erster-start\n";
      if (l.find(" backup ") != std::string::npos) runner << "device nach-sicherung\n";
      if (l == "sudo systemctl start korvane-sync") runner << "device zurueckgespielt\n";
    }
  }
  runner << "systemctl stop korvane-sync\n";
  runner.close();
  ASSERT_GE(steps.size(), 20u);
  const std::string result = shell("unshare --mount --net --fork bash " +
                                   (root / "runner.sh").string() + " 2>&1; echo \"Ende $?\"");
  ASSERT_TRUE(result.ends_with("Ende 0\n")) << result;

  auto step = [&](const std::string& has) {
    for (std::size_t i = 0; i < steps.size(); ++i)
      if (steps[i].find(has) != std::string::npos)
        return fileText(root / ("step-" + std::to_string(i) + ".log"));
    return std::string("(kein Schritt mit " + has + ")");
  };
  EXPECT_NE(step("create-owner").find("Inhaber chefin@firma.de angelegt."), std::string::npos);
  EXPECT_NE(step(" users").find("kim@firma.de\tKim\tMitarbeiter\taktiv"), std::string::npos)
      << step(" users");
  EXPECT_NE(step(" archive").find("mit 1 Änderung archiviert"), std::string::npos)
      << step(" archive");
  EXPECT_NE(step(" status").find("Benutzer: 2 (2 aktiv)"), std::string::npos) << step(" status");
  EXPECT_NE(fileText(root / "etc/systemd/system/korvane-sync.service").find("\nLimitNOFILE="),
            std::string::npos);
  EXPECT_NE(step("journalctl").find("korvane-sync lauscht auf 0.0.0.0:8443 (HTTPS)"),
            std::string::npos);
  EXPECT_NE(fileText(root / "device-erster-start.log").find("Anmeldung chefin@firma.de 200"),
            std::string::npos)
      << fileText(root / "device-erster-start.log");
  EXPECT_NE(fileText(root / "device-erster-start.log").find("Kim angelegt 200"), std::string::npos);
  // Kim's new password from the reset and the owner's work against the
  // restored database; what came after the backup is gone.
  const std::string restored = fileText(root / "device-zurueckgespielt.log");
  EXPECT_NE(restored.find("Anmeldung chefin@firma.de 200"), std::string::npos) << restored;
  EXPECT_NE(restored.find("Anmeldung kim@firma.de 200"), std::string::npos) << restored;
  EXPECT_NE(restored.find("Protokoll 200 0"), std::string::npos) << restored;
  const auto lib = root / "var-lib" / "korvane-sync";
  EXPECT_EQ(modeOf(lib), 0700u);
  EXPECT_EQ(modeOf(root / "var-backups" / "korvane-sync"), 0700u);
  for (const auto& f : {lib / "sync.db", lib / "server.key",
                        root / "var-backups" / "korvane-sync" / "sync-sicherung.db"})
    EXPECT_EQ(modeOf(f), 0600u) << f;
  EXPECT_EQ(count((root / "var-backups" / "korvane-sync" / "sync-sicherung.db").string(),
                  "SELECT COUNT(*) FROM users"),
            2);
  // The program needs no library beyond the packages the README installs.
  std::set<std::string> installs(runtime.begin(), runtime.end());
  installs.insert({"libc6", "libstdc++6", "libgcc-s1"});
  const std::string needed =
      shell("readelf -d " + std::string(KORVANE_SOURCE_DIR) +
            "/build/server/bin/korvane-sync | sed -n 's/.*Shared library: \\[\\(.*\\)\\]/\\1/p'");
  std::istringstream libraries(needed);
  int seen = 0;
  for (std::string so; libraries >> so; ++seen) {
    const std::string owner =
        shell("dpkg -S '*-linux-gnu/" + so + "' 2>/dev/null | cut -d: -f1 | head -1");
    EXPECT_TRUE(installs.contains(owner.substr(0, owner.find('\n')))) << so << " aus " << owner;
  }
  EXPECT_GE(seen, 8);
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
      tx.exec(
          "INSERT INTO changes(seq, entity, rid, data, device, usr, at) VALUES "
          "(?, 'contacts', ?, NULL, 'A', 'x', 'x')",
          {lastSeq(tx) + 1, id});
    });
  };
  addChange("vorher");
  r = run("admin " + db + "archive", "");
  EXPECT_NE(r.output.find("mit 1 Änderung archiviert"), std::string::npos) << r.output;
  addChange("gesichert");
  r = run("admin " + db + "backup " + backup.string(), "");
  ASSERT_EQ(r.code, 0) << r.output;
  addChange("danach");
  // A file that is no backup: the reason, in German, and the database as it was.
  const auto junk = testing::serverOut("admin-postgresql-kaputt.pgdump");
  std::ofstream(junk) << "keine Sicherung\n";
  r = run("admin " + db + "restore " + junk.string(), "");
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_TRUE(r.output.starts_with("Fehler: Wiederherstellung fehlgeschlagen: pg_restore meldet: "))
      << r.output;
  EXPECT_NE(run("admin " + db + "status", "").output.find("Änderungen: 2 (letzte Nr. 2)"),
            std::string::npos);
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

// An option the server cannot take is refused in German, naming it, before
// it listens: a port beyond 65535 listened on another port, a number with
// letters after it counted as its digits, and letters alone gave a parser's
// English word.
TEST(ServerAdmin, ServeRefusesAnOptionItCannotTakeNamingIt) {
  const auto db = testing::serverOut("admin-options.db");
  std::filesystem::remove(db);
  migrate(*openDb("sqlite:" + db.string()));
  const struct {
    const char* options;
    std::string error;
  } cases[] = {
      {"--listen 127.0.0.1:99999",
       "--listen braucht ADRESSE:PORT mit einem Port von 0 bis 65535, nicht „127.0.0.1:99999“."},
      {"--listen 127.0.0.1",
       "--listen braucht ADRESSE:PORT mit einem Port von 0 bis 65535, nicht „127.0.0.1“."},
      {"--body-limit-mb viel",
       "--body-limit-mb braucht eine ganze Zahl von 1 bis 1048576, nicht „viel“."},
      {"--body-limit-mb 0",
       "--body-limit-mb braucht eine ganze Zahl von 1 bis 1048576, nicht „0“."},
      {"--threads 4x", "--threads braucht eine ganze Zahl von 1 bis 1024, nicht „4x“."},
      {"--token-days -1", "--token-days braucht eine ganze Zahl von 1 bis 36500, nicht „-1“."},
  };
  for (const auto& c : cases) {
    const Outcome r = run("serve --db sqlite:" + db.string() + " " + c.options, "");
    EXPECT_EQ(r.code, 1) << c.options;
    EXPECT_EQ(r.output, "Fehler: " + c.error + "\n") << c.options;
  }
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
  int probe[2];
  if (::openpty(&probe[0], &probe[1], nullptr, nullptr, nullptr) != 0)
    GTEST_SKIP() << "braucht ein Terminal (/dev/pts): openpty meldet " << std::strerror(errno);
  ::close(probe[0]);
  ::close(probe[1]);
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

// Where the machine lacks what the two tests above need (a container
// whose root is no mount point, one without /dev/pts), each skips and says
// what is missing.
TEST(ServerAdmin, TestsSkipWithANoteWhereTheMachineLacksWhatTheyNeed) {
  if (::geteuid() != 0 || shell("command -v unshare").empty())
    GTEST_SKIP() << "braucht root und unshare, um eine solche Maschine nachzustellen";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto bin = testing::serverOut("ohne-propagation");
  std::filesystem::create_directories(bin);
  std::ofstream(bin / "unshare")
      << "#!/bin/sh\necho 'unshare: cannot change root filesystem propagation: Invalid "
         "argument' >&2\nexit 1\n";
  std::filesystem::permissions(bin / "unshare", std::filesystem::perms::owner_all);
  std::string out = shell("PATH=" + bin.string() + ":$PATH " + self +
                          " --gtest_filter=ServerAdmin.TheReadmeCommandsRunOnce 2>&1");
  EXPECT_NE(out.find("[  SKIPPED ] ServerAdmin.TheReadmeCommandsRunOnce"), std::string::npos)
      << out;
  EXPECT_NE(out.find("braucht einen eigenen Mount- und Netz-Namensraum mit Bind-Mounts: unshare: "
                     "cannot change root filesystem propagation"),
            std::string::npos)
      << out;
  // Hiding /dev/pts needs a mount namespace of our own, which a chroot
  // (whose root is no mount point) cannot give.
  const std::string probe = shell("unshare --mount sh -c 'mount -t tmpfs none /dev/pts' 2>&1");
  if (!probe.empty())
    GTEST_SKIP() << "braucht einen eigenen Mount-Namensraum, um /dev/pts zu verbergen: " << probe;
  out = shell("unshare --mount sh -c 'mount -t tmpfs none /dev/pts && exec " + self +
              " --gtest_filter=ServerAdmin.APasswordTypedAtATerminalIsNotShown' 2>&1");
  EXPECT_NE(out.find("[  SKIPPED ] ServerAdmin.APasswordTypedAtATerminalIsNotShown"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("braucht ein Terminal (/dev/pts): openpty meldet "), std::string::npos) << out;
}

std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out.insert(e.path().filename().string());
  return out;
}

// The service user may write its database's folder but not the one with
// the backups (run as root: the user nobody and root's folder; otherwise
// the folder made read-only). A restore reads its backup and leaves nothing
// beside it; where it fails, it says why in German and the database stays.
TEST(ServerAdmin, ARestoreReadsItsBackupWithoutWritingBesideIt) {
  const bool root = ::geteuid() == 0;
  if (root && shell("command -v setpriv").empty()) GTEST_SKIP() << "braucht setpriv";
  const auto dir = testing::serverOut("admin-restore-readonly");
  const auto lib = dir / "lib", backups = dir / "backups";
  if (std::filesystem::exists(backups))
    std::filesystem::permissions(backups, std::filesystem::perms::owner_all);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(lib);
  std::filesystem::create_directories(backups);
  const std::string as = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  if (root) {
    ASSERT_EQ(::chown(lib.c_str(), 65534, 65534), 0);
    // Under a folder only root may enter (a checkout in /root), nobody
    // reaches neither the program nor the database's folder.
    const std::string reach = shell(as + "sh -c 'test -x " KORVANE_SYNC_BINARY " && test -w " +
                                    lib.string() + " || echo nein'");
    if (!reach.empty())
      GTEST_SKIP() << "braucht einen Ordner, den der Benutzer nobody erreicht: " << lib.string();
  }
  const std::string db = "admin --db sqlite:" + (lib / "sync.db").string() + " ";
  ASSERT_EQ(run(db + "create-owner chefin@firma.de", "neuesKennwort1", as).code, 0);
  Outcome r = run(db + "backup " + (lib / "sicherung.db").string(), "", as);
  ASSERT_EQ(r.code, 0) << r.output;
  std::filesystem::rename(lib / "sicherung.db", backups / "sicherung.db");
  std::ofstream(backups / "kaputt.db") << "keine Datenbank\n";
  std::filesystem::copy_file(backups / "sicherung.db", backups / "geheim.db");
  if (root) {
    ASSERT_EQ(::chown((backups / "sicherung.db").c_str(), 0, 0), 0);
  }
  for (const char* name : {"sicherung.db", "kaputt.db"}) ::chmod((backups / name).c_str(), 0644);
  ::chmod((backups / "geheim.db").c_str(), 0600);
  if (!root) ::chmod(backups.c_str(), 0555);
  ASSERT_EQ(run(db + "create-owner zweite@firma.de", "neuesKennwort1", as).code, 0);
  const std::set<std::string> held = namesIn(backups);
  auto users = [&] { return run(db + "status", "", as).output; };

  struct Case {
    const char* file;
    std::string why;
  };
  std::vector<Case> cases{
      {"kaputt.db",
       " ist keine Sicherung von korvane-sync (die Datei ist keine SQLite-Datenbank)."},
      {"fehlt.db", " gibt es nicht."}};
  if (root) cases.push_back({"geheim.db", " darf der Dienstbenutzer nicht lesen."});
  for (const Case& c : cases) {
    const std::string file = (backups / c.file).string();
    r = run(db + "restore " + file, "", as);
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_EQ(r.output,
              "Fehler: Wiederherstellung fehlgeschlagen: Die Datei " + file + c.why + "\n");
    EXPECT_NE(users().find("Benutzer: 2 (2 aktiv)"), std::string::npos) << c.file;
  }
  r = run(db + "restore " + (backups / "sicherung.db").string(), "", as);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find(" zurückgespielt, neues Protokoll "), std::string::npos) << r.output;
  EXPECT_NE(users().find("Benutzer: 1 (1 aktiv)"), std::string::npos) << users();
  EXPECT_EQ(namesIn(backups), held);
  for (const std::string& name : namesIn(lib))
    EXPECT_EQ(name.find("wiederherstellen"), std::string::npos) << name;
  if (!root) std::filesystem::permissions(backups, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace korvane::server

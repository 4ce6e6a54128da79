// One sync run of a connected device: push 10 changes, pull 10 of another
// device, at 1,000 and at 100,000 documents (goal < 100 ms at 100,000, at
// most twice the time at 1,000): the pulled changes go to the named records
// and what depends on them, never through a reload of every list.
// The first upload of a whole firm over HTTPS, plain and sealed (goal < 60 s
// sealed), in batches of at most 2,000 changes or 8 MB.
// A sealed pull of 20,000 changed contacts and 5,000 changed documents, the
// records the device holds checked against what arrives (goal: at most 1.2
// times what it took before versions were checked); a device's first pull
// of 100,000 sealed documents over HTTPS (goal < 60 s), its progress in the
// sync status.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <QSslCertificate>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/firm_records.h"
#include "core/src/base/parallel.h"
#include "core/src/sync/e2e_sync.h"
#include "core/tests/support/run_task.h"
#include "data/src/store.h"
#include "data/src/sync_http_io.h"
#include "data/tests/support/memory_sync_server.h"
#include "data/tests/support/sync_test_server.h"
#include "mervask/src/io/database_factory_io.h"
#include "server/src/db.h"
#include "server/src/secrets.h"
#include "server/src/sync_store.h"
#include "bench/bench_postgres.h"

// The benchmarks here drive a Store's sync against a server: an in-memory log for the small and
// the repeated pulls, a TLS test server in this process or beside it, or korvane-sync as a child
// process. Fixtures that are costly to make (firm files, sealed logs) are built once per process
// behind function-local statics. A run works on a copy or a new database, so the fixtures stay as
// they were made. Preparation happens before the loop or with the timer paused. Results, phases
// and memory leave through the benchmark's counters, and the sealed pulls and first uploads turn a
// failed sync into a skipped run.
extern char** environ;

namespace {

namespace mv = korvane::mervask;
using namespace korvane;

// The same i gives the same document, so firms made in different runs are alike. Dates repeat
// after 300 documents and buyers after 5,000. The first argument of the price stays within 10000
// to 99999: i = 7 gives 10000 + 259 = 10259. The product i * 37 fits an int up to i of about 58
// million.
SalesDoc benchDraft(const std::string& id, int i) {
  SalesDoc d;
  d.id = id;
  d.type = DocType::invoice;
  d.date = LocalDateTime(Date{2025, 1, 1}.addDays(i % 300));
  d.buyerName = "Kunde " + std::to_string(i % 5000);
  DocLine line;
  line.name = "Fliesenarbeiten";
  line.quantity = 1;
  line.price = Decimal(10000 + (i * 37) % 90000, 2);
  d.lines.push_back(line);
  return d;
}

// The owner's login at the server, its token in the credential store.
Json ownerSession(const std::string& url = "https://sync.example") {
  // With lastSeq 0 the device starts as one that has taken nothing from the server's log yet.
  return Json{{"serverUrl", url},
              {"deviceId", "bench-device"},
              {"user", {{"id", "u1"}, {"email", "chefin@example.de"}, {"role", "owner"}}},
              {"lastSeq", 0}};
}

// Makes the firm of this size at the first call and returns the same path afterwards. Callers must
// copy the file and leave it unchanged, because later calls hand out the same one. The returned
// reference stays valid, since the map is static and inserting into a std::map moves no existing
// entry.
const std::string& firmFile(int documents) {
  static std::map<int, std::string> files;
  // A size asked for the first time gets an empty string here, and that emptiness is the mark for
  // a file not made yet.
  auto& path = files[documents];
  if (!path.empty()) return path;
  auto dir = std::filesystem::temp_directory_path() / "korvane_sync_bench";
  std::filesystem::create_directories(dir);
  path = (dir / ("firm-" + std::to_string(documents) + ".db")).string();
  std::filesystem::remove(path);
  mv::DatabaseFactoryIo factory;
  auto db = factory.openDatabase(path);
  CompanySettings company;
  company.name = "Muster Bau GmbH";
  // One transaction holds the settings and all documents, which spares a commit per document.
  db->transaction([&](mv::MervaskTransaction& t) {
    textStore("settings").record("company").put(mv::DatabaseClient(t), company.toJson());
    textStore("settings").record("sync").put(mv::DatabaseClient(t), ownerSession());
    textStore("local").record("requeue-v1").put(mv::DatabaseClient(t), Json{{"at", "x"}});
    for (int i = 0; i < documents; ++i) {
      SalesDoc d = benchDraft("doc-" + std::to_string(i), i);
      textStore("documents").record(d.id).put(mv::DatabaseClient(t), d.toJson());
    }
  });
  // Closed before the path is handed out, since callers copy this file while no database has it
  // open.
  db->close();
  return path;
}

void BM_SyncDelta(benchmark::State& state) {
  const int documents = static_cast<int>(state.range(0));
  const std::string work = firmFile(documents) + ".work";
  std::filesystem::copy_file(firmFile(documents), work,
                             std::filesystem::copy_options::overwrite_existing);
  mv::DatabaseFactoryIo factory;
  // The store gets a pointer to these credentials, so they are declared before it and destroyed
  // after it. The same order keeps the factory alive as long as the database it opened.
  MemoryCredentialStore secrets;
  secrets.entries["korvane.sync.token"] = "tok-u1";
  auto server = std::make_shared<testing::MemorySyncServer>();
  server->addUser("chefin@example.de", "owner");
  auto store = Store::_load(factory.openDatabase(work), {}, &secrets);
  // Each SyncApi the store asks for shares the one server object, so its log lives on from one
  // sync to the next.
  store->apiFactory = [server](const std::string& url, std::optional<std::string> token) {
    return std::make_unique<SyncApi>(url, std::move(token), server);
  };
  store->books();
  // This sync is not timed, so the work of the first contact does not count towards round 1.
  testing::runTask(store->sync());
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    for (int i = 0; i < 10; ++i) {
      // Round 1 edits doc-10 to doc-19, round 20 doc-200 to doc-209; with 1,000 documents the
      // numbers wrap at round 100. Within the 20 registered rounds no document is edited twice.
      // The pointer is used unchecked, which relies on firmFile having written every id from 0 to
      // documents - 1.
      SalesDoc& d = *store->doc("doc-" + std::to_string((round * 10 + i) % documents));
      // The edit goes into a copy, so the store's own record is not altered behind its back and
      // the change arrives through saveDoc.
      SalesDoc edited = d;
      edited.subject = "Runde " + std::to_string(round);
      store->saveDoc(edited);
      // The round in the id makes each of these a document the store has not seen, so a pull adds
      // records and does not replace any.
      SalesDoc theirs = benchDraft("other-" + std::to_string(round) + "-" + std::to_string(i), i);
      // The change is appended to the server's log directly, as if another device had pushed it.
      // The number is taken anew for each entry, after the previous one was appended, so the log
      // goes on without a gap.
      Json change{{"seq", server->lastSeq() + 1},
                  {"entity", "documents"},
                  {"id", theirs.id},
                  {"device", "other"},
                  {"user", "kim@example.de"}};
      change["data"] = theirs.toJson();
      change["at"] = "2025-05-10T12:00:00Z";
      server->log.push_back(change);
    }
    state.ResumeTiming();
    auto notes = testing::runTask(store->sync());
    benchmark::DoNotOptimize(notes);
  }
  // Counts the pulled documents too: 20 rounds of 10 new ones turn 1,000 into 1,200.
  state.counters["documents"] = static_cast<double>(store->docs.size());
  store->close();
}

// A line of /proc/self/status in MB ("VmRSS:", "VmHWM:"); 0 when missing.
double statusMegabytes(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The kernel gives these values in kB. For "VmRSS:   204800 kB" stod skips the blanks, stops at
  // the unit and returns 204800, which makes 200 MB. The colon in the name keeps a longer key with
  // the same beginning from matching.
  while (std::getline(status, line))
    if (line.starts_with(name)) return std::stod(line.substr(std::string(name).size())) / 1024.0;
  return 0;
}

double residentMegabytes() { return statusMegabytes("VmRSS:"); }

// The peak from now on: the high-water mark of resident memory starts again
// at what is resident (Linux), so that making the benchmark's files does not
// count. False where it cannot.
bool restartPeak() {
  std::ofstream refs("/proc/self/clear_refs");
  refs << "5";
  // The stream buffers the digit, so only the flush makes the kernel accept or refuse it. Without
  // it the result below could be true although the write fails later.
  refs.flush();
  return static_cast<bool>(refs);
}

// Since restartPeak, else the whole process's.
double peakMegabytes(bool restarted) {
  if (restarted) return statusMegabytes("VmHWM:");
  // ru_maxrss is in kilobytes on Linux, hence the division by 1024. As a figure for the whole
  // process it includes the making of the fixtures.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The TLS test server in a process of its own (korvane_sync_server beside
// this program), so that this process holds the client alone, as a user's
// device does; the server's log of everything received stays there.
class ServerProcess {
 public:
  // Returns only when the server can be reached: the child gets the two PEM files and the users as
  // arguments, and its first output line must be "port N". Each user is given as "email=role". If
  // the child ends without a word, line() returns an empty string and the constructor throws.
  ServerProcess(const testing::TestCertificate& certificate, const std::vector<std::string>& users) {
    const auto dir = std::filesystem::temp_directory_path() / "korvane_sync_bench";
    std::filesystem::create_directories(dir);
    certFile_ = (dir / "server-cert.pem").string();
    keyFile_ = (dir / "server-key.pem").string();
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the child is started and reads it.
    std::ofstream(certFile_) << certificate.certPem;
    std::ofstream(keyFile_) << certificate.keyPem;
    // The path comes from the running executable, so the server is found beside it whatever the
    // working directory is.
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "korvane_sync_server")
            .string();
    std::vector<std::string> args{program, certFile_, keyFile_};
    args.insert(args.end(), users.begin(), users.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must be complete before this loop and stay
    // unchanged until the spawn. posix_spawn finds the end of the list by the null pointer.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int toServer[2], fromServer[2];
    // With O_CLOEXEC the child keeps only the copies that dup2 puts on its descriptors 0 and 1. If
    // it also inherited the writing end of its own input, it would never see that input end, and
    // the destructor would wait for it forever.
    if (pipe2(toServer, O_CLOEXEC) != 0 || pipe2(fromServer, O_CLOEXEC) != 0)
      throw std::runtime_error("Keine Leitung zum Testserver");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toServer[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromServer[1], 1);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends. Were fromServer[1] left open here, reading would never
    // meet the end of file after the child has ended, and line() would block.
    close(toServer[0]);
    close(fromServer[1]);
    toServer_ = toServer[1];
    fromServer_ = fdopen(fromServer[0], "r");
    if (spawned != 0) {
      pid_ = 0;
      throw std::runtime_error("Testserver nicht gestartet: " + program);
    }
    const std::string first = line();
    if (!first.starts_with("port ")) throw std::runtime_error("Testserver ohne Port");
    url_ = "https://127.0.0.1:" + first.substr(5);
  }
  // The input has to be closed before waitpid, or both processes would wait for each other. The
  // certificate files go last, when the child no longer runs.
  ~ServerProcess() {
    close(toServer_);  // the end of its input ends it
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (fromServer_) std::fclose(fromServer_);
    std::filesystem::remove(certFile_);
    std::filesystem::remove(keyFile_);
  }
  // Two copies would close the same descriptors and wait for the same child. A function can still
  // return a new object by value, as the makers passed to firstUpload do, because C++17 builds it
  // directly in the caller's variable.
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const std::string& url() const { return url_; }
  // {"requests", "connections", "largestBody", "changes"}
  Json stats() {
    // One line asks and one line of JSON answers, so each request must be followed by reading its
    // reply. The terminating null is not sent: sizeof ask is 7, and 6 bytes go out.
    const char ask[] = "stats\n";
    if (write(toServer_, ask, sizeof ask - 1) != static_cast<ssize_t>(sizeof ask - 1))
      throw std::runtime_error("Testserver nicht erreichbar");
    return Json::parse(line());
  }

 private:
  // Blocks until a newline or the end of the output, and returns the text without the newline. c
  // is an int so that EOF differs from a byte of value 255.
  std::string line() {
    std::string text;
    for (int c; fromServer_ && (c = std::fgetc(fromServer_)) != EOF && c != '\n';)
      text += static_cast<char>(c);
    return text;
  }

  pid_t pid_ = 0;
  int toServer_ = -1;
  std::FILE* fromServer_ = nullptr;
  std::string certFile_, keyFile_, url_;
};

// Where a first upload's time and memory go, from the sync status the
// store reports: saving (set-up and queueing) until the first batch is
// answered, the push, the pull's pages, applying what came. Resident
// memory is sampled at each report, its largest value per phase kept.
struct UploadPhases {
  using Clock = std::chrono::steady_clock;
  // The order is the order in time: report() compares phases with > and uses them as array
  // indexes. kPhases is the number of phases and must stay last.
  enum Phase { saving, push, pull, applying, kPhases };
  Clock::time_point start = Clock::now();
  double loadedMB = residentMegabytes();  // the firm loaded, before the upload
  // A time point left at its zero value means that the phase never reported; finish() relies on
  // that.
  std::array<Clock::time_point, kPhases> ends{};
  std::array<double, kPhases> residentMB{};
  Phase now = saving;
  // Starts below any real figure, so that a first report of 0 received records already counts as a
  // page of the pull.
  std::int64_t received = -1;
  // The records sent of all, each new figure the sync status showed.
  std::size_t sent = 0;
  std::size_t sentFigures = 0;

  // To be called at each notification of the store. The phase follows from which figures the
  // status holds and whether they moved: received values of 0, 500 and 500 again give pull, pull,
  // applying.
  void report(const Store& store) {
    if (store.syncSent && store.syncSent->sent > sent) {
      sent = store.syncSent->sent;
      ++sentFigures;
    }
    Phase seen = store.syncSent ? push : now;
    // A report without a new page after the pages: applying.
    if (store.syncReceived) seen = *store.syncReceived != received ? pull : applying;
    if (store.syncReceived) received = *store.syncReceived;
    // Phases only move forward. A new page that arrives after applying has begun is still counted
    // as applying.
    if (seen > now) now = seen;
    // Each report moves the end of the current phase on, so the time between the last report of
    // one phase and the first of the next belongs to the later one. With saving last reported at 2
    // s and push at 9 s, savingS is 2 and pushS is 7.
    ends[now] = Clock::now();
    residentMB[now] = std::max(residentMB[now], residentMegabytes());
  }
  void finish(benchmark::State& state) {
    // The last phase ends now, whether or not it ever reported. Each phase starts where the one
    // before ended, so the four times add up to the whole span since start.
    ends[applying] = Clock::now();
    residentMB[applying] = std::max(residentMB[applying], residentMegabytes());
    static constexpr std::array<const char*, kPhases> names{"saving", "push", "pull", "applying"};
    state.counters["loadedMB"] = loadedMB;
    state.counters["sentFigures"] = static_cast<double>(sentFigures);
    Clock::time_point from = start;
    for (int p = 0; p < kPhases; ++p) {
      // A phase that never reported took no time of its own.
      const Clock::time_point to = ends[p] == Clock::time_point{} ? from : ends[p];
      state.counters[std::string(names[p]) + "S"] =
          std::chrono::duration<double>(to - from).count();
      state.counters[std::string(names[p]) + "MB"] = residentMB[p];
      from = to;
    }
  }
};

// korvane-sync itself in a process of its own, on a fresh SQLite file or a
// fresh database of the benchmarks' PostgreSQL, the owner "chefin@example.de"
// with the password "geheim" and, as after an earlier login, the token "tok-u1".
class KorvaneSyncProcess {
 public:
  // The database is prepared in this process first, with schema, owner and token, and only then is
  // the server started on it. The constructor returns once the server has printed its address.
  KorvaneSyncProcess(const testing::TestCertificate& certificate, bool postgres) {
    static int n = 0;
    const auto dir = std::filesystem::temp_directory_path() / "korvane_sync_bench";
    std::filesystem::create_directories(dir);
    certFile_ = (dir / "korvane-sync-cert.pem").string();
    keyFile_ = (dir / "korvane-sync-key.pem").string();
    std::ofstream(certFile_) << certificate.certPem;
    std::ofstream(keyFile_) << certificate.keyPem;
    if (postgres) {
      // The counter gives each PostgreSQL run in this process a database name of its own:
      // upload_1, upload_2 and so on.
      spec_ = bench::benchPostgres().freshDatabase("upload_" + std::to_string(++n));
    } else {
      const std::string file = (dir / "korvane-sync-upload.db").string();
      // The empty ending stands for the database file itself. SQLite's side files have to go with
      // it, because a write-ahead log left by an earlier run does not belong to the new file.
      for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(file + end);
      spec_ = "sqlite:" + file;
    }
    {
      // The block ends this connection before the child opens the same database.
      auto db = server::openDb(spec_);
      server::migrate(*db);
      const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
      db->transaction(true, [&](server::Tx& tx) {
        server::saveUser(tx, server::UserRow{.id = "u1", .email = "chefin@example.de",
                                             .name = "Chefin", .role = "owner",
                                             .passwordHash = server::hashPassword("geheim")});
        // The table keeps the SHA-256 of the token, while the client's credential store holds the
        // token itself. It is entered as valid for 86,400 seconds, one day from now, so a run must
        // end within that time.
        tx.exec("INSERT INTO tokens(hash, user_id, created, expires) VALUES(?, 'u1', ?, ?)",
                {server::sha256Hex("tok-u1"), std::int64_t{now}, std::int64_t{now + 86400}});
      });
    }
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "korvane-sync").string();
    // Port 0 lets the system choose a free port; the real one is read from the server's first line
    // below.
    std::vector<std::string> args{program, "serve", "--db", spec_, "--listen", "127.0.0.1:0",
                                  "--cert", certFile_, "--key", keyFile_};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fromServer[2];
    // One pipe is enough here: nothing is sent to this server, and it is ended by a signal and not
    // by the end of its input.
    if (pipe2(fromServer, O_CLOEXEC) != 0) throw std::runtime_error("Keine Leitung zu korvane-sync");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fromServer[1], 1);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fromServer[1]);
    fromServer_ = fdopen(fromServer[0], "r");
    if (spawned != 0) {
      pid_ = 0;
      throw std::runtime_error("korvane-sync nicht gestartet: " + program);
    }
    // "korvane-sync lauscht auf 127.0.0.1:PORT (HTTPS)"
    std::string first;
    for (int c; (c = std::fgetc(fromServer_)) != EOF && c != '\n';) first += static_cast<char>(c);
    const auto colon = first.rfind(':'), space = first.rfind(' ');
    if (colon == std::string::npos || space < colon) throw std::runtime_error("korvane-sync: " + first);
    url_ = "https://127.0.0.1:" + first.substr(colon + 1, space - colon - 1);
  }
  ~KorvaneSyncProcess() {
    if (pid_ > 0) {
      // The wait after the signal makes sure the server has let go of the database and the port
      // before the next run begins.
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (fromServer_) std::fclose(fromServer_);
    std::filesystem::remove(certFile_);
    std::filesystem::remove(keyFile_);
  }
  KorvaneSyncProcess(const KorvaneSyncProcess&) = delete;
  KorvaneSyncProcess& operator=(const KorvaneSyncProcess&) = delete;

  const std::string& url() const { return url_; }
  // {"changes"}: what the server's log holds.
  Json stats() {
    std::int64_t changes = 0;
    // Opens the database itself, beside the running server, and reads the last sequence number in
    // a transaction of its own. The other figures that ServerProcess reports are absent, which is
    // why firstUpload asks contains() first.
    server::openDb(spec_)->transaction(false, [&](server::Tx& tx) { changes = server::lastSeq(tx); });
    return Json{{"changes", changes}};
  }

 private:
  pid_t pid_ = 0;
  std::FILE* fromServer_ = nullptr;
  std::string certFile_, keyFile_, spec_, url_;
};

// The owner connects to an empty server (sealed: sets up the encryption
// there) and uploads 100,000 documents, 5,000 contacts and 20,000 expenses.
template <class Server, class MakeServer>
void firstUpload(benchmark::State& state, bool sealed, MakeServer makeServer) {
  // The upload changes the client's database, so each pass starts from a new copy of the shared
  // file. Server must offer url() and stats(), and makeServer must return it as a new object,
  // since neither server class can be copied.
  const std::string work = bench::benchFile() + ".upload";
  testing::ensureQtApp();
  const testing::TestCertificate certificate = testing::makeTestCertificate();
  bool restarted = false;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(bench::benchFile(), work,
                               std::filesystem::copy_options::overwrite_existing);
    Server server = makeServer(certificate);
    // Called after the copy and the start of the server and before the client exists, so the peak
    // reported at the end covers the client's work.
    restarted = restartPeak();
    auto https = std::make_shared<QtHttpExchange>();
    // The certificate was made for this run and no authority has signed it, so the client must be
    // told to accept it.
    https->trustForTests(
        QSslCertificate::fromData(QByteArray::fromStdString(certificate.certPem), QSsl::Pem));
    mv::DatabaseFactoryIo factory;
    MemoryCredentialStore secrets;
    auto db = factory.openDatabase(work);
    if (sealed) {
      // Already connected, as after the plain log was archived on the server.
      secrets.entries["korvane.sync.token"] = "tok-u1";
      // The session and the token must be there before Store::_load for the store to start as
      // connected. The plain case needs neither, because connect() logs in with the password.
      textStore("settings").record("sync").put(mv::DatabaseClient(*db), ownerSession(server.url()));
      textStore("local").record("requeue-v1").put(mv::DatabaseClient(*db), Json{{"at", "x"}});
    }
    auto store = Store::_load(db, {}, &secrets);
    store->apiFactory = [https](const std::string& url, std::optional<std::string> token) {
      return std::make_unique<SyncApi>(url, std::move(token), https);
    };
    state.ResumeTiming();
    // Made when the store is loaded, since its members take the start time and the loaded firm's
    // memory on construction.
    UploadPhases phases;
    // The callback refers to phases and store, so the subscription is ended below before either of
    // them goes away.
    auto listening = store->listen([&] { phases.report(*store); });
    if (sealed)
      testing::runTask(store->enableE2e());
    else
      testing::runTask(
          store->connect(server.url(), "chefin@example.de", "geheim", {}, SyncMode::plain));
    state.PauseTiming();
    phases.finish(state);
    listening.reset();
    // Read while the store is still open. An upload can finish without an error and yet leave
    // changes queued, and that counts as a failure too.
    const std::int64_t pending = store->pendingChanges();
    const Json seen = server.stats();
    for (const char* k : {"requests", "connections", "changes"})
      if (seen.contains(k)) state.counters[k] = seen.at(k).get<double>();
    if (seen.contains("largestBody"))
      state.counters["largestBodyMB"] = seen.at("largestBody").get<double>() / (1024.0 * 1024.0);
    // A sync error comes first, then changes still waiting, for example "12 offen". The text is
    // copied here because the store is closed before it is used.
    const std::optional<std::string> failure =
        store->syncError ? store->syncError
        : pending        ? std::optional<std::string>(std::to_string(pending) + " offen")
                         : std::nullopt;
    store->close();
    if (failure) {
      state.SkipWithError(failure->c_str());
      // SkipWithError does not leave the loop by itself.
      break;
    }
    // Each pass begins by pausing the timer and the end of the loop stops it, so it must be
    // running again here.
    state.ResumeTiming();
  }
  // The client's own, from loading the firm on.
  state.counters["peakMB"] = peakMegabytes(restarted);
  std::filesystem::remove(work);
}

// Arg 0 plain, 1 sealed; against the tests' server.
void BM_SyncFirstUpload(benchmark::State& state) {
  firstUpload<ServerProcess>(state, state.range(0) == 1, [](const testing::TestCertificate& c) {
    return ServerProcess(c, {"chefin@example.de=owner"});
  });
}

// The sealed first upload against korvane-sync, Arg 0 on SQLite, 1 on PostgreSQL.
void BM_SyncFirstUploadKorvaneSync(benchmark::State& state) {
  const bool postgres = state.range(0) == 1;
  // Without a PostgreSQL to use, the case is skipped with the reason before any file or server is
  // made.
  if (postgres && testing::ScratchPostgres::missing()) {
    state.SkipWithError(testing::ScratchPostgres::missing()->c_str());
    return;
  }
  state.SetLabel(postgres ? "postgresql" : "sqlite");
  firstUpload<KorvaneSyncProcess>(state, true, [postgres](const testing::TestCertificate& c) {
    return KorvaneSyncProcess(c, postgres);
  });
}
// Two devices of an encrypted firm: the office wrote 20,000 contacts and
// 5,000 documents and then changed every one of them; the laptop holds the
// first state. Made once: the laptop's file, the server's log and the key.
struct SealedPullFirm {
  // The parts belong together: the laptop's file remembers how far it has read in this log, and
  // the sealed records in the log open with this key only.
  std::string laptopFile{};
  std::vector<Json> log{};
  std::string logId{};
  std::string firmKey{};
};

constexpr int kPullContacts = 20000;
constexpr int kPullDocs = 5000;

Json sessionOf(const char* user, const char* email, const char* role, const char* device) {
  return Json{{"serverUrl", "https://sync.example"},
              {"deviceId", device},
              {"user", {{"id", user}, {"email", email}, {"role", role}}},
              {"lastSeq", 0}};
}

// Outlives every database it opened.
mv::DatabaseFactoryIo& pullFactory() {
  static mv::DatabaseFactoryIo factory;
  return factory;
}

// The store keeps using secrets through the pointer, so the caller must let them outlive it. The
// server is shared, so several devices can work on one log.
std::unique_ptr<Store> deviceStore(const std::string& path, MemoryCredentialStore& secrets,
                                   const std::shared_ptr<testing::MemorySyncServer>& server) {
  auto store = Store::_load(pullFactory().openDatabase(path), {}, &secrets);
  store->apiFactory = [server](const std::string& url, std::optional<std::string> token) {
    return std::make_unique<SyncApi>(url, std::move(token), server);
  };
  return store;
}

const SealedPullFirm& sealedPullFirm() {
  // The order matters: the office writes the first state and turns on encryption, the laptop pulls
  // it and is closed, and only then does the office write and push the second state. The static
  // makes this run once, at the first call.
  static const SealedPullFirm firm = [] {
    auto dir = std::filesystem::temp_directory_path() / "korvane_sync_bench";
    std::filesystem::create_directories(dir);
    const std::string office = (dir / "pull-office.db").string();
    SealedPullFirm f{.laptopFile = (dir / "pull-laptop.db").string()};
    std::filesystem::remove(office);
    std::filesystem::remove(f.laptopFile);
    auto server = std::make_shared<testing::MemorySyncServer>();
    server->addUser("chefin@example.de", "owner").addUser("kim@example.de", "staff");
    auto records = [](mv::DatabaseClient t, const std::string& round) {
      for (int i = 0; i < kPullContacts; ++i) {
        ContactRecord c;
        c.id = "contact-" + std::to_string(i);
        c.number = std::to_string(10000 + i);
        c.name = "Kunde " + std::to_string(i);
        c.city = round;
        Json entry{{"entity", "contacts"}, {"id", c.id}, {"data", c.toJson()}};
        textStore("contacts").record(c.id).put(t, entry["data"]);
        // The records are written past the store, so nothing queues them for upload. In the first
        // round enableE2e sends the whole firm; in the second the sync sends what the outbox
        // holds, so each record gets an entry there under a key such as "contacts/contact-7".
        if (round != "Köln") textStore("outbox").record("contacts/" + c.id).put(t, entry);
      }
      for (int i = 0; i < kPullDocs; ++i) {
        SalesDoc d = benchDraft("doc-" + std::to_string(i), i);
        d.subject = round;
        Json entry{{"entity", "documents"}, {"id", d.id}, {"data", d.toJson()}};
        textStore("documents").record(d.id).put(t, entry["data"]);
        if (round != "Köln") textStore("outbox").record("documents/" + d.id).put(t, entry);
      }
    };
    MemoryCredentialStore officeSecrets;
    officeSecrets.entries["korvane.sync.token"] = "tok-u1";
    {
      auto db = pullFactory().openDatabase(office);
      db->transaction([&](mv::MervaskTransaction& t) {
        mv::DatabaseClient c(t);
        textStore("settings")
            .record("sync")
            .put(c, sessionOf("u1", "chefin@example.de", "owner", "office"));
        textStore("local").record("requeue-v1").put(c, Json{{"at", "x"}});
        records(c, "Köln");
      });
      db->close();
    }
    auto officeStore = deviceStore(office, officeSecrets, server);
    testing::runTask(officeStore->enableE2e());
    // enableE2e creates the key, so it can be read only afterwards; at() throws if it is not
    // there.
    f.firmKey = officeSecrets.entries.at("korvane.e2e.firmenschluessel");

    MemoryCredentialStore laptopSecrets;
    laptopSecrets.entries["korvane.sync.token"] = "tok-u2";
    laptopSecrets.entries["korvane.e2e.firmenschluessel"] = f.firmKey;
    {
      // The laptop starts with nothing but its session and the key, so all its records come from
      // the sync below.
      auto db = pullFactory().openDatabase(f.laptopFile);
      textStore("settings")
          .record("sync")
          .put(mv::DatabaseClient(*db), sessionOf("u2", "kim@example.de", "staff", "laptop"));
      textStore("local").record("requeue-v1").put(mv::DatabaseClient(*db), Json{{"at", "x"}});
      db->close();
    }
    auto laptop = deviceStore(f.laptopFile, laptopSecrets, server);
    testing::runTask(laptop->sync());
    laptop->close();

    // The office changes everything; the laptop has not seen it yet.
    officeStore->close();
    {
      auto db = pullFactory().openDatabase(office);
      db->transaction([&](mv::MervaskTransaction& t) { records(mv::DatabaseClient(t), "Bonn"); });
      db->close();
    }
    officeStore = deviceStore(office, officeSecrets, server);
    testing::runTask(officeStore->sync());
    officeStore->close();
    f.log = server->log;
    f.logId = server->logId;
    return f;
  }();
  return firm;
}

void BM_SyncPullSealed(benchmark::State& state) {
  const SealedPullFirm& firm = sealedPullFirm();
  const std::string work = firm.laptopFile + ".work";
  std::int64_t pulled = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(firm.laptopFile, work,
                               std::filesystem::copy_options::overwrite_existing);
    auto server = std::make_shared<testing::MemorySyncServer>();
    server->addUser("chefin@example.de", "owner").addUser("kim@example.de", "staff");
    // Each pass gets a server of its own with the same log and log id, so the laptop meets the log
    // it has read before and finds the same changes in it.
    server->log = firm.log;
    server->logId = firm.logId;
    MemoryCredentialStore secrets;
    secrets.entries["korvane.sync.token"] = "tok-u2";
    secrets.entries["korvane.e2e.firmenschluessel"] = firm.firmKey;
    auto laptop = deviceStore(work, secrets, server);
    // The difference to this number after the sync is how far the laptop moved on in the log.
    const std::int64_t before = laptop->session->lastSeq;
    state.ResumeTiming();
    auto notes = testing::runTask(laptop->sync());
    state.PauseTiming();
    pulled = laptop->session->lastSeq - before;
    // One contact stands for all: the laptop's file holds "Köln", so "Bonn" shows that the second
    // state was applied. This catches a sync that reports no error and yet changes nothing.
    const bool changed =
        laptop->contact("contact-7") && laptop->contact("contact-7")->city == "Bonn";
    const std::optional<std::string> failure = laptop->syncError;
    laptop->close();
    if (failure || !changed) {
      state.SkipWithError(failure ? failure->c_str() : "nicht übernommen");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["pulled"] = static_cast<double>(pulled);
  std::filesystem::remove(work);
}
BENCHMARK(BM_SyncPullSealed)->Unit(benchmark::kMillisecond)->Iterations(5);

// The server's log of a sealed firm with 100,000 documents, each sealed by
// the office at its first version; made once.
struct SealedLog {
  std::vector<Json> log{};
  std::string firmKey{};
};

const SealedLog& sealedLog() {
  static const SealedLog made = [] {
    SealedLog l;
    FirmKey key = FirmKey::generate();
    const SecretBytes& bytes = key.bytes();
    l.firmKey = base64Encode(bytes.data(), bytes.size());
    auto put = [&](const std::string& entity, const std::string& id, Json data) {
      l.log.push_back(Json{{"seq", static_cast<std::int64_t>(l.log.size()) + 1},
                           {"entity", entity},
                           {"id", id},
                           {"data", std::move(data)},
                           {"device", "office"},
                           {"user", "chefin@example.de"},
                           {"at", "2026-03-01T12:00:00Z"}});
    };
    put("settings", "e2e", E2eSyncApi::settingsRecord(key));
    // All entries are created before the blocks run, so the vector does not move while they write.
    // Entry 0 keeps the settings record, which precedes the documents it is needed for.
    l.log.resize(1 + bench::kDocs);
    // Each index i writes only its own entry, so the blocks need no lock. Document 0 goes to entry
    // 1 with seq 2, the last one to entry kDocs with seq kDocs + 1; an entry's seq is thus its
    // index plus one, as in put.
    forBlocks(bench::kDocs, 1024, [&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        SalesDoc d = bench::benchDoc(static_cast<int>(i));
        l.log[i + 1] =
            Json{{"seq", static_cast<std::int64_t>(i) + 2},
                 {"entity", "documents"},
                 {"id", d.id},
                 {"data", key.seal("documents", d.id, d.toJson(), SyncVersion{1, "office"})},
                 {"device", "office"},
                 {"user", "chefin@example.de"},
                 {"at", "2026-03-01T12:00:00Z"}};
      }
    });
    return l;
  }();
  return made;
}

// A new laptop with the firm key pulls everything over HTTPS from the TLS
// test server; the counter counts the progress figures the sync status got.
void BM_SyncFirstPullSealed(benchmark::State& state) {
  // Fetched before the loop, so making and sealing the log at the first call is not timed.
  const SealedLog& firm = sealedLog();
  testing::ensureQtApp();
  const testing::TestCertificate certificate = testing::makeTestCertificate();
  const std::string work = bench::freshBenchPath("first-pull.db");
  std::size_t progress = 0;
  std::size_t documents = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A file left from an earlier pass would already hold the documents; without it the pull
    // starts from nothing.
    std::filesystem::remove(work);
    testing::SyncTestServer server(certificate);
    server.rules().addUser("chefin@example.de", "owner").addUser("kim@example.de", "staff");
    server.rules().log = firm.log;
    auto https = std::make_shared<QtHttpExchange>();
    https->trustForTests(
        QSslCertificate::fromData(QByteArray::fromStdString(certificate.certPem), QSsl::Pem));
    MemoryCredentialStore secrets;
    secrets.entries["korvane.sync.token"] = "tok-u2";
    secrets.entries["korvane.e2e.firmenschluessel"] = firm.firmKey;
    auto db = pullFactory().openDatabase(work);
    Json session = sessionOf("u2", "kim@example.de", "staff", "laptop");
    // The server's address is known only once it runs, so it replaces the one sessionOf fills in.
    session["serverUrl"] = server.url();
    textStore("settings").record("sync").put(mv::DatabaseClient(*db), session);
    textStore("local").record("requeue-v1").put(mv::DatabaseClient(*db), Json{{"at", "x"}});
    auto store = Store::_load(db, {}, &secrets);
    store->apiFactory = [https](const std::string& url, std::optional<std::string> token) {
      return std::make_unique<SyncApi>(url, std::move(token), https);
    };
    // Adds 1 for each notification at which the status shows a received figure, even if the figure
    // is the same as before, and 0 otherwise.
    auto listening = store->listen([&] { progress += store->syncReceived.has_value(); });
    state.ResumeTiming();
    testing::runTask(store->sync());
    state.PauseTiming();
    documents = store->docs.size();
    const std::optional<std::string> failure = store->syncError;
    listening.reset();
    store->close();
    // The log has one entry more than there are documents, the settings record, so the count is
    // compared with kDocs and not with the length of the log.
    if (failure || documents != static_cast<std::size_t>(bench::kDocs)) {
      state.SkipWithError(failure ? failure->c_str() : "nicht alles übernommen");
      break;
    }
    state.ResumeTiming();
  }
  state.counters["documents"] = static_cast<double>(documents);
  state.counters["progressUpdates"] = static_cast<double>(progress);
  std::filesystem::remove(work);
}
BENCHMARK(BM_SyncFirstPullSealed)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK(BM_SyncFirstUpload)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SyncFirstUploadKorvaneSync)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

// The argument is the number of documents in the firm; each size gets a file of its own from
// firmFile.
BENCHMARK(BM_SyncDelta)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

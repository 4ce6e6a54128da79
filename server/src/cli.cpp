/*
 * Runs the sync server or one administrative command, as the first argument says. The arguments
 * are split into options and words, the database is opened and migrated, and then either the
 * server runs until a stop signal or one command does its work and prints the outcome. Commands
 * put their reads and writes into database transactions and print the message of success after the
 * transaction. Failures anywhere are thrown as exceptions, which the entry function turns into a
 * message and an exit code. Input and output are passed in as streams, so a caller can supply its
 * own.
 */
#include "server/src/cli.h"

#include <fmt/format.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "server/src/http_server.h"
#include "server/src/record_parts.h"
#include "server/src/secrets.h"
#include "server/src/service.h"
#include "server/src/sync_store.h"

namespace korvane::server {
namespace {

constexpr const char* kUsage =
    "Aufruf:\n"
    "  korvane-sync serve --db sqlite:PFAD|postgresql://… [--listen ADRESSE:PORT]\n"
    "               [--cert ZERTIFIKAT.pem --key SCHLUESSEL.pem] [--secret-key DATEI]\n"
    "               [--trust-proxy] [--body-limit-mb N] [--token-days N] [--threads N]\n"
    "  korvane-sync admin --db … create-owner EMAIL [NAME]   (Kennwort auf der Eingabe)\n"
    "  korvane-sync admin --db … users\n"
    "  korvane-sync admin --db … disable EMAIL | enable EMAIL\n"
    "  korvane-sync admin --db … reset EMAIL                 (neues Kennwort auf der Eingabe)\n"
    "  korvane-sync admin --db … archive\n"
    "  korvane-sync admin --db … backup DATEI | restore DATEI\n"
    "  korvane-sync admin --db … release-numbers              (Nummernvergabe nach restore)\n"
    "  korvane-sync admin --db … status\n";

// How long a stop waits for the requests at work.
constexpr auto kStopGrace = std::chrono::seconds(5);

// Option names keep their leading dashes as keys. Words keep their order, so words[0] is the
// command and the rest are its operands.
struct Args {
  std::map<std::string, std::string> options;
  std::vector<std::string> words;
};

// Options that stand alone. One missing from this list would swallow the argument after it as its
// value.
const char* kFlags[] = {"--trust-proxy"};

// Starts at `from`, which skips "serve" or "admin". "--db sqlite:a.db backup b.db" gives the
// option --db and the words "backup" and "b.db". Options may stand before or after words, and a
// repeated one keeps its last value. Unknown names are stored without complaint.
Args parse(const std::vector<std::string>& args, std::size_t from) {
  Args a;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (!s.starts_with("--")) {
      a.words.push_back(s);
      continue;
    }
    bool flag = false;
    for (const char* f : kFlags) flag = flag || s == f;
    if (flag) {
      a.options[s] = "1";
    } else if (const auto eq = s.find('='); eq != std::string::npos) {
      a.options[s.substr(0, eq)] = s.substr(eq + 1);
    } else {
      if (i + 1 >= args.size()) throw std::runtime_error("Wert fehlt nach " + s);
      // The next argument is taken whatever it looks like, even if it starts with dashes; the
      // increment keeps it from being read again as a word.
      a.options[s] = args[++i];
    }
  }
  return a;
}

std::string option(const Args& a, const std::string& name, const std::string& fallback = {}) {
  auto it = a.options.find(name);
  return it == a.options.end() ? fallback : it->second;
}

// The whole number `text` within [low, high]; none for anything else.
std::optional<std::int64_t> wholeNumber(const std::string& text, std::int64_t low,
                                        std::int64_t high) {
  std::int64_t n = 0;
  // from_chars skips no blanks and takes no plus sign. It stops at the first foreign character, so
  // "12x" leaves `end` before the end of the text and is refused; a number too large sets `ec`.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < low || n > high)
    return std::nullopt;
  return n;
}

// A missing option gives the fallback, while a bad value is an error and never falls back
// silently. The fallback itself is not checked against the range.
std::int64_t numberOption(const Args& a, const std::string& name, std::int64_t fallback,
                          std::int64_t low, std::int64_t high) {
  auto it = a.options.find(name);
  if (it == a.options.end()) return fallback;
  if (auto n = wholeNumber(it->second, low, high)) return *n;
  throw std::runtime_error(name + " braucht eine ganze Zahl von " + std::to_string(low) + " bis " +
                           std::to_string(high) + ", nicht „" + it->second + "“.");
}

// From a terminal without echo; from a pipe as it comes.
std::string password(std::istream& in, std::ostream& out, const std::string& prompt) {
  termios was{};
  // Echo is touched only if the stream really is standard input and that is a terminal. Reading
  // from another stream leaves the terminal's settings alone, and `was` holds the settings to
  // return to.
  const bool terminal =
      &in == &std::cin && ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &was) == 0;
  if (terminal) {
    termios quiet = was;
    // Only the echo bit is cleared, so line editing goes on working. TCSAFLUSH also discards what
    // was typed before the prompt.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  out << prompt << std::flush;
  std::string line;
  std::getline(in, line);
  // Echo comes back before the length check below can throw, or the shell would stay silent after
  // a password that is too short. The line break stands in for the Enter key that was not shown.
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &was);
    out << "\n";
  }
  // A line piped with CRLF endings keeps its carriage return after getline; left in place it would
  // become part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() < 10) throw std::runtime_error("Kennwort zu kurz, mindestens 10 Zeichen");
  return line;
}

std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Throws for an unknown address, so the commands that change a user can neither create one nor
// pass over a typing error.
UserRow existing(Tx& tx, const std::string& email) {
  auto u = userByEmail(tx, email);
  if (!u) throw std::runtime_error("Kein Benutzer mit der Adresse " + email);
  return *u;
}

// The uploads no push has named yet, and the room they take, per login.
void printOpenUploads(Tx& tx, std::ostream& out) {
  const std::vector<OpenUploads> open = openUploads(tx);
  auto size = [](std::int64_t bytes) {
    // 1,572,864 bytes divided by 1,048,576 give "1.5 MB", shown as "1,5 MB". The format is
    // independent of the locale, so there is always a point to replace.
    std::string text = fmt::format("{:.1f} MB", static_cast<double>(bytes) / (1 << 20));
    text[text.find('.')] = ',';
    return text;
  };
  // The totals are summed first because their line is printed above the ones per login.
  std::int64_t count = 0, bytes = 0;
  for (const OpenUploads& o : open) {
    count += o.count;
    bytes += o.bytes;
  }
  out << "Unfertige Übertragungen: " << count << " (" << size(bytes) << ")\n";
  for (const OpenUploads& o : open) {
    const std::optional<UserRow> user = userById(tx, o.userId);
    // Falls back to the bare id when no user is found for it, so the upload is still listed.
    out << "  " << (user ? user->email : o.userId) << ": " << o.count << " (" << size(o.bytes)
        << ")\n";
  }
}

// Picks the command by its first word. Transactions that write are opened with true, those that
// only read with false. An exception from a command goes up to the entry function, so reaching the
// end means success.
int admin(Db& db, const Args& a, std::istream& in, std::ostream& out) {
  if (a.words.empty()) throw std::runtime_error(kUsage);
  const std::string& what = a.words[0];
  // Fetches an operand or fails with the usage text. Commands call it before they open a
  // transaction, so a missing operand changes nothing.
  auto word = [&](std::size_t i) {
    if (a.words.size() <= i) throw std::runtime_error(std::string("Angabe fehlt.\n") + kUsage);
    return a.words[i];
  };
  if (what == "create-owner") {
    const std::string email = normalEmail(word(1));
    if (email.find('@') == std::string::npos) throw std::runtime_error("Ungültige E-Mail-Adresse");
    // The password is asked for and hashed before the transaction starts, so the database is not
    // held while someone types.
    const std::string hash = hashPassword(password(in, out, "Kennwort für " + email + ": "));
    db.transaction(true, [&](Tx& tx) {
      // Looked up in the same transaction that saves the user, not before the prompt, where the
      // answer could be out of date by the time of saving.
      if (userByEmail(tx, email)) throw std::runtime_error("E-Mail-Adresse bereits vergeben");
      // Without a third word the address also serves as the name. Only the first word after the
      // address is taken, so a name with blanks must be quoted in the shell.
      UserRow u{.id = randomId(),
                .email = email,
                .name = a.words.size() > 2 ? a.words[2] : email,
                .role = "owner",
                .passwordHash = hash};
      saveUser(tx, u);
    });
    out << "\nInhaber " << email << " angelegt.\n";
  } else if (what == "users") {
    db.transaction(false, [&](Tx& tx) {
      for (const UserRow& u : allUsers(tx))
        out << u.email << "\t" << u.name << "\t" << roleLabel(u.role) << "\t"
            << (u.active ? "aktiv" : "gesperrt") << (u.totp ? "\tZwei-Faktor" : "") << "\n";
    });
  } else if (what == "disable" || what == "enable") {
    const std::string email = word(1);
    db.transaction(true, [&](Tx& tx) {
      UserRow u = existing(tx, email);
      u.active = what == "enable";
      saveUser(tx, u);
      // Enabling needs neither step: only a disabled user loses the tokens, and only disabling can
      // leave no active owner.
      if (!u.active) {
        revokeTokens(tx, u.id);
        // Counted after the save, so this user no longer counts as active. With one owner left the
        // count is 0 and the command fails; with two it is 1 and the disabling goes through.
        if (u.role == "owner" && activeOwners(tx) == 0)
          throw std::runtime_error("Der letzte aktive Inhaber kann nicht gesperrt werden.");
      }
    });
    out << email
        << (what == "enable" ? " freigegeben.\n" : " gesperrt, alle Anmeldungen beendet.\n");
  } else if (what == "reset") {
    const std::string email = word(1);
    const std::string hash = hashPassword(password(in, out, "Neues Kennwort für " + email + ": "));
    db.transaction(true, [&](Tx& tx) {
      // Looked up only here, so an unknown address is reported after the password has been typed.
      UserRow u = existing(tx, email);
      u.passwordHash = hash;
      // A reset clears the second factor, a pending one too, and activates the account again. It
      // therefore also unlocks a disabled user.
      u.totp.reset();
      u.totpPending.reset();
      u.active = true;
      saveUser(tx, u);
      // Sessions opened under the old password end with it.
      revokeTokens(tx, u.id);
    });
    out << "\nKennwort von " << email
        << " neu gesetzt, Zwei-Faktor-Anmeldung entfernt, alle Anmeldungen beendet.\n";
  } else if (what == "archive") {
    std::string old, fresh;
    std::int64_t n = 0;
    db.transaction(true, [&](Tx& tx) {
      // The old id and the count are read before archiving, since both describe the log that is
      // being closed. The strings live outside the lambda for the message afterwards.
      old = logId(tx);
      n = tx.integer("SELECT COUNT(*) FROM changes").value_or(0);
      fresh = archiveLog(tx);
    });
    out << "Protokoll " << old << " mit " << n << (n == 1 ? " Änderung" : " Änderungen")
        << " archiviert, neues Protokoll " << fresh << " begonnen.\n";
  } else if (what == "backup") {
    db.backup(word(1));
    // Indexing directly is fine here, because word(1) above has already checked that the operand
    // exists.
    out << "Sicherung nach " << a.words[1] << " geschrieben.\n";
  } else if (what == "restore") {
    // Fetched first, so a forgotten file name stops the command before the database is touched.
    const std::string file = word(1);
    // Read before it is replaced: the numbers it handed out since the backup.
    const std::optional<Replaced> replaced = replacedState(db);
    db.restore(file);
    // A new log: devices that hold more than the backup send it up again,
    // and none skips what follows under the backup's sequence numbers.
    migrate(db);
    // Filled inside the transaction and used after it for the report. The migration comes first
    // because the entry function migrated the database that has just been replaced, not the
    // restored one.
    RestoredLog log;
    db.transaction(true, [&](Tx& tx) { log = beginRestoredLog(tx, replaced, now()); });
    out << "Sicherung " << file << " zurückgespielt, neues Protokoll " << log.logId
        << " begonnen.\n";
    // Tells whether the replaced database carried on from this backup. If it did, the numbers
    // issued since are known and their count is printed; otherwise the text explains that number
    // assignment waits for the administrator.
    if (log.continued) {
      out << (log.numbersKept == 1
                  ? "Die 1 Belegnummer, die der Server seit der Sicherung vergeben hat, bleibt "
                    "vergeben.\n"
                  : "Die " + std::to_string(log.numbersKept) +
                        " Belegnummern, die der Server seit der Sicherung vergeben hat, bleiben "
                        "vergeben.\n");
      if (log.held)
        out << "Die Nummernvergabe bleibt angehalten, wie in der bisherigen Datenbank, bis "
               "„korvane-sync admin --db … release-numbers“.\n";
    } else {
      out << "Die bisherige Datenbank setzt diese Sicherung nicht fort: welche Belegnummern seit "
             "der Sicherung vergeben wurden und welche Geräte seither Belege abgeschlossen haben, "
             "weiß der Server nicht. Belegnummern vergibt er erst wieder nach „korvane-sync admin "
             "--db … release-numbers“. Vorher jedes Gerät abgleichen lassen, auf dem seit der "
             "Sicherung Belege abgeschlossen wurden (in der Sicherung angemeldet: "
          << log.devicesAsked << (log.devicesAsked == 1 ? " Gerät" : " Geräte")
          << "; Geräte, die erst danach angemeldet wurden, melden sich neu an); „status“ zeigt, "
             "welche Geräte welche Nummern gemeldet haben.\n";
    }
  } else if (what == "release-numbers") {
    std::vector<HeldDevice> held;
    bool was = false;
    db.transaction(true, [&](Tx& tx) {
      // Read before the release, which would otherwise hide whether there was a hold at all. The
      // write and this read share one transaction, so the message fits what was done.
      was = numbersHeld(tx);
      held = releaseNumbers(tx);
    });
    if (!was) {
      out << "Die Nummernvergabe war nicht angehalten.\n";
    } else {
      out << "Nummernvergabe freigegeben.";
      // The devices named had not reported when the hold ended; the release happens regardless of
      // them.
      if (const std::string missing = heldText(held); !missing.empty())
        out << " Noch nicht abgeglichen hatten: " << missing << ".";
      out << "\n";
    }
  } else if (what == "status") {
    // The whole report comes from one read transaction, and the lines are written from within it.
    db.transaction(false, [&](Tx& tx) {
      out << "Datenbank: " << db.engine() << "\n"
          << "Protokoll: " << logId(tx) << "\n"
          << "Änderungen: " << tx.integer("SELECT COUNT(*) FROM changes").value_or(0)
          << " (letzte Nr. " << lastSeq(tx) << ")\n"
          << "Archivierte Änderungen: " << tx.integer("SELECT COUNT(*) FROM archive").value_or(0)
          << "\n"
          << "Benutzer: " << tx.integer("SELECT COUNT(*) FROM users").value_or(0) << " ("
          << tx.integer("SELECT COUNT(*) FROM users WHERE active = 1").value_or(0) << " aktiv)\n"
          << "Angemeldete Sitzungen: " << tx.integer("SELECT COUNT(*) FROM tokens").value_or(0)
          << "\n";
      printOpenUploads(tx, out);
      for (const Row& r : tx.rows("SELECT key, next FROM ranges ORDER BY key"))
        out << "Nummernkreis " << asText(r[0]) << ": nächste Nr. " << asInt(r[1]) << "\n";
      // These lines appear only during a hold: first the devices still to be heard from, then the
      // ones that have reported. Either list is left out when empty.
      if (numbersHeld(tx)) {
        const std::vector<HeldDevice> held = numberHold(tx);
        out << "Nummernvergabe angehalten, bis der Administrator sie freigibt (release-numbers).\n";
        if (const std::string missing = heldText(held); !missing.empty())
          out << "Noch nicht abgeglichen: " << missing << "\n";
        if (const std::string told = toldText(held); !told.empty())
          out << "Abgeglichen: " << told << "\n";
      }
    });
  } else {
    throw std::runtime_error("Unbekannter Befehl: " + what + "\n" + kUsage);
  }
  return 0;
}

// Each connection takes a descriptor: the soft limit (often 1,024) goes up
// to the hard one the administrator allows.
void raiseDescriptorLimit() {
  rlimit r{};
  // Failing to read or raise the limit is not an error: the server then runs with the limit it
  // has.
  if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
  }
}

// Checks the options, then starts the server and waits for SIGTERM or SIGINT. Errors in the
// options are thrown before any serving thread starts. Returns 0 after a stop in time; otherwise
// the process ends inside this function, also with code 0.
int serve(Db& db, const Args& a, std::ostream& out) {
  raiseDescriptorLimit();
  ListenOptions listen;
  const std::string at = option(a, "--listen", "127.0.0.1:8443");
  // Searches from the right because an IPv6 address has colons of its own: "[::1]:8443" splits
  // into "[::1]" and "8443".
  const auto colon = at.rfind(':');
  // Port 0: one the system chooses, named in the line below.
  const std::optional<std::int64_t> port =
      colon == std::string::npos ? std::nullopt : wholeNumber(at.substr(colon + 1), 0, 65535);
  // A missing colon, a port that is no number and one above 65535 all arrive here as no value and
  // share one message.
  if (!port)
    throw std::runtime_error(
        "--listen braucht ADRESSE:PORT mit einem Port von 0 bis 65535, nicht „" + at + "“.");
  listen.address = at.substr(0, colon);
  // "[::1]" becomes "::1": the brackets only separate address and port on the command line, and
  // the loopback comparison below expects the bare form.
  if (listen.address.starts_with('['))
    listen.address = listen.address.substr(1, listen.address.size() - 2);
  listen.port = static_cast<std::uint16_t>(*port);
  listen.certFile = option(a, "--cert");
  listen.keyFile = option(a, "--key");
  listen.trustProxy = a.options.contains("--trust-proxy");
  // The option counts in MB and the server in bytes: the default of 64 shifted by 20 bits is
  // 67,108,864.
  listen.bodyLimit = static_cast<std::size_t>(numberOption(a, "--body-limit-mb", 64, 1, 1 << 20))
                     << 20;
  listen.threads = static_cast<int>(numberOption(a, "--threads", 4, 1, 1024));
  // Plain HTTP is allowed on loopback only. The comparison is by text, so another spelling of a
  // loopback address is refused as well.
  if (listen.certFile.empty()) {
    const auto& ip = listen.address;
    if (ip != "127.0.0.1" && ip != "::1" && ip != "localhost")
      throw std::runtime_error(
          "Ohne --cert und --key lauscht der Server nur auf 127.0.0.1 (hinter einem Reverse-Proxy "
          "mit HTTPS).");
  }
  const std::string keyFile = option(a, "--secret-key");
  SecretBox box = keyFile.empty() ? SecretBox{} : SecretBox::fromKeyFile(keyFile);
  ServiceOptions options;
  options.tokenDays = numberOption(a, "--token-days", 90, 1, 36500);
  // The service is declared before the server that uses it, so it is destroyed after it.
  Service service(db, std::move(box), options);
  HttpServer server(service, listen);
  // The serving threads inherit the blocked signals; this one waits for them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Must come before the start, as a thread takes its signal mask from its creator. A signal that
  // arrives before the wait stays pending and is picked up there.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  server.start();
  // Names the port the server really has, which differs from the requested one when that was 0.
  // endl flushes, so a program reading the output sees the line at once.
  out << "korvane-sync lauscht auf " << listen.address << ":" << server.port()
      << (listen.certFile.empty() ? " (HTTP)" : " (HTTPS)") << std::endl;
  int received = 0;
  sigwait(&stopSignals, &received);
  // The requests at work get a moment to finish. One still running then
  // does not keep the process: what its transaction has not committed,
  // the database drops with the connection.
  std::promise<void> done;
  std::future<void> stopped = done.get_future();
  // Stopping runs on a thread of its own because it may block on a request; this thread can then
  // give up after the grace period.
  std::thread stopping([&] {
    server.stop();
    done.set_value();
  });
  // On a timeout _exit ends the process without running destructors. Returning normally would
  // destroy a thread that was never joined, which terminates the program, and the helper thread
  // still uses these locals.
  if (stopped.wait_for(kStopGrace) == std::future_status::timeout) {
    out << "korvane-sync beendet (eine Anfrage war nach "
        << std::chrono::duration_cast<std::chrono::seconds>(kStopGrace).count()
        << " Sekunden noch nicht fertig und wurde abgebrochen)." << std::endl;
    ::_exit(0);
  }
  // The promise is set just before the thread ends, so this join is short; it is needed before the
  // locals the thread refers to go away.
  stopping.join();
  out << "korvane-sync beendet." << std::endl;
  return 0;
}

// Gives an empty string for PostgreSQL, which the callers take as "no file to check".
// "sqlite:/srv/k.db" gives "/srv/k.db", and a bare path is taken as a file too.
std::string sqliteFile(const std::string& spec) {
  if (spec.starts_with("postgresql://") || spec.starts_with("postgres://")) return "";
  return spec.starts_with("sqlite:") ? spec.substr(7) : spec;
}

constexpr const char* kCreateFirst =
    " Den ersten Inhaber mit „korvane-sync admin --db … create-owner EMAIL“ anlegen, das legt "
    "sie an.";

// A mistyped path would otherwise be a new, empty database: only
// create-owner makes one.
std::unique_ptr<Db> openExisting(const std::string& spec) {
  const std::string file = sqliteFile(spec);
  // Checked before opening, because opening a SQLite path can itself create the file.
  if (!file.empty() && !std::filesystem::exists(file))
    throw std::runtime_error("Die Datenbank " + file + " gibt es noch nicht." + kCreateFirst);
  std::unique_ptr<Db> db = openDb(spec);
  bool tables = true;
  try {
    // The result does not matter; the query only shows whether the table is there. Only DbError is
    // caught, so other exceptions go on to the entry function.
    db->transaction(false, [](Tx& tx) { tx.integer("SELECT COUNT(*) FROM meta"); });
  } catch (const DbError&) {
    tables = false;
  }
  if (!tables) {
    std::string name = file;
    if (file.empty())
      db->transaction(false, [&](Tx& tx) {
        // With PostgreSQL there is no file to name, so the server is asked for the database's
        // name. The connection string itself stays out of the message.
        name = "PostgreSQL-Datenbank " + tx.text("SELECT current_database()").value_or("");
      });
    throw std::runtime_error("Die Datenbank " + name +
                             " ist nicht eingerichtet (keine Tabellen von korvane-sync)." +
                             kCreateFirst);
  }
  return db;
}

// The first owner's database, in a folder of its own where there is none.
std::unique_ptr<Db> openNew(const std::string& spec) {
  // Empty for PostgreSQL, and "k.db" has no parent path; in both cases no folder is created.
  // Folders that already exist are no error.
  const std::filesystem::path file = sqliteFile(spec);
  if (!file.empty() && file.has_parent_path())
    std::filesystem::create_directories(file.parent_path());
  return openDb(spec);
}

}  // namespace

// Returns 0 on success, 1 for a failure with its message and 2 when the first argument is neither
// "serve" nor "admin". Exceptions derived from std::exception end here and do not reach main.
int runCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err) {
  try {
    if (args.empty() || (args[0] != "serve" && args[0] != "admin")) {
      err << kUsage;
      return 2;
    }
    Args a = parse(args, 1);
    const std::string spec = option(a, "--db");
    if (spec.empty()) throw std::runtime_error(std::string("--db fehlt.\n") + kUsage);
    // The database, its journal and the backups belong to the service user
    // alone, whatever the shell's umask.
    ::umask(077);
    const bool creating = args[0] == "admin" && !a.words.empty() && a.words[0] == "create-owner";
    std::unique_ptr<Db> db = creating ? openNew(spec) : openExisting(spec);
    // Runs on every start, so both the server and the commands work on the current tables. For a
    // new database this comes before the owner is saved.
    migrate(*db);
    return args[0] == "serve" ? serve(*db, a, out) : admin(*db, a, in, out);
  } catch (const std::exception& e) {
    err << "Fehler: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace korvane::server

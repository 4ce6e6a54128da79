#pragma once

// The endpoints under "/api/v1", independent of the line they come over:
// a request in, a status and a JSON body out. Every refusal is
// {"error": German text}.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/src/base/json.h"
#include "server/src/db.h"
#include "server/src/push_reader.h"
#include "server/src/secrets.h"
#include "server/src/sync_store.h"

namespace korvane::server {

struct Request {
  std::string method;
  std::string target;         // path and query
  std::string authorization;  // the header's value
  std::string body;
  std::string peer;  // the client's address
  // Signed in, as admit() found from the headers.
  std::optional<UserRow> user{};
  // Takes this many bytes more of the line's memory budget for the request
  // until it is answered, at once or not at all: false when the budget has
  // no room for them now. None: no budget (the service called directly).
  std::function<bool(std::size_t)> claim{};
};

struct Response {
  int status = 200;
  std::string body;
  int retryAfter = 0;  // seconds after which to try again; 0: none said
};

// The answer of a server whose memory budget has no room for a request now
// (503), and when to come again.
inline constexpr int kRetryAfterSeconds = 30;
inline constexpr const char* kBusyMessage =
    "Der Server ist ausgelastet (zu viele große Anfragen zugleich). Bitte in 30 Sekunden "
    "erneut versuchen.";

// What a stored version read for a push holds, per byte of its text: the
// text, and the reader's buffer for a long text in it while its members are
// read and its fixed content compared. A push's own body holds
// kMemoryPerBodyByte per byte while it is read, then less: a change of a
// document as large as its stored version needs no more than that (a
// finalised one of 47 MB: about 3 times).
inline constexpr std::size_t kMemoryPerHeldByte = 2;

// A pull page ends before the change that would take its records past this.
inline constexpr std::size_t kPageBytes = 8u << 20;

struct ServiceOptions {
  std::int64_t tokenDays = 90;  // a token unused this long expires
  std::size_t pageSize = 50;
  std::size_t maxChanges = 20000;  // changes in one push
  // Seconds since the epoch; tests move the clock.
  std::function<std::int64_t()> now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
};

// Failed logins per account and per address: after five, every further
// attempt waits twice as long as the last, up to a quarter of an hour.
class LoginThrottle {
 public:
  // Seconds to wait before the next attempt may be checked; 0 when it may.
  std::int64_t wait(const std::string& key, std::int64_t now);
  void failed(const std::string& key, std::int64_t now);
  void succeeded(const std::string& key);

 private:
  struct Entry {
    int failures = 0;
    std::int64_t last = 0;
    std::int64_t until = 0;
  };
  static constexpr std::size_t kMaxEntries = 100000;
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

class Service {
 public:
  Service(Db& db, SecretBox box, ServiceOptions options = {});
  Response handle(const Request& request);
  // Judges a request by its headers alone, before its body is read: the
  // user its token signs in (none for the login or without a valid token),
  // or the answer when the database cannot tell.
  struct Admission {
    std::optional<UserRow> user{};
    std::optional<Response> refusal{};
  };
  Admission admit(const Request& head);

 private:
  Response route(const Request& request);
  Response login(const Json& body, const std::string& peer);
  Response me(const UserRow& user);
  Response totp(const Json& body, const UserRow& user);
  Response users(const std::string& method, const Json& body, const UserRow& by);
  // `tokenHash`: the login's, which the answer asks for its numbers while
  // numbering waits for it after a restore.
  Response pull(const std::string& query, const UserRow& user, const std::string& tokenHash);
  // The rows of the page after `since`, and whether more follow.
  std::pair<std::vector<Row>, bool> pageRows(Tx& tx, std::int64_t since);
  // The request's body size and its claim on the memory budget.
  struct Sent {
    std::size_t bytes;
    const std::function<bool(std::size_t)>& claim;
  };
  // `texts`: each change's data as sent, where the body's reader kept it;
  // `sent`: for the stored versions it reads.
  Response push(const Json& body, const PushTexts& texts, const UserRow& user, const Sent& sent);
  // Records carried in parts: a part sent, the parts held, a part fetched.
  Response parts(bool get, const std::string& query, const std::string& body, const UserRow& user);
  Response finalize(const Json& body, const UserRow& user);
  Response cancel(const Json& body, const UserRow& user);
  // The finalised documents a device carries, told while numbering waits
  // for its login; "done" with the last part. A number counts only where
  // the server holds the finalised document that carries it.
  Response numbers(const Json& body, const std::string& tokenHash);
  static constexpr std::size_t kNumbersAtOnce = 5000;
  std::optional<UserRow> authenticate(const std::string& authorization);

  Db& db_;
  SecretBox box_;
  ServiceOptions options_;
  LoginThrottle throttle_;
};

}  // namespace korvane::server

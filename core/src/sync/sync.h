#pragma once

// The records of the sync protocol and the client of the sync server: JSON
// over HTTPS under "/api/v1". The client sends through an HttpExchange it is
// given (the network lives in data/src/sync_http_io); every operation that
// waits on the server is a coroutine on the application thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include "core/src/base/dates.h"
#include "core/src/base/json.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sync/roles.h"

namespace korvane {

// ---- Records ----

// One change of one record; data null is a deletion.
struct SyncChange {
  std::string entity{};
  std::string id{};
  Json data = nullptr;
  std::int64_t seq = 0;
  std::string device{};
  std::string user{};
  LocalDateTime at = LocalDateTime::nowUtc();

  // entity + "/" + id: the outbox key, and how the server names the change.
  std::string key() const { return entity + "/" + id; }
  bool isDeletion() const { return data.is_null(); }

  static SyncChange fromJson(const Json& j);
  Json toJson() const;
};

struct SyncUser {
  std::string id{};
  std::string email{};
  std::string name{};
  Role role = Role::taxAdvisor;
  bool active = true;
  bool totp = false;

  // A role name the program does not know reads as taxAdvisor, the one
  // without any writing right.
  static SyncUser fromJson(const Json& j);
  Json toJson() const;
};

// The login of this device at one server. The token lives in the
// credential store: toJson leaves it out, fromJson takes it when an older
// record still holds it.
struct SyncSession {
  std::string serverUrl{};
  std::string token{};
  std::string deviceId = newId();
  SyncUser user{};
  std::int64_t lastSeq = 0;
  std::optional<LocalDateTime> lastSync{};
  std::optional<std::string> logId{};

  static SyncSession fromJson(const Json& j);
  Json toJson() const;
};

struct PushResult {
  std::int64_t accepted = 0;
  std::vector<std::string> rejected{};   // each "<key>:" + the server's reason
  std::vector<std::string> conflicts{};  // changes that met a newer one of another device
};

// One request to the sync server failed; status 0 without a usable answer
// or when the failure arose on this device.
class SyncException : public std::runtime_error {
 public:
  SyncException(const std::string& message, int status)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// ---- The exchange the client sends through ----

struct HttpRequest {
  std::string method{};  // "GET" or "POST"
  std::string url{};
  std::vector<std::pair<std::string, std::string>> headers{};
  std::string body{};
  std::chrono::seconds timeout{20};
};

struct HttpAnswer {
  int status = 0;
  std::string body{};
};

// Larger answers are refused while they are read.
inline constexpr std::size_t kMaxAnswerBytes = 64u << 20;

// No answer within the request's time-out.
class HttpTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The answer grew beyond kMaxAnswerBytes.
class HttpTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sends one request; HttpTimeout, HttpTooLarge or any other exception with a
// readable text (no connection, TLS refused) when there is no answer.
class HttpExchange {
 public:
  virtual ~HttpExchange() = default;
  virtual QCoro::Task<HttpAnswer> send(HttpRequest request) = 0;
};

// ---- The client ----

struct PullResult {
  std::vector<SyncChange> changes{};
  std::int64_t last = 0;
};

struct SyncUserEdit {
  std::optional<std::string> id{};  // set when an existing user is edited
  std::string email{};
  std::string name{};
  Role role = Role::staff;
  bool active = true;
  std::optional<std::string> password{};
};

class SyncApi {
 public:
  // One trailing "/" of the address is dropped.
  SyncApi(std::string serverUrl, std::optional<std::string> token,
          std::shared_ptr<HttpExchange> client);
  virtual ~SyncApi() = default;

  const std::string& serverUrl() const { return serverUrl_; }
  const std::optional<std::string>& token() const { return token_; }
  const std::shared_ptr<HttpExchange>& client() const { return client_; }
  // As reported by the last pull.
  const std::optional<std::string>& logId() const { return logId_; }
  const std::optional<std::string>& role() const { return role_; }

  // A new session on this server with a new device identifier.
  QCoro::Task<SyncSession> login(std::string email, std::string password,
                                 std::optional<std::string> code);
  QCoro::Task<SyncUser> me();
  // The provisioning address for an authenticator app.
  QCoro::Task<std::string> totpSetup();
  QCoro::Task<Json> totpConfirm(std::string code);
  QCoro::Task<std::vector<SyncUser>> users();
  QCoro::Task<SyncUser> saveUser(SyncUserEdit edit);

  virtual QCoro::Task<PushResult> push(std::string device, std::int64_t baseSeq,
                                       std::vector<SyncChange> changes);
  // Every page after `since`, in order, and the last "last".
  virtual QCoro::Task<PullResult> pull(std::int64_t since);
  QCoro::Task<std::vector<SyncChange>> finalizeRaw(std::string device, Json doc);
  QCoro::Task<std::vector<SyncChange>> cancelRaw(std::string device, std::string id,
                                                 std::optional<Json> storno);
  // The server numbers the document; `settings` serve the sealing client.
  virtual QCoro::Task<std::vector<SyncChange>> finalize(std::string device, SalesDoc doc,
                                                        CompanySettings settings);
  virtual QCoro::Task<std::vector<SyncChange>> cancel(std::string device, std::string id,
                                                      CompanySettings settings, SalesDoc doc);

 protected:
  // The answer's JSON object; an empty body gives an empty map. Every
  // failure is a SyncException with a German message.
  QCoro::Task<Json> _send(std::string method, std::string path, std::optional<Json> body,
                          int timeoutSeconds = 20);
  // The changes of an answer's "changes"; a malformed one is a SyncException.
  static std::vector<SyncChange> changesOf(const Json& answer);

 private:
  std::string serverUrl_;
  std::optional<std::string> token_;
  std::shared_ptr<HttpExchange> client_;
  std::optional<std::string> logId_;
  std::optional<std::string> role_;
};

// "Unerwartete Antwort des Servers: " + what is wrong, status 0.
SyncException unexpectedAnswer(const std::string& what);

// None when the address may be used, else the German reason.
std::optional<std::string> syncUrlProblem(std::string_view text);

}  // namespace korvane

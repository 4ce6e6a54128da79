#pragma once

// The records of the sync protocol and the client of the sync server: JSON
// over HTTPS under "/api/v1". The client sends through an HttpExchange it is
// given (the network lives in data/src/sync_http_io); every operation that
// waits on the server is a coroutine on the application thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include "core/src/model/company_settings.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sync/sync_records.h"

namespace korvane {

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
  // The answer's Retry-After in seconds, where it gave one.
  std::optional<std::chrono::seconds> retryAfter{};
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

// The server closed the line before it answered a request with a body: a
// server that will not take a body that large does so without reading it.
class HttpCut : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sends one request; HttpTimeout, HttpTooLarge, HttpCut or any other
// exception with a readable text (no connection, TLS refused) when there is
// no answer.
class HttpExchange {
 public:
  virtual ~HttpExchange() = default;
  virtual QCoro::Task<HttpAnswer> send(HttpRequest request) = 0;
};

// ---- The client ----

// A push made ready to go: its changes' texts, and the records among them
// that travel in parts, whose parts go up before the push names them.
struct PushRequest {
  std::string device{};
  std::string head{};                  // the body up to the list of changes
  std::vector<std::string> changes{};  // each change's text; a parted one without its data
  struct Parted {
    std::size_t index = 0;  // the change's place in the push
    std::string entity{};
    std::string id{};
    std::string upload{};
    std::string text{};  // the record's JSON text, sealed where the client seals
    std::string sha256{};
  };
  std::vector<Parted> parted{};
  // Changes larger than the server takes, with the reason it gives: they
  // are refused before anything goes.
  std::vector<std::pair<std::size_t, std::string>> tooLarge{};

  // The push's text: each record in parts named by its upload, or inline
  // for a server that takes no parts.
  std::string body(bool inParts) const;
};

// The server refused one change of a push (its record as sent, or a part
// of it): that change is named, the others may go on. `what` is the
// server's reason without the change's place. `again`: its parts came
// damaged (damagedOnTheWay), or the server has no room for them yet; the
// record is not at fault and goes again.
class SyncChangeRefused : public SyncException {
 public:
  SyncChangeRefused(std::size_t index, const std::string& message, int status, bool again = false)
      : SyncException(message, status), index_(index), again_(again) {}
  std::size_t index() const { return index_; }
  bool again() const { return again_; }

 private:
  std::size_t index_;
  bool again_;
};

// Whether the server's reason for refusing a record in parts tells of damage
// on the way (a part missing, a part or the whole of the wrong size or
// SHA-256, a part that is no text): the device's record, whose size and
// SHA-256 it sent, is not at fault.
bool damagedOnTheWay(std::string_view reason);

struct PullResult {
  std::vector<SyncChange> changes{};
  std::int64_t last = 0;
  // Changes this device does not take, in the order they came.
  std::vector<SetAside> setAside{};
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
  const std::optional<std::int64_t>& restoredAt() const { return restoredAt_; }
  bool numbersAsked() const { return numbersAsked_; }

  // A new session on this server with a new device identifier.
  QCoro::Task<SyncSession> login(std::string email, std::string password,
                                 std::optional<std::string> code);
  QCoro::Task<SyncUser> me();
  // The provisioning address for an authenticator app.
  QCoro::Task<std::string> totpSetup();
  QCoro::Task<Json> totpConfirm(std::string code);
  QCoro::Task<std::vector<SyncUser>> users();
  QCoro::Task<SyncUser> saveUser(SyncUserEdit edit);

  QCoro::Task<PushResult> push(std::string device, std::int64_t baseSeq,
                               std::vector<SyncChange> changes);
  // The same in two steps, so that the next batch is made ready while one
  // travels: the request (a sealing client seals every change first), then
  // its sending. A record whose text is longer than kPartBytes, of a store
  // that travels in parts, goes up in parts first; a server that takes no
  // parts gets it inline. SyncChangeRefused where the server refuses one
  // change as sent (400, 413, a part refused), naming it.
  virtual PushRequest pushRequest(const std::string& device, std::int64_t baseSeq,
                                  std::vector<SyncChange> changes) const;
  QCoro::Task<PushResult> sendPush(PushRequest request);
  // The log the device's state belongs to, sent with every push: a server
  // that has begun another one refuses the push (409), and the device pulls
  // the new log before it sends again.
  std::optional<std::string> knownLog{};
  // Every page after `since`, in order, and the last "last"; a change that
  // does not read is set aside, the others come. A page that leaves out
  // part of the log (`pageGap`) fails with SyncGap while checkSequence holds.
  virtual QCoro::Task<PullResult> pull(std::int64_t since);
  bool checkSequence = true;
  // With an idempotency key the server answers a repeated request as the
  // first one (a finalisation sent again after a lost answer gets the same
  // number).
  QCoro::Task<std::vector<SyncChange>> finalizeRaw(std::string device, Json doc,
                                                   std::optional<std::string> idempotencyKey);
  QCoro::Task<std::vector<SyncChange>> cancelRaw(std::string device, std::string id,
                                                 std::optional<Json> storno,
                                                 std::optional<std::string> idempotencyKey);
  // The server numbers the document; `settings` serve the sealing client.
  virtual QCoro::Task<std::vector<SyncChange>> finalize(std::string device, SalesDoc doc,
                                                        CompanySettings settings);
  virtual QCoro::Task<std::vector<SyncChange>> cancel(std::string device, std::string id,
                                                      CompanySettings settings, SalesDoc doc);

  // Tells the server, while it asks (numbersAsked), the finalised documents
  // this device carries: {"id", "type", "number"} each, in parts, the last
  // one `done`.
  QCoro::Task<void> reportNumbers(std::string device, Json documents, bool done);
  // Fetches the parts of every record in parts of a pull; a record whose
  // parts are gone, or that do not add up to their size and SHA-256, is set
  // aside. False in pulls that only look for a few records: such a record
  // then comes with its parts named and no data.
  bool fetchParts = true;
  // A record in parts this device sent as it stands: neither fetched nor
  // handed on, since the device holds it already.
  std::function<bool(const SyncChange&)> ownParts;
  // Fetches the parts of changes a pull named earlier, as a pull would
  // (opened, for a sealing client).
  QCoro::Task<PullResult> fetchAgain(std::vector<SyncChange> changes);

  // Called with the number of changes received so far after every page.
  std::function<void(std::int64_t received)> onReceived;
  // Called with each page's changes (opened, for a sealing client) before
  // they join the result; it may take changes out of the page.
  std::function<void(std::vector<SyncChange>& page)> onPage;

 protected:
  // A page as it came: a sealing client opens it here, on a worker thread.
  virtual void _openPage(std::vector<SyncChange>&, std::vector<SetAside>&) const {}
  virtual bool _opensPages() const { return false; }
  // The answer's JSON object; an empty body gives an empty map. Every
  // failure is a SyncException with a German message.
  QCoro::Task<Json> _send(std::string method, std::string path, std::optional<Json> body,
                          int timeoutSeconds = 20);
  // The same with the body's text as written.
  QCoro::Task<Json> _sendText(std::string method, std::string path, std::string body,
                              int timeoutSeconds);
  // The answer as it came; a SyncException with a German message where none came.
  // answerOf reads it: its map, or the failure it tells (SyncBusy for a busy server).
  static Json answerOf(const HttpAnswer& answer);
  QCoro::Task<HttpAnswer> _exchange(std::string method, std::string path, std::string body,
                                    int timeoutSeconds,
                                    std::string contentType = "application/json; charset=utf-8");
  // Sends the parts the server lacks; false when the server takes no parts.
  QCoro::Task<bool> _upload(std::string device, const PushRequest::Parted& record);
  // Puts each record in parts of `changes` together; what does not is set
  // aside, with its parts where they came damaged.
  QCoro::Task<void> _fetchParts(std::vector<SyncChange>& changes, std::vector<SetAside>& setAside);
  // A page's records in parts fetched (where fetchParts holds), then opened.
  QCoro::Task<void> _fetchAndOpen(std::vector<SyncChange>& changes,
                                  std::vector<SetAside>& setAside);

 private:
  std::string serverUrl_;
  std::optional<std::string> token_;
  std::shared_ptr<HttpExchange> client_;
  std::optional<std::string> logId_;
  std::optional<std::string> role_;
  std::optional<std::int64_t> restoredAt_;
  bool partsUnknown_ = false;  // the server answered that it has no parts
  bool numbersAsked_ = false;
};

// The idempotency keys of a finalisation and a cancellation: a document is
// finalised once and cancelled once, so its id names the request.
std::string finalizeKey(const std::string& docId);
std::string cancelKey(const std::string& docId);

// None when the address may be used, else the German reason.
std::optional<std::string> syncUrlProblem(std::string_view text);

}  // namespace korvane

/*
 * Speaks the sync server's HTTP interface: login and users, pushing and pulling changes,
 * finalising and cancelling documents. All requests pass through _exchange(), which turns
 * transport failures into SyncException. A push is written by pushRequest(), and sendPush()
 * uploads large records in parts before it sends the body that names them. A pull runs page by
 * page: parts are fetched, a subclass may open the page on a worker thread, and the next page
 * travels meanwhile. What a page or an upload reveals about the server is kept in members for
 * later calls. The last section decides which server addresses are acceptable.
 */
#include "core/src/sync/sync.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <charconv>
#include <coroutine>
#include <functional>
#include <set>

#include "core/src/base/errors.h"
#include "core/src/base/model.h"
#include "core/src/base/parallel.h"
#include "core/src/base/text.h"
#include "core/src/files/extras.h"
#include "core/src/sync/record_parts.h"
#include "core/src/sync/sync_json.h"

namespace korvane {

namespace {

// Runs `work` on a thread of the pool; the awaiting coroutine goes on in
// its own thread afterwards, through that thread's event loop. A thread
// without one does the work itself.
struct OnWorker {
  // Must not let an exception out: await_resume() reports none, so the caller catches inside
  // `work` and carries the failure over itself, as _fetchAndOpen() does.
  std::function<void()> work;

  // Returning true means the coroutine never suspends; the work has then been done right here.
  bool await_ready() {
    if (QAbstractEventDispatcher::instance()) return false;
    work();
    return true;
  }
  void await_suspend(std::coroutine_handle<> awaiting) {
    // Serves only as an address: a queued call to an object runs in the thread the object belongs
    // to, which brings the coroutine home.
    auto* home = new QObject();  // lives in the awaiting thread
    // The lambda takes `work` with it, since the coroutine may resume and end while the pool
    // thread is still leaving this lambda.
    QThreadPool::globalInstance()->start([work = std::move(work), awaiting, home] {
      work();
      QMetaObject::invokeMethod(
          home,
          [awaiting, home] {
            home->deleteLater();
            awaiting.resume();
          },
          Qt::QueuedConnection);
    });
  }
  void await_resume() const noexcept {}
};

// The line broke under a request with a body before any answer came.
class LineCut : public SyncException {
 public:
  // Private to this source: sendPush() can tell a broken line from other failures, while callers
  // just see a SyncException.
  explicit LineCut(const SyncException& failure) : SyncException(failure) {}
};

// A server is given a body limit of at least a megabyte: a push no larger
// is never cut for its size.
constexpr std::size_t kSmallestBodyLimit = 1u << 20;
constexpr const char* kCutReason =
    "Anfrage zu groß (der Server hat die Verbindung beim Senden getrennt)";

// Gives a reference into `answer`, which must outlive its use. A missing key and a null value are
// treated alike.
const Json& answerMap(const Json& answer, const char* key) {
  const Json& v = field(answer, key);
  if (v.is_null()) throw unexpectedAnswer("\"" + std::string(key) + "\" fehlt");
  if (!v.is_object()) throw unexpectedAnswer("\"" + std::string(key) + "\" ist kein Objekt");
  return v;
}

}  // namespace

// ---- The client ----

SyncApi::SyncApi(std::string serverUrl, std::optional<std::string> token,
                 std::shared_ptr<HttpExchange> client)
    : serverUrl_(std::move(serverUrl)), token_(std::move(token)), client_(std::move(client)) {
  if (!serverUrl_.empty() && serverUrl_.back() == '/') serverUrl_.pop_back();
  if (!client_) throw ArgumentError("Kein HTTP-Client für den Sync-Server");
}

QCoro::Task<Json> SyncApi::_send(std::string method, std::string path, std::optional<Json> body,
                                 int timeoutSeconds) {
  // Without a body a POST sends an empty object; for a GET, _exchange() drops the text.
  std::string text = "{}";
  if (body) text = body->dump();
  co_return co_await _sendText(std::move(method), std::move(path), std::move(text), timeoutSeconds);
}

QCoro::Task<Json> SyncApi::_sendText(std::string method, std::string path, std::string body,
                                     int timeoutSeconds) {
  HttpAnswer answer =
      co_await _exchange(std::move(method), std::move(path), std::move(body), timeoutSeconds);
  co_return answerOf(answer);
}

Json SyncApi::answerOf(const HttpAnswer& answer) {
  // Busy for a while: the same failure, with the server's time to come back.
  if (answer.status == 503 && answer.retryAfter) {
    // answerObject() is called only for the message it throws with, which then goes out in a
    // SyncBusy together with the waiting time.
    std::string message;
    try {
      answerObject(answer.status, answer.body);
    } catch (const SyncException& e) {
      message = e.what();
    }
    throw SyncBusy(message, *answer.retryAfter);
  }
  return answerObject(answer.status, answer.body);
}

QCoro::Task<HttpAnswer> SyncApi::_exchange(std::string method, std::string path, std::string body,
                                           int timeoutSeconds, std::string contentType) {
  HttpRequest request;
  // Anything but "GET" is sent as a POST, and only a POST carries the body.
  request.method = method == "GET" ? "GET" : "POST";
  request.url = serverUrl_ + path;
  request.headers.emplace_back("content-type", std::move(contentType));
  if (token_) request.headers.emplace_back("authorization", "Bearer " + *token_);
  if (request.method == "POST") request.body = std::move(body);
  request.timeout = std::chrono::seconds(timeoutSeconds);

  HttpAnswer answer;
  // The handlers only note what happened, and it is thrown after them. Status 0 marks a failure
  // without a usable answer from the server, as opposed to a refusal with an HTTP status. The
  // general handler has to stay last, or it would take the specific cases first.
  std::optional<SyncException> failure;
  bool cut = false;
  try {
    answer = co_await client_->send(std::move(request));
  } catch (const HttpTimeout&) {
    failure.emplace(
        "Server nicht erreichbar (keine Antwort nach " + std::to_string(timeoutSeconds) + " s)", 0);
  } catch (const HttpTooLarge&) {
    failure.emplace("Antwort des Servers zu groß", 0);
  } catch (const HttpCut& e) {
    failure.emplace("Server nicht erreichbar (" + std::string(e.what()) + ")", 0);
    cut = true;
  } catch (const std::exception& e) {
    failure.emplace("Server nicht erreichbar (" + std::string(e.what()) + ")", 0);
  }
  if (cut) throw LineCut(*failure);
  if (failure) throw *failure;
  co_return answer;
}

QCoro::Task<SyncSession> SyncApi::login(std::string email, std::string password,
                                        std::optional<std::string> code) {
  Json body = Json::object();
  body["email"] = email;
  body["password"] = password;
  if (code) body["code"] = *code;
  Json answer = co_await _send("POST", "/api/v1/login", std::move(body));
  co_return readAnswer([&] {
    SyncSession s;
    // The address as this client uses it, without the trailing slash.
    s.serverUrl = serverUrl_;
    s.token = requireText(answer, "token");
    s.user = SyncUser::fromJson(answerMap(answer, "user"));
    return s;
  });
}

QCoro::Task<SyncUser> SyncApi::me() {
  Json answer = co_await _send("GET", "/api/v1/me", std::nullopt);
  co_return readAnswer([&] { return SyncUser::fromJson(answerMap(answer, "user")); });
}

QCoro::Task<std::string> SyncApi::totpSetup() {
  Json answer = co_await _send("POST", "/api/v1/me/totp", Json::object());
  co_return readAnswer([&] { return requireText(answer, "otpauth"); });
}

QCoro::Task<Json> SyncApi::totpConfirm(std::string code) {
  // The same path as totpSetup(); the two requests differ only in the code sent here.
  Json body = Json::object();
  body["code"] = code;
  Json answer = co_await _send("POST", "/api/v1/me/totp", std::move(body));
  co_return answer;
}

QCoro::Task<std::vector<SyncUser>> SyncApi::users() {
  Json answer = co_await _send("GET", "/api/v1/users", std::nullopt);
  co_return readAnswer([&] { return readList<SyncUser>(answer, "users"); });
}

QCoro::Task<SyncUser> SyncApi::saveUser(SyncUserEdit edit) {
  Json body = Json::object();
  // Id and password are left out when they are not set, not sent as null.
  if (edit.id) body["id"] = *edit.id;
  body["email"] = edit.email;
  body["name"] = edit.name;
  body["role"] = std::string(name(edit.role));
  body["active"] = edit.active;
  if (edit.password) body["password"] = *edit.password;
  Json answer = co_await _send("POST", "/api/v1/users", std::move(body));
  co_return readAnswer([&] { return SyncUser::fromJson(answerMap(answer, "user")); });
}

QCoro::Task<PushResult> SyncApi::push(std::string device, std::int64_t baseSeq,
                                      std::vector<SyncChange> changes) {
  PushRequest request = pushRequest(device, baseSeq, std::move(changes));
  co_return co_await sendPush(std::move(request));
}

// Joins the prepared texts without parsing them again. `parted` must be in ascending order of
// `index`, because a single cursor walks along it with the changes; pushRequest() collects it that
// way. The same request can be written with upload names or with whole records, so falling back
// for a server without parts needs no new preparation.
std::string PushRequest::body(bool inParts) const {
  std::size_t size = head.size() + 2;
  for (const std::string& t : changes) size += t.size() + 1;
  if (!inParts)
    for (const Parted& p : parted) size += p.text.size() + 10;
  std::string out;
  out.reserve(size);
  out += head;
  std::size_t next = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (i > 0) out += ',';
    if (next < parted.size() && parted[next].index == i) {
      // The change's text without its last "}", then the record or its upload.
      const Parted& p = parted[next++];
      // pushRequest() took "data" out of this text, so {"id":"a"} becomes {"id":"a","data":{…}}.
      // The comma is right because other fields remain in the object.
      out.append(changes[i], 0, changes[i].size() - 1);
      if (inParts) {
        out += ",\"upload\":";
        out += Json(p.upload).dump();
      } else {
        out += ",\"data\":";
        out += p.text;
      }
      out += '}';
    } else {
      out += changes[i];
    }
  }
  out += "]}";
  return out;
}

namespace {

// Of a push's refusal, the change it names ("Änderung 3: …") and the
// reason without that place.
std::optional<std::pair<std::size_t, std::string>> namedChange(const std::string& message,
                                                               std::size_t changes) {
  // With five changes, "Änderung 3: Grund" gives index 2 and "Grund". The number 0, one above the
  // count, or a missing ": " gives none, so the index can be used without a further check.
  constexpr std::string_view prefix = "Änderung ";
  if (!message.starts_with(prefix)) return std::nullopt;
  std::size_t n = 0;
  const char* last = message.data() + message.size();
  auto [end, ec] = std::from_chars(message.data() + prefix.size(), last, n);
  if (ec != std::errc() || n < 1 || n > changes ||
      std::string_view(end, static_cast<std::size_t>(last - end)).substr(0, 2) != ": ")
    return std::nullopt;
  return std::pair{n - 1, std::string(end + 2, last)};
}

// The server's reason for one record, without the record's key before it.
std::string withoutKey(const std::string& message, const std::string& key) {
  return message.starts_with(key + ": ") ? message.substr(key.size() + 2) : message;
}

}  // namespace

PushRequest SyncApi::pushRequest(const std::string& device, std::int64_t baseSeq,
                                 std::vector<SyncChange> changes) const {
  // {"device", "baseSeq", "logId", "changes"}, the changes written each on their own
  // on several threads: the text the whole map gives written at once.
  PushRequest request;
  request.device = device;
  // Sized before the threads start: each block writes only the slots of its own changes, so no
  // lock is needed and the order of the changes is kept.
  request.changes.resize(changes.size());
  std::vector<std::optional<PushRequest::Parted>> parted(changes.size());
  std::vector<std::optional<std::string>> tooLarge(changes.size());
  forBlocks(
      changes.size(), 64,
      [&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
          SyncChange& c = changes[i];
          Json j = c.toJson();
          if (auto key = c.idempotencyKey()) j["idempotencyKey"] = *key;
          // The record's text is counted as the server counts it: as it goes,
          // sealed where the firm seals (a sealing client sealed it before).
          std::optional<std::size_t> limit;
          if (!c.isDeletion() && travelsInParts(c.entity)) {
            // A text of 10 MB in "files" goes in parts, while the same in "documents" does not
            // enter here and stays whole. Beyond 256 MB the data is dropped and only the refusal
            // is noted, which sendPush() throws later.
            std::string text = c.data.dump();
            if (text.size() > kMaxPartedBytes) {
              limit = kMaxPartedBytes;
              j.erase("data");
            } else if (text.size() > kPartBytes) {
              // Named by what it is: sent again unchanged, it is the same upload.
              PushRequest::Parted p{.index = i, .entity = c.entity, .id = c.id};
              p.sha256 = fileSha256Hex(text);
              // The upload's name depends on device, change and content, with line breaks keeping
              // the three apart. _upload() can therefore ask for the same name after an
              // interruption and send only what is lacking.
              p.upload = fileSha256Hex(device + "\n" + c.idempotencyKey().value_or(c.key()) + "\n" +
                                       p.sha256)
                             .substr(0, 32);
              p.text = std::move(text);
              j.erase("data");
              parted[i] = std::move(p);
            }
          }
          request.changes[i] = j.dump();
          // The change's text contains its data and is never shorter, so the data is written out a
          // second time only when the first size test already passed.
          if (!limit && !parted[i] && !c.isDeletion() &&
              request.changes[i].size() > kMaxWholeBytes && c.data.dump().size() > kMaxWholeBytes)
            limit = kMaxWholeBytes;
          if (limit) tooLarge[i] = "Datensatz größer als " + std::to_string(*limit >> 20) + " MB.";
          c = SyncChange{};  // freed here, not one by one on the caller's thread
        }
      },
      64);
  // Collected in the order of the changes, whichever thread finished first; PushRequest::body()
  // relies on the ascending index.
  for (auto& p : parted)
    if (p) request.parted.push_back(std::move(*p));
  for (std::size_t i = 0; i < tooLarge.size(); ++i)
    if (tooLarge[i]) request.tooLarge.emplace_back(i, std::move(*tooLarge[i]));
  request.head += "{\"device\":";
  request.head += Json(device).dump();
  request.head += ",\"baseSeq\":";
  request.head += std::to_string(baseSeq);
  if (knownLog) {
    request.head += ",\"logId\":";
    request.head += Json(*knownLog).dump();
  }
  // The list stays open here; PushRequest::body() adds the changes and closes list and object.
  request.head += ",\"changes\":[";
  return request;
}

// True once the server holds the whole record, false if it does not know uploads at all. It first
// asks what is already there, so an upload that broke off continues where it stopped.
QCoro::Task<bool> SyncApi::_upload(std::string device, const PushRequest::Parted& record) {
  const std::string key = record.entity + "/" + record.id;
  Json held;
  std::optional<SyncException> failure;
  try {
    held = co_await _send("GET", "/api/v1/parts?upload=" + record.upload, std::nullopt, 300);
  } catch (const SyncException& e) {
    failure = e;
  }
  // A server from before records travelled in parts knows no such path.
  if (failure && failure->status() == 404) co_return false;
  if (failure) throw *failure;
  if (readAnswer([&] { return readBool(held, "complete"); })) co_return true;
  std::set<std::int64_t> have;
  if (const Json& list = field(held, "parts"); list.is_array())
    for (const Json& n : list)
      if (n.is_number_integer()) have.insert(n.get<std::int64_t>());
  // The cuts depend only on the text and kPartBytes. Part 3 of a later run is the same stretch as
  // before, which is what makes the numbers in `have` usable.
  const std::vector<std::size_t> ends = partEnds(record.text);
  auto encoded = [](const std::string& value) {
    return QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
  };
  // The upload's facts in the address, the part as it stands in the text.
  const std::string facts = "/api/v1/parts?upload=" + record.upload + "&device=" + encoded(device) +
                            "&entity=" + encoded(record.entity) + "&id=" + encoded(record.id) +
                            "&count=" + std::to_string(ends.size()) +
                            "&bytes=" + std::to_string(record.text.size()) +
                            "&sha256=" + record.sha256 + "&part=";
  bool complete = false;
  std::size_t from = 0;
  // `from` moves to the end of the part just passed, also when that part was skipped. With ends 4
  // and 9, part 0 is bytes 0 to 3 and part 1 is the five bytes from 4.
  for (std::size_t n = 0; n < ends.size(); from = ends[n++]) {
    if (have.contains(static_cast<std::int64_t>(n))) continue;
    HttpAnswer sent = co_await _exchange("POST", facts + std::to_string(n),
                                         record.text.substr(from, ends[n] - from), 300,
                                         "text/plain; charset=utf-8");
    Json answer = answerOf(sent);
    complete = readAnswer([&] { return readBool(answer, "complete"); });
  }
  // `complete` comes from the answer to the last part sent. It is also false when the server
  // listed every part but did not call the upload complete, since nothing was sent then.
  if (!complete)
    throw SyncException("Der Server hat nicht alle Teile von " + key + " angenommen.", 0);
  co_return true;
}

// Local size limits come first, then the uploads, then the push itself; the body names the
// uploads, so they must be complete before it goes. SyncChangeRefused carries the index of the one
// change at fault, while any other exception concerns the push as a whole.
QCoro::Task<PushResult> SyncApi::sendPush(PushRequest request) {
  // What the server would refuse for its size does not go: a body beyond
  // the server's limit is not even read, the line is cut under it.
  if (!request.tooLarge.empty())
    throw SyncChangeRefused(request.tooLarge.front().first, request.tooLarge.front().second, 413);
  for (const PushRequest::Parted& record : request.parted) {
    // Set by the first 404. The remaining records then skip the upload as well, and the body below
    // carries them whole.
    if (partsUnknown_) break;
    std::optional<SyncChangeRefused> refused;
    try {
      partsUnknown_ = !co_await _upload(request.device, record);
    } catch (const SyncException& e) {
      // The record as sent is refused; a line that broke, a server busy or
      // gone fails the push. Parts damaged on the way, and a login whose
      // unfinished uploads leave no room for it now (507), do not fault the
      // record: it goes again at the next run, and the rest goes on.
      const int status = e.status();
      if (status == 400 || status == 403 || status == 409 || status == 413 || status == 507) {
        std::string reason = withoutKey(e.what(), record.entity + "/" + record.id);
        const bool again =
            status == 507 || ((status == 400 || status == 413) && damagedOnTheWay(reason));
        refused.emplace(record.index, std::move(reason), status, again);
      } else {
        throw;
      }
    }
    if (refused) throw *refused;
  }
  const std::size_t count = request.changes.size();
  // Written only now, because the uploads above may have found out that the server takes no parts.
  std::string body = request.body(!partsUnknown_);
  const std::size_t bytes = body.size();
  // Frees the texts before the long wait, as `body` holds a second copy of them. The count and the
  // size were taken out beforehand.
  request = PushRequest{};
  std::optional<SyncChangeRefused> refused;
  std::optional<SyncException> cut;
  Json answer;
  try {
    answer = co_await _sendText("POST", "/api/v1/changes", std::move(body), 300);
  } catch (const LineCut& e) {
    if (bytes <= kSmallestBodyLimit) throw;
    // Only noted: the check further down has to await an answer, and C++ allows no co_await inside
    // a handler.
    cut = e;
  } catch (const SyncException& e) {
    if (e.status() != 400 && e.status() != 413) throw;
    // If the server names a change, that one is refused. Without a name, a 413 can be pinned on a
    // change only when it was the only one; otherwise the failure goes on unchanged.
    if (auto named = namedChange(e.what(), count))
      refused.emplace(named->first, named->second, e.status());
    else if (e.status() == 413 && count == 1)
      refused.emplace(0, e.what(), 413);
    else
      throw;
  }
  if (refused) throw *refused;
  if (cut) {
    // A server that answers at once cut the line for the body's size: so
    // it refuses a body beyond its limit, unread. One that does not answer
    // is not reachable.
    bool answers = false;
    try {
      co_await _send("GET", "/api/v1/me", std::nullopt);
      answers = true;
    } catch (const SyncException&) {
    }
    if (!answers) throw *cut;
    // With several changes nobody can tell which one made the body too large, so the 413 below
    // names none.
    if (count == 1) throw SyncChangeRefused(0, kCutReason, 413);
    throw SyncException(kCutReason, 413);
  }
  co_return readPushResult(answer);
}

// Works in place: `kept` is where the next usable change goes, and it never overtakes `i`. Records
// that cannot be put together move to `setAside`, the others keep their order, and the rest of the
// vector is cut off at the end.
QCoro::Task<void> SyncApi::_fetchParts(std::vector<SyncChange>& changes,
                                       std::vector<SetAside>& setAside) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SyncChange& c = changes[i];
    // A change that `ownParts` claims is dropped entirely: it appears neither among the changes
    // nor among those set aside.
    if (c.parts && ownParts && ownParts(c)) continue;
    if (c.parts) {
      const RecordParts parts = *c.parts;
      std::string text;
      std::optional<std::string> problem;
      for (std::int64_t n = 0; n < parts.count && !problem; ++n) {
        HttpAnswer piece = co_await _exchange(
            "GET", "/api/v1/parts?upload=" + parts.upload + "&part=" + std::to_string(n), {}, 300);
        // The part's text as the body; any other answer says why not.
        if (piece.status != 200 && piece.status != 404) answerOf(piece);
        // A missing part spoils only this record, and the loop goes on with the next. Other error
        // answers went to answerOf() above, whose exception ends the whole run.
        if (piece.status == 404) {
          problem = "Teil " + std::to_string(n + 1) + " von " + std::to_string(parts.count) +
                    " fehlt auf dem Server";
        } else if (text.size() + piece.body.size() > static_cast<std::size_t>(parts.bytes)) {
          problem = "die Teile sind größer als angegeben";
        } else {
          if (text.empty()) text.reserve(static_cast<std::size_t>(parts.bytes));
          text += piece.body;
        }
      }
      if (!problem && text.size() != static_cast<std::size_t>(parts.bytes))
        problem = "die Teile sind kleiner als angegeben";
      if (!problem && fileSha256Hex(text) != parts.sha256) problem = "die Prüfsumme stimmt nicht";
      // Parts that do not add up came damaged, or not at all: fetched again
      // later. Parts that do hold what their writer sent.
      const bool damaged = problem.has_value();
      std::optional<Json> data;
      if (!problem) {
        data = parseAnswerJson(text);
        if (!data || !data->is_object()) problem = "die Teile ergeben kein JSON-Objekt";
      }
      // Swapping with an empty string releases the memory at once, where clear() could keep it for
      // as long as the variable lives.
      std::string().swap(text);
      if (problem) {
        setAside.push_back(
            SetAside{.entity = c.entity,
                     .id = c.id,
                     .seq = c.seq,
                     .reason = "Datensatz in Teilen unbrauchbar (" + *problem + ")" +
                               (damaged ? ", wird beim nächsten Abgleich neu geholt" : ""),
                     .device = c.device,
                     .name = c.key(),
                     .parts = damaged ? std::optional<RecordParts>(parts) : std::nullopt});
        continue;
      }
      c.data = std::move(*data);
      c.parts.reset();
    }
    // Moves only when there is a gap: moving a change onto itself could leave it empty.
    if (kept != i) changes[kept] = std::move(c);
    ++kept;
  }
  changes.resize(kept);
}

QCoro::Task<void> SyncApi::_fetchAndOpen(std::vector<SyncChange>& changes,
                                         std::vector<SetAside>& setAside) {
  // Parts come first, because the data of a change must be complete before _openPage() can read
  // it.
  if (fetchParts) co_await _fetchParts(changes, setAside);
  if (!_opensPages()) co_return;
  // Opened on a worker: the line and the server go on meanwhile.
  std::exception_ptr openFailed;
  // The references point into this coroutine's frame, which stays suspended until the worker is
  // done. Nobody else touches the two vectors meanwhile.
  OnWorker opening{[this, &changes, &setAside, &openFailed] {
    try {
      _openPage(changes, setAside);
    } catch (...) {
      openFailed = std::current_exception();
    }
  }};
  co_await opening;
  if (openFailed) std::rethrow_exception(openFailed);
}

// Treats the given changes like a pulled page, parts and opening included, but calls neither
// `onPage` nor `onReceived` and leaves `last` unset.
QCoro::Task<PullResult> SyncApi::fetchAgain(std::vector<SyncChange> changes) {
  PullResult result;
  result.changes = std::move(changes);
  co_await _fetchAndOpen(result.changes, result.setAside);
  co_return result;
}

// While one page is processed, at most one further request is under way. Any failure ends the
// whole pull, yet `onPage` has by then seen the pages before it.
QCoro::Task<PullResult> SyncApi::pull(std::int64_t since) {
  // A QCoro task starts running when it is created, so calling this already sends the request;
  // awaiting it merely collects the answer.
  auto request = [this](std::int64_t after) {
    return _send("GET", "/api/v1/changes?since=" + std::to_string(after), std::nullopt, 300);
  };
  PullResult result;
  std::size_t received = 0;
  Json answer = co_await request(since);
  for (;;) {
    PullPage page = readPullPage(std::move(answer), received);
    answer = Json();
    // Checked before the members below change and before the next page is requested, so a gap
    // leaves both untouched.
    if (checkSequence)
      if (auto gap = pageGap(since, page)) throw SyncGap(*gap);
    // A page without log id or role leaves the known ones in place; the two values after them are
    // taken over from each page as they are.
    if (page.logId) logId_ = page.logId;
    if (page.role) role_ = page.role;
    restoredAt_ = page.restoredAt;
    numbersAsked_ = page.reportNumbers;
    // Ends the loop even when a server keeps answering "more" without progress.
    const bool more = page.more && page.last > since;
    // The next page is asked for at once: it travels while this one is opened.
    std::optional<QCoro::Task<Json>> next;
    if (more) next.emplace(request(page.last));
    // Counted before the page is opened, because that step may drop changes or move them to
    // `setAside`. The progress thus reflects what arrived.
    received += page.changes.size() + page.setAside.size();
    std::exception_ptr failed;
    try {
      co_await _fetchAndOpen(page.changes, page.setAside);
      // Has to come before the changes are moved into the result, which leaves the page's own
      // empty.
      if (onPage) onPage(page.changes);
      result.last = page.last;
      result.changes.insert(result.changes.end(), std::make_move_iterator(page.changes.begin()),
                            std::make_move_iterator(page.changes.end()));
      result.setAside.insert(result.setAside.end(), std::make_move_iterator(page.setAside.begin()),
                             std::make_move_iterator(page.setAside.end()));
      if (onReceived) onReceived(static_cast<std::int64_t>(received));
    } catch (...) {
      // Kept for later, since the pending request must be awaited first and that is not possible
      // inside a handler.
      failed = std::current_exception();
    }
    if (failed) {
      // The request under way ends before this client goes.
      if (next) {
        // A second failure is swallowed on purpose: the caller gets the one that stopped the pull.
        try {
          co_await *next;
        } catch (const std::exception&) {
        }
      }
      std::rethrow_exception(failed);
    }
    if (!more) break;
    since = page.last;
    // A failure of the request sent ahead surfaces only here, after the page before it was fully
    // handled.
    answer = co_await *next;
  }
  co_return result;
}

QCoro::Task<std::vector<SyncChange>> SyncApi::finalizeRaw(
    std::string device, Json doc, std::optional<std::string> idempotencyKey) {
  Json body = Json::object();
  body["device"] = device;
  body["doc"] = std::move(doc);
  if (idempotencyKey) body["idempotencyKey"] = *idempotencyKey;
  Json answer = co_await _send("POST", "/api/v1/finalize", std::move(body));
  co_return readChanges(answer);
}

// The content of the answer is not used; a refusal still arrives as an exception.
QCoro::Task<void> SyncApi::reportNumbers(std::string device, Json documents, bool done) {
  Json body = Json::object();
  body["device"] = std::move(device);
  if (knownLog) body["logId"] = *knownLog;
  body["documents"] = std::move(documents);
  body["done"] = done;
  co_await _send("POST", "/api/v1/numbers", std::move(body), 60);
}

QCoro::Task<std::vector<SyncChange>> SyncApi::cancelRaw(std::string device, std::string id,
                                                        std::optional<Json> storno,
                                                        std::optional<std::string> idempotencyKey) {
  Json body = Json::object();
  body["device"] = device;
  body["id"] = id;
  // cancel() below passes no `storno`, and the field is then missing from the body.
  if (storno) body["storno"] = std::move(*storno);
  if (idempotencyKey) body["idempotencyKey"] = *idempotencyKey;
  Json answer = co_await _send("POST", "/api/v1/cancel", std::move(body));
  co_return readChanges(answer);
}

// Compares wording: the texts must match the messages exactly, capitals included, and a changed
// message would no longer be recognised. They may stand anywhere in `reason`, so a record's key in
// front does no harm.
bool damagedOnTheWay(std::string_view reason) {
  // The server's words for parts that do not add up to what the device named.
  for (std::string_view damage :
       {"Die Teile ergeben keinen Datensatz: Teil ", "die Teile sind größer als angegeben",
        "die Teile sind kleiner als angegeben", "die Prüfsumme stimmt nicht",
        "der Teil ist kein UTF-8-Text", "der Teil ist leer oder größer als der Datensatz",
        "die Teile des Datensatzes fehlen auf dem Server",
        // No part of a device's is larger: it grew on the way.
        "Teil zu groß (höchstens"})
    if (reason.find(damage) != std::string_view::npos) return true;
  return false;
}

// Built from the document's id alone, so a repeated request for the same document bears the same
// key. The prefixes keep finalising and cancelling apart.
std::string finalizeKey(const std::string& docId) { return "finalize/" + docId; }
std::string cancelKey(const std::string& docId) { return "cancel/" + docId; }

// Sends the document as it is. The settings have no use here and exist for overrides that prepare
// the document on the device.
QCoro::Task<std::vector<SyncChange>> SyncApi::finalize(std::string device, SalesDoc doc,
                                                       CompanySettings) {
  std::string key = finalizeKey(doc.id);
  co_return co_await finalizeRaw(std::move(device), doc.toJson(), std::move(key));
}

QCoro::Task<std::vector<SyncChange>> SyncApi::cancel(std::string device, std::string id,
                                                     CompanySettings, SalesDoc) {
  std::string key = cancelKey(id);
  co_return co_await cancelRaw(std::move(device), std::move(id), std::nullopt, std::move(key));
}

// ---- Server addresses ----

namespace {

constexpr const char* kHttpsOnly = "Adresse muss mit https:// beginnen.";

// Four decimal numbers of 0 to 255 separated by ".".
std::optional<std::array<int, 4>> ipv4(std::string_view host) {
  std::array<int, 4> parts{};
  std::size_t i = 0;
  for (int n = 0; n < 4; ++n) {
    if (n > 0) {
      if (i >= host.size() || host[i] != '.') return std::nullopt;
      ++i;
    }
    std::size_t start = i;
    int value = 0;
    // Takes three digits at most. In "1921.0.0.1" the loop stops after 192, and the next round
    // finds "1" where a dot must be, so the host counts as a name and not as an address.
    while (i < host.size() && host[i] >= '0' && host[i] <= '9' && i - start < 3)
      value = value * 10 + (host[i++] - '0');
    if (i == start || value > 255) return std::nullopt;
    parts[static_cast<std::size_t>(n)] = value;
  }
  // Rejects anything after the fourth number, such as "10.0.0.1.example".
  if (i != host.size()) return std::nullopt;
  return parts;
}

bool privateIpv4(const std::array<int, 4>& a) {
  return a[0] == 10 || a[0] == 127 || (a[0] == 172 && a[1] >= 16 && a[1] <= 31) ||
         (a[0] == 192 && a[1] == 168) || (a[0] == 169 && a[1] == 254) ||
         (a[0] == 100 && a[1] >= 64 && a[1] <= 127);
}

// Loopback, link-local (fe80::/10) and unique local (fc00::/7) only; the
// host is the literal as the address parser normalised it.
bool privateIpv6(std::string_view host) {
  // Cuts off a zone, as in "fe80::1%eth0"; without "%" the whole text remains.
  host = host.substr(0, host.find('%'));
  if (host == "::1") return true;
  // Past "::1", an address that begins with a colon has no first group to judge and is refused.
  if (host.starts_with(":")) return false;
  std::size_t end = host.find(':');
  std::string_view first = host.substr(0, end);
  if (first.empty() || first.size() > 4) return false;
  unsigned value = 0;
  for (char c : first) {
    // Only lower-case digits count, which suits the caller: it lower-cases the host first. 16
    // marks a character that is no hex digit.
    unsigned d = c >= '0' && c <= '9'   ? unsigned(c - '0')
                 : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                                        : 16;
    if (d == 16) return false;
    value = value * 16 + d;
  }
  // The masks keep the leading 10 and 7 bits. 0xfebf gives 0xfe80 and passes, 0xfec0 does not;
  // 0xfd12 gives 0xfc00 and passes.
  return (value & 0xffc0) == 0xfe80 || (value & 0xfe00) == 0xfc00;
}

}  // namespace

// Gives none for an acceptable address, otherwise the message to show. With https any host will
// do; plain http is accepted only for hosts that look local by address or name. Nothing is looked
// up, so the decision rests on the text alone.
std::optional<std::string> syncUrlProblem(std::string_view text) {
  const QString trimmed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QUrl url(trimmed.trimmed(), QUrl::StrictMode);
  const std::string scheme = url.scheme().toLower().toStdString();
  const std::string host = url.host().toLower().toStdString();
  if (!url.isValid() || host.empty()) return kHttpsOnly;
  if (scheme == "https") return std::nullopt;
  if (scheme != "http") return kHttpsOnly;
  bool own = false;
  // QUrl gives the host without port and brackets, so a colon can only come from an IPv6 address.
  if (host.find(':') != std::string::npos) {
    own = privateIpv6(host);
  } else if (auto v4 = ipv4(host)) {
    own = privateIpv4(*v4);
  } else {
    // A name without a dot, like "nas", counts as local, and so does one with a listed ending,
    // like "nas.lan"; "nas.example" does not.
    own = host == "localhost" || host.find('.') == std::string::npos;
    for (const char* suffix : {".local", ".lan", ".home.arpa", ".internal", ".localhost"})
      own = own || host.ends_with(suffix);
  }
  if (own) return std::nullopt;
  return "Unverschlüsselte Verbindung (http://) ist nur im eigenen Netz erlaubt. Bitte eine "
         "https-Adresse verwenden.";
}

}  // namespace korvane

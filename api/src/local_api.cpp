/*
 * Ties the local HTTP server to the store: starts and stops it according to the user's
 * preferences, publishes its address and token in a private info file, and turns requests into
 * route calls and replies. A request passes the admission check, then path and body parsing, then
 * the route table; failures on the way become JSON error answers in one place. The server calls in
 * on the application thread, so the store, the route table and the server pointer are used there
 * without locks. The table is built once and then only read, which lets a waiting request keep a
 * pointer to its route.
 */
#include "api/src/local_api.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <fstream>
#include <system_error>

#include "core/src/base/base64.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "data/src/db_location.h"
#include "data/src/error_log.h"
#include "data/src/store.h"
#include "mervask/src/api/exception.h"

namespace korvane::api {

namespace fs = std::filesystem;

namespace {

// Same size as the default body limit in HttpLimits, which apply leaves in force. The server thus
// refuses a larger body while reading; the check in prepare covers requests that did not come
// through a socket. Change both together.
constexpr std::uint64_t kBodyLimit = 64ull * 1024 * 1024;
constexpr const char* kBrowserRefused =
    "Zugriff nur für Programme auf diesem Rechner, nicht aus dem Browser.";

constexpr const char* kInternalError =
    "Interner Fehler der Schnittstelle; Einzelheiten stehen im Fehlerprotokoll (fehler.log).";

// The content type stays at HttpResponse's default, which is JSON in UTF-8.
HttpResponse jsonResponse(int status, const Json& value) {
  return HttpResponse{.status = status, .body = _jsonText(value)};
}
HttpResponse errorResponse(int status, const std::string& text) {
  return jsonResponse(status, Json{{"fehler", text}});
}

// Written beside the target and renamed over it, so a reader never sees half
// a file, and readable by this user only: it holds the token.
void writePrivateFile(const fs::path& path, const std::string& bytes) {
  // The folder's mode is set only when it is created here; one that already exists keeps its
  // permissions.
  const fs::path folder = path.parent_path();
  if (!fs::exists(folder)) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  }
  // In the same folder on purpose: a rename replaces the target in one step only within a single
  // file system.
  const fs::path temp = path.string() + ".neu";
  // The mode given to open counts only for a newly created file and is narrowed by the umask. The
  // fchmod after it also covers a leftover temporary file with wider permissions, before any byte
  // of the token is written.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), temp.string());
  ::fchmod(fd, 0600);
  std::size_t done = 0;
  // write may take fewer bytes than offered: if it takes 100 of 250, the next round starts at
  // offset 100 with 150 left.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // Saved first, since close and remove may overwrite errno before the exception is built.
      const int err = errno;
      ::close(fd);
      fs::remove(temp);
      throw std::system_error(err, std::generic_category(), temp.string());
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  fs::rename(temp, path);
}

}  // namespace

// The server throws with the raw system number; comparing with std::errc maps it to the portable
// condition, so no errno values are needed here.
std::string _portProblem(int port, const std::error_code& error) {
  const std::string head = "Port " + std::to_string(port) + " nicht verfügbar: ";
  if (error == std::errc::address_in_use)
    return head +
           "Ein anderes Programm (oder ein zweites Korvane) belegt ihn schon. Bitte einen "
           "anderen Port wählen.";
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    return head +
           "Das System erlaubt diesem Programm den Port nicht. Bitte einen Port ab 1024 "
           "wählen.";
  if (error == std::errc::address_not_available)
    return head + "Die Adresse 127.0.0.1 ist auf diesem Rechner nicht eingerichtet.";
  // The system's words only beside ours: they are English.
  return head + "Das System meldet Fehler " + std::to_string(error.value()) + " (" +
         error.message() + ").";
}

// A content type set by the route means finished bytes (a file, say), sent unchanged, and
// reply.value is ignored. An empty one means reply.value is written as JSON. The route's headers
// go out either way.
HttpResponse _send(const ApiReply& reply) {
  if (!reply.contentType.empty())
    return HttpResponse{.status = reply.status,
                        .contentType = reply.contentType,
                        .body = reply.bytes,
                        .headers = reply.headers};
  HttpResponse r = jsonResponse(reply.status, reply.value);
  r.headers = reply.headers;
  return r;
}

LocalApi::LocalApi(Store& store, std::optional<fs::path> infoDir)
    : store_(store), infoDir_(std::move(infoDir)) {}

// The application's end (a quit, SIGTERM, SIGINT) closes the server but
// leaves the info file: it stays until the next apply replaces it. Only
// switching the API off (stop) deletes it.
LocalApi::~LocalApi() { server_.reset(); }  // before the context it serves on

// The port really bound, which differs from the setting when that is 0; none while no server runs.
std::optional<int> LocalApi::port() const {
  if (!server_) return std::nullopt;
  return server_->port();
}

// 24 random bytes become 32 base64 characters, since 24 divides by 3 and needs no padding. '+' and
// '/' are swapped for '-' and '_', so the token also fits into URLs. Throws instead of falling
// back to weaker randomness.
std::string LocalApi::newToken() {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1)
    throw StateError("Der Zufallsgenerator des Systems ist nicht verfügbar.");
  std::string text = base64Encode(bytes, sizeof bytes);
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  std::erase(text, '=');
  return text;
}

std::optional<std::string> LocalApi::mcpSetup() {
  if (!QCoreApplication::instance()) return std::nullopt;
  return mcpSetup(fs::path(QCoreApplication::applicationFilePath().toStdString()));
}

// None when the bridge program does not lie beside this one; the error code overload makes an
// unreadable path count as missing instead of throwing.
std::optional<std::string> LocalApi::mcpSetup(const fs::path& programFile) {
  const fs::path bridge = programFile.parent_path() / "korvane-mcp";
  std::error_code ec;
  if (!fs::is_regular_file(bridge, ec)) return std::nullopt;
  // Single quotes keep "$", "`" and '"' of the path from the shell.
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the path closes the string, adds an
  // escaped quote and opens it again: /opt/it's becomes '/opt/it'\''s'.
  for (char c : bridge.string()) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += "'";
  return "claude mcp add --scope user korvane -- " + quoted;
}

// A folder given to the constructor wins over the application's data folder. None means there is
// no place for the file; _writeInfo and stop then skip it.
std::optional<fs::path> LocalApi::_infoFile() const {
  if (infoDir_) return *infoDir_ / "api.json";
  try {
    const std::string dir = appDataDir();
    if (dir.empty()) return std::nullopt;
    return fs::path(dir) / "api.json";
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Needs the running server, because only that knows the port when the setting is 0. apply comes
// here even if the port stays, so a new token or a changed finalize permission reaches the file
// too.
void LocalApi::_writeInfo() {
  const auto file = _infoFile();
  if (!file || !server_) return;
  Json info{{"url", "http://127.0.0.1:" + std::to_string(server_->port()) + "/api/v1"},
            {"token", store_.ui.apiToken},
            {"abschliessenErlaubt", store_.ui.apiAllowFinalize}};
  writePrivateFile(*file, info.dump());
}

// Brings the server in line with the preferences; to be called again after they change. A port
// that cannot be bound does not throw but leaves its reason in startError_.
void LocalApi::apply() {
  const UiPrefs& ui = store_.ui;
  if (!ui.apiEnabled) return stop();
  // Before the server starts: with an empty token _admit refuses every request.
  if (store_.ui.apiToken.empty()) {
    store_.ui.apiToken = newToken();
    try {
      store_.saveUi();
    } catch (const std::exception&) {
      // The token serves this run; the settings show it and save it again.
    }
  }
  // Setting 0 accepts whatever port is already bound, so applying again does not move a running
  // server. A new token needs no restart, as _admit reads it from the store for each request.
  const bool samePort = server_ && (ui.apiPort == 0 || ui.apiPort == server_->port());
  if (!samePort) {
    // Also deletes the info file, so if the new port cannot be bound, no file is left that points
    // to a server no longer running.
    stop();
    // Clamped before narrowing: 70000 becomes 65535, where a bare cast would wrap it to 4464.
    const auto wanted = static_cast<std::uint16_t>(std::clamp<std::int64_t>(ui.apiPort, 0, 65535));
    try {
      server_ = std::make_unique<HttpServer>(
          wanted, &context_, [this](const HttpRequest& r) { return _admit(r); },
          [this](HttpRequest r, const HttpServer::Respond& respond) {
            // Answered when done; other requests are served meanwhile.
            [](LocalApi* api, HttpRequest request,
               HttpServer::Respond answer) -> QCoro::Task<void> {
              // The lambda object is gone once the coroutine first suspends, and captures would go
              // with it. Parameters are copied into the coroutine's frame, so api, request and
              // answer come in that way.
              answer(co_await api->_handleAsync(std::move(request)));
            }(this, std::move(r), respond);
          },
          errorResponse(413, "Anfrage zu groß"));
      startError_.reset();
    } catch (const std::system_error& e) {
      startError_ = _portProblem(static_cast<int>(ui.apiPort), e.code());
      return;
    }
  }
  try {
    _writeInfo();
  } catch (const std::exception& e) {
    // The server serves on; the settings show why companions cannot find it.
    startError_ = std::string("Info-Datei nicht geschrieben: ") + e.what();
  }
}

// Removing a file that is not there is no error, so this may be called when nothing runs.
void LocalApi::stop() {
  server_.reset();
  if (const auto file = _infoFile()) {
    std::error_code ec;
    fs::remove(*file, ec);
  }
}

// Runs on the headers alone before the body is read, and again from prepare. The token is checked
// first, so a caller without it gets 401 whatever its Host says.
std::optional<HttpResponse> LocalApi::_admit(const HttpRequest& request) {
  const std::string& token = store_.ui.apiToken;
  const std::string* given = request.header("authorization");
  // An empty token must refuse outright, or a bare "Bearer " would match it.
  if (token.empty() || !_same(given ? *given : std::string(), "Bearer " + token))
    return errorResponse(401, kRefusedToken);
  // A web page may reach 127.0.0.1 too (DNS rebinding, forms): only a Host of
  // this machine and no Origin pass.
  const int port = server_ ? server_->port() : static_cast<int>(store_.ui.apiPort);
  const std::string* host = request.header("host");
  const std::string suffix = ":" + std::to_string(port);
  const bool localHost = host && (*host == "127.0.0.1" + suffix || *host == "localhost" + suffix);
  if (!localHost || request.header("origin")) return errorResponse(403, kBrowserRefused);
  return std::nullopt;
}

namespace {

// The request's failure as the answer the caller gets.
HttpResponse failureResponse(const HttpRequest& request, const std::exception_ptr& error) {
  // Rethrown only to sort it by type. Handlers are tried from top to bottom, so the specific ones
  // must stay above std::exception. Texts meant for the user go into the answer; technical ones go
  // to the log.
  try {
    std::rethrow_exception(error);
  } catch (const JsonSyntaxError& e) {
    ErrorLog::record("Schnittstelle", request.method + " " + request.target + ": " + e.detail());
    return errorResponse(400, e.what());
  } catch (const FormatError& e) {
    // The record readers' decimal error is English and names the text alone.
    const std::string what = e.what();
    constexpr std::string_view kEnglish = " is not a valid format";
    if (!what.ends_with(kEnglish)) return errorResponse(400, what);
    ErrorLog::record("Schnittstelle", request.method + " " + request.target + ": " + what);
    constexpr std::string_view kData = "daten: ";  // a take-over's record
    // "daten: 12,5 is not a valid format" leaves "12,5" as the value and is answered as "daten:
    // „12,5“ ist keine Zahl …". Cutting at 60 keeps a huge input from filling the answer.
    std::string value = what.substr(0, what.size() - kEnglish.size());
    const bool inData = value.starts_with(kData);
    if (inData) value.erase(0, kData.size());
    return errorResponse(400, std::string(inData ? kData : "") + "„" +
                                  lenientUtf8(cutChars(value, 60)) +
                                  "“ ist keine Zahl (erwartet z. B. 1234.56)");
  } catch (const Json::parse_error& e) {
    ErrorLog::record("Schnittstelle", request.method + " " + request.target + ": " + e.what());
    return errorResponse(400, "JSON nicht lesbar");
  } catch (const StateError& e) {
    return errorResponse(409, e.what());
  } catch (const TypeError& e) {
    // A record's reader met a value of the wrong type ("daten" of a take-over).
    return errorResponse(400, e.what());
  } catch (const std::invalid_argument& e) {
    return errorResponse(400, _argumentText(e.what()));
  } catch (const Json::exception& e) {
    ErrorLog::record("Schnittstelle", request.method + " " + request.target + ": " + e.what());
    return errorResponse(400, "Ein Wert der Anfrage hat nicht die erwartete Form.");
  } catch (const mervask::DatabaseException& e) {
    // The user's words in the answer; the file system's, with the path, in the log.
    ErrorLog::record("Schnittstelle", e.message() + (e.detail().empty() ? "" : " – " + e.detail()));
    return errorResponse(500, e.message());
  } catch (const std::exception& e) {
    ErrorLog::record("Schnittstelle", request.method + " " + request.target + ": " + e.what());
    return errorResponse(500, kInternalError);
  } catch (...) {
    ErrorLog::record("Schnittstelle", request.method + " " + request.target + ": unbekannt");
    return errorResponse(500, kInternalError);
  }
}

}  // namespace

// The steps both handlers share. A Prepared has at least the two segments "api" and "v1", which
// find and dispatch rely on when they skip them. May throw on an unreadable body; the callers turn
// that into an answer.
std::variant<LocalApi::Prepared, HttpResponse> LocalApi::prepare(const HttpRequest& request) {
  // Checked again although the server did so: _handle can be called without it, and the token may
  // have changed while the body came in.
  if (auto refusal = _admit(request)) return *refusal;
  Target target = _target(request.target);
  if (target.segments.size() < 2 || target.segments[0] != "api" || target.segments[1] != "v1")
    return errorResponse(404, "Unbekannter Pfad");
  std::optional<Json> body;
  if (request.method == "POST" || request.method == "PUT") {
    // Both sizes count, because a chunked request declares no length.
    if (request.contentLength.value_or(0) > kBodyLimit || request.body.size() > kBodyLimit)
      return errorResponse(413, "Anfrage zu groß");
    body = _parseBody(request.body);
  }
  return Prepared{std::move(target), std::move(body)};
}

// The way without waiting: a route that has only an asynchronous form ends in dispatch's
// StateError and so in a 409.
HttpResponse LocalApi::_handle(const HttpRequest& request) {
  try {
    auto prepared = prepare(request);
    if (auto* done = std::get_if<HttpResponse>(&prepared)) return *done;
    const auto& p = std::get<Prepared>(prepared);
    return _send(dispatch(request.method, p.target, p.body));
  } catch (...) {
    return failureResponse(request, std::current_exception());
  }
}

// Takes the request by value, so that it lives in the coroutine's frame and is still there for the
// error log after a wait.
QCoro::Task<HttpResponse> LocalApi::_handleAsync(HttpRequest request) {
  std::optional<std::pair<const Route*, ApiCall>> found;
  try {
    auto prepared = prepare(request);
    if (auto* done = std::get_if<HttpResponse>(&prepared)) co_return *done;
    auto& p = std::get<Prepared>(prepared);
    found = find(request.method, p.target);
    // dispatch looks the route up again and also words the 404 for an unknown path, so both
    // handlers answer alike.
    if (!found || !found->first->runAsync)
      co_return _send(dispatch(request.method, p.target, p.body));
    // Moved into the call because prepared ends with this block, before the route is awaited.
    found->second.body = std::move(p.body);
  } catch (...) {
    co_return failureResponse(request, std::current_exception());
  }
  std::exception_ptr failure;
  ApiReply reply;
  try {
    // Other requests may run and change the store during this wait. The route pointer stays valid,
    // as it points into the static table.
    reply = co_await found->first->runAsync(*this, std::move(found->second));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) co_return failureResponse(request, failure);
  co_return _send(reply);
}

const std::vector<Route>& LocalApi::routes() {
  static const std::vector<Route> table = [] {
    std::vector<Route> all;
    for (auto part :
         {statusRoutes, contactRoutes, documentRoutes, staffRoutes, backupRoutes, expenseRoutes,
          bankRoutes, evaluationRoutes, bookingRoutes, projectRoutes, accountRoutes, paymentRoutes,
          sheetRoutes, ledgerRoutes, assetRoutes, controllingRoutes}) {
      auto some = part();
      all.insert(all.end(), some.begin(), some.end());
    }
    // find takes the first route that fits, so the number decides between overlapping paths such
    // as "x/{id}" and "x/neu". Equal numbers keep the order of the list above.
    std::stable_sort(all.begin(), all.end(),
                     [](const Route& a, const Route& b) { return a.number < b.number; });
    return all;
  }();
  return table;
}

// Matches method and segment count first, then segment by segment. The target must hold the two
// leading segments, or the iterator arithmetic is undefined.
std::optional<std::pair<const Route*, ApiCall>> LocalApi::find(const std::string& method,
                                                               const Target& target) const {
  const std::vector<std::string> path(target.segments.begin() + 2, target.segments.end());
  for (const Route& route : routes()) {
    if (method != route.method || path.size() != route.path.size()) continue;
    // Fresh for each route, so arguments gathered from one that failed halfway do not leak into
    // the next.
    ApiCall call;
    bool fits = true;
    for (std::size_t i = 0; i < path.size() && fits; ++i) {
      const std::string& part = route.path[i];
      // A placeholder takes any segment, in path order: "a/{k}/b" against a/7/b gives args {"7"}.
      // Other parts must be equal, upper and lower case included.
      if (part.size() > 1 && part.front() == '{')
        call.args.push_back(path[i]);
      else
        fits = part == path[i];
    }
    if (!fits) continue;
    call.query = target.query;
    return std::pair<const Route*, ApiCall>{&route, std::move(call)};
  }
  return std::nullopt;
}

ApiReply LocalApi::dispatch(const std::string& method, const Target& target,
                            const std::optional<Json>& body) {
  if (auto found = find(method, target)) {
    found->second.body = body;
    // A waiting route called without waiting (replayed requests) runs to its end here.
    if (found->first->runAsync)
      throw StateError("Diese Anfrage wird nur über den laufenden Server beantwortet.");
    return found->first->run(*this, found->second);
  }
  const std::vector<std::string> path(target.segments.begin() + 2, target.segments.end());
  std::string joined;
  for (std::size_t i = 0; i < path.size(); ++i) joined += (i ? "/" : "") + path[i];
  return ApiReply::error(404, "Unbekannter Pfad oder Methode: " + method + " /" + joined);
}

// ---- used by the routes ----

SalesDoc* LocalApi::_doc(const std::string& key) const {
  for (SalesDoc& d : store_.docs)
    if (d.id == key || (d.number && *d.number == key)) return &d;
  return nullptr;
}

// Amounts go out as text, so no reader has to round them through a binary fraction. A missing
// number or contact is sent as null; the keys are there regardless.
Json LocalApi::_summary(const SalesDoc& d) const {
  Books& books = store_.books();
  return Json{{"id", d.id},
              {"typ", name(d.type)},
              {"nummer", d.number ? Json(*d.number) : Json(nullptr)},
              {"status", name(d.status)},
              {"abgeschlossen", d.finalizedAt.has_value()},
              {"datum", _ymd(d.date)},
              {"kunde", d.buyerName},
              {"kontakt", d.contactId ? Json(*d.contactId) : Json(nullptr)},
              {"betreff", d.subject},
              {"netto", books.netOf(d).toString()},
              {"brutto", books.grossOf(d).toString()},
              {"offen", books.openOf(d).toString()},
              {"positionen", d.lines.size()}};
}

// Unlike the nulls in _summary, the two account keys are left out when empty.
Json LocalApi::_contact(const ContactRecord& c) const {
  Json j{{"id", c.id},
         {"nummer", c.number},
         {"name", c.name},
         {"ort", c.city},
         {"email", c.email},
         {"leitwegId", c.leitwegId},
         {"rabattProzent", _decJson(c.discountPercent)}};
  if (!c.debtorAccount.empty()) j["debitor"] = c.debtorAccount;
  if (!c.creditorAccount.empty()) j["kreditor"] = c.creditorAccount;
  return j;
}

}  // namespace korvane::api

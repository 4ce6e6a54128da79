#include "core/src/sync/sync.h"

#include <QString>
#include <QUrl>

#include "core/src/base/errors.h"
#include "core/src/base/json_lenient.h"
#include "core/src/base/model.h"
#include "core/src/base/text.h"
#include "core/src/sync/sync_json.h"

namespace korvane {

// ---- Records ----

SyncChange SyncChange::fromJson(const Json& j) {
  SyncChange c;
  c.entity = requireText(j, "entity");
  c.id = requireText(j, "id");
  const Json& data = field(j, "data");
  if (!data.is_null() && !data.is_object()) throw TypeError("Feld \"data\" ist keine Map");
  c.data = data;
  c.seq = readInt(j, "seq");
  c.device = readText(j, "device");
  c.user = readText(j, "user");
  if (auto at = _date(field(j, "at"))) c.at = *at;
  return c;
}

Json SyncChange::toJson() const {
  Json j = Json::object();
  j["seq"] = seq;
  j["entity"] = entity;
  j["id"] = id;
  j["data"] = data;
  j["device"] = device;
  j["user"] = user;
  j["at"] = at.toIso();
  return j;
}

SyncUser SyncUser::fromJson(const Json& j) {
  SyncUser u;
  u.id = requireText(j, "id");
  u.email = readText(j, "email");
  u.name = readText(j, "name");
  u.role = readEnumOr(kRoles, j, "role", Role::taxAdvisor);
  u.active = readBool(j, "active", true);
  u.totp = readBool(j, "totp", false);
  return u;
}

Json SyncUser::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["email"] = email;
  j["name"] = name;
  j["role"] = std::string(korvane::name(role));
  j["active"] = active;
  j["totp"] = totp;
  return j;
}

SyncSession SyncSession::fromJson(const Json& j) {
  SyncSession s;
  s.serverUrl = requireText(j, "serverUrl");
  s.token = readText(j, "token");
  if (auto device = readOptText(j, "deviceId")) s.deviceId = *device;
  const Json& user = requireField(j, "user");
  if (!user.is_object()) throw TypeError("Feld \"user\" ist keine Map");
  s.user = SyncUser::fromJson(user);
  s.lastSeq = readInt(j, "lastSeq");
  s.lastSync = _date(field(j, "lastSync"));
  s.logId = readOptText(j, "logId");
  return s;
}

Json SyncSession::toJson() const {
  Json j = Json::object();
  j["serverUrl"] = serverUrl;
  j["deviceId"] = deviceId;
  j["user"] = user.toJson();
  j["lastSeq"] = lastSeq;
  j["lastSync"] = _iso(lastSync);
  if (logId) j["logId"] = *logId;
  return j;
}

// ---- Answers ----

SyncException unexpectedAnswer(const std::string& what) {
  return SyncException("Unerwartete Antwort des Servers: " + what, 0);
}

namespace {

// A typed reading of an answer; its type errors become the server's fault.
template <class F>
auto readAnswer(F&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const SyncException&) {
    throw;
  } catch (const std::exception& e) {
    throw unexpectedAnswer(e.what());
  }
}

const Json& answerMap(const Json& answer, const char* key) {
  const Json& v = field(answer, key);
  if (v.is_null()) throw unexpectedAnswer("\"" + std::string(key) + "\" fehlt");
  if (!v.is_object()) throw unexpectedAnswer("\"" + std::string(key) + "\" ist kein Objekt");
  return v;
}

std::vector<std::string> answerTexts(const Json& answer, const char* key) {
  return readAnswer([&] { return readTexts(answer, key); });
}

}  // namespace

std::vector<SyncChange> SyncApi::changesOf(const Json& answer) {
  const Json& list = field(answer, "changes");
  std::vector<SyncChange> out;
  if (list.is_null()) return out;
  if (!list.is_array()) throw unexpectedAnswer("\"changes\" ist keine Liste");
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    try {
      out.push_back(SyncChange::fromJson(list[i]));
    } catch (const std::exception& e) {
      throw unexpectedAnswer("Änderung " + std::to_string(i + 1) + ": " + e.what());
    }
  }
  return out;
}

// ---- The client ----

SyncApi::SyncApi(std::string serverUrl, std::optional<std::string> token,
                 std::shared_ptr<HttpExchange> client)
    : serverUrl_(std::move(serverUrl)), token_(std::move(token)), client_(std::move(client)) {
  if (!serverUrl_.empty() && serverUrl_.back() == '/') serverUrl_.pop_back();
  if (!client_) throw ArgumentError("Kein HTTP-Client für den Sync-Server");
}

QCoro::Task<Json> SyncApi::_send(std::string method, std::string path, std::optional<Json> body,
                                 int timeoutSeconds) {
  HttpRequest request;
  request.method = method == "GET" ? "GET" : "POST";
  request.url = serverUrl_ + path;
  request.headers.emplace_back("content-type", "application/json; charset=utf-8");
  if (token_) request.headers.emplace_back("authorization", "Bearer " + *token_);
  if (request.method == "POST") request.body = body ? body->dump() : "{}";
  request.timeout = std::chrono::seconds(timeoutSeconds);

  HttpAnswer answer;
  std::optional<SyncException> failure;
  try {
    answer = co_await client_->send(std::move(request));
  } catch (const HttpTimeout&) {
    failure.emplace(
        "Server nicht erreichbar (keine Antwort nach " + std::to_string(timeoutSeconds) + " s)", 0);
  } catch (const HttpTooLarge&) {
    failure.emplace("Antwort des Servers zu groß", 0);
  } catch (const std::exception& e) {
    failure.emplace("Server nicht erreichbar (" + std::string(e.what()) + ")", 0);
  }
  if (failure) throw *failure;

  const std::string status = std::to_string(answer.status);
  Json map = Json::object();
  if (!trimSpace(answer.body).empty()) {
    auto parsed = parseAnswerJson(answer.body);
    if (!parsed || !parsed->is_object())
      throw SyncException("Server nicht erreichbar (Antwort " + status + " ohne Daten)", 0);
    map = std::move(*parsed);
  }
  const Json& error = field(map, "error");
  const bool hasError = error.is_string();
  if ((answer.status == 502 || answer.status == 503 || answer.status == 504) && !hasError)
    throw SyncException("Server nicht erreichbar (Antwort " + status + ")", 0);
  if (answer.status >= 400)
    throw SyncException(hasError ? error.get<std::string>() : "Fehler " + status, answer.status);
  co_return map;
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
  Json list = Json::array();
  for (const SyncChange& c : changes) list.push_back(c.toJson());
  Json body = Json::object();
  body["device"] = device;
  body["baseSeq"] = baseSeq;
  body["changes"] = std::move(list);
  Json answer = co_await _send("POST", "/api/v1/changes", std::move(body), 300);
  PushResult r;
  r.accepted = readAnswer([&] { return readInt(answer, "accepted"); });
  r.rejected = answerTexts(answer, "rejected");
  r.conflicts = answerTexts(answer, "conflicts");
  co_return r;
}

QCoro::Task<PullResult> SyncApi::pull(std::int64_t since) {
  PullResult result;
  for (;;) {
    Json answer =
        co_await _send("GET", "/api/v1/changes?since=" + std::to_string(since), std::nullopt, 300);
    readAnswer([&] {
      if (auto id = readOptText(answer, "logId")) logId_ = id;
      if (auto r = readOptText(answer, "role")) role_ = r;
    });
    std::vector<SyncChange> page = changesOf(answer);
    const Json& last = field(answer, "last");
    if (last.is_null()) throw unexpectedAnswer("\"last\" fehlt");
    if (!last.is_number_integer()) throw unexpectedAnswer("\"last\" ist keine ganze Zahl");
    result.last = last.get<std::int64_t>();
    const bool more = readAnswer([&] { return readBool(answer, "more"); });
    result.changes.insert(result.changes.end(), std::make_move_iterator(page.begin()),
                          std::make_move_iterator(page.end()));
    // Ends the loop even when a server keeps answering "more" without progress.
    if (!more || result.last <= since) break;
    since = result.last;
  }
  co_return result;
}

QCoro::Task<std::vector<SyncChange>> SyncApi::finalizeRaw(std::string device, Json doc) {
  Json body = Json::object();
  body["device"] = device;
  body["doc"] = std::move(doc);
  Json answer = co_await _send("POST", "/api/v1/finalize", std::move(body));
  co_return changesOf(answer);
}

QCoro::Task<std::vector<SyncChange>> SyncApi::cancelRaw(std::string device, std::string id,
                                                        std::optional<Json> storno) {
  Json body = Json::object();
  body["device"] = device;
  body["id"] = id;
  if (storno) body["storno"] = std::move(*storno);
  Json answer = co_await _send("POST", "/api/v1/cancel", std::move(body));
  co_return changesOf(answer);
}

QCoro::Task<std::vector<SyncChange>> SyncApi::finalize(std::string device, SalesDoc doc,
                                                       CompanySettings) {
  co_return co_await finalizeRaw(std::move(device), doc.toJson());
}

QCoro::Task<std::vector<SyncChange>> SyncApi::cancel(std::string device, std::string id,
                                                     CompanySettings, SalesDoc) {
  co_return co_await cancelRaw(std::move(device), std::move(id), std::nullopt);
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
    while (i < host.size() && host[i] >= '0' && host[i] <= '9' && i - start < 3)
      value = value * 10 + (host[i++] - '0');
    if (i == start || value > 255) return std::nullopt;
    parts[static_cast<std::size_t>(n)] = value;
  }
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
  host = host.substr(0, host.find('%'));
  if (host == "::1") return true;
  if (host.starts_with(":")) return false;
  std::size_t end = host.find(':');
  std::string_view first = host.substr(0, end);
  if (first.empty() || first.size() > 4) return false;
  unsigned value = 0;
  for (char c : first) {
    unsigned d = c >= '0' && c <= '9'   ? unsigned(c - '0')
                 : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                                        : 16;
    if (d == 16) return false;
    value = value * 16 + d;
  }
  return (value & 0xffc0) == 0xfe80 || (value & 0xfe00) == 0xfc00;
}

}  // namespace

std::optional<std::string> syncUrlProblem(std::string_view text) {
  const QString trimmed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QUrl url(trimmed.trimmed(), QUrl::StrictMode);
  const std::string scheme = url.scheme().toLower().toStdString();
  const std::string host = url.host().toLower().toStdString();
  if (!url.isValid() || host.empty()) return kHttpsOnly;
  if (scheme == "https") return std::nullopt;
  if (scheme != "http") return kHttpsOnly;
  bool own = false;
  if (host.find(':') != std::string::npos) {
    own = privateIpv6(host);
  } else if (auto v4 = ipv4(host)) {
    own = privateIpv4(*v4);
  } else {
    own = host == "localhost" || host.find('.') == std::string::npos;
    for (const char* suffix : {".local", ".lan", ".home.arpa", ".internal", ".localhost"})
      own = own || host.ends_with(suffix);
  }
  if (own) return std::nullopt;
  return "Unverschlüsselte Verbindung (http://) ist nur im eigenen Netz erlaubt. Bitte eine "
         "https-Adresse verwenden.";
}

}  // namespace korvane

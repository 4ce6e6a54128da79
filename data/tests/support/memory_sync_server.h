#pragma once

// A sync server in memory, answering the client's endpoints with its own
// JSON: users with roles, one change log with a log id and pages of 50,
// conflicts for records another device changed after the base sequence, and
// refusals of plain records once the log holds the encryption record, and
// of pushes from another log or beyond this one. It
// honours idempotency keys as a real server would: a change or a
// finalisation sent again under the same key is answered as the first time
// and stored once. Hooks break the line, send garbage, begin a new log and
// slow answers down.

#include <QCoro/QCoroTimer>
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ranges>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/src/sync/sync.h"

namespace korvane::testing {

class MemorySyncServer : public HttpExchange {
 public:
  struct User {
    std::string id;
    std::string email;
    std::string password;
    std::string role;
    std::string name{};
    bool active = true;
  };
  struct Garbage {
    int status = 200;
    std::string body;
    std::string request{};  // "METHOD path" prefix it answers; any when empty
    std::optional<std::chrono::seconds> retryAfter{};
  };

  std::vector<User> users;
  std::vector<Json> log;  // every stored change, in order
  std::string logId = "log-1";
  std::vector<std::string> requests;  // "METHOD path"
  std::size_t largestBody = 0;        // of the requests
  // Hooks for the next requests to the given path prefix.
  std::deque<Garbage> garbage;         // answered instead of the real answer
  int dropAfterStoring = 0;            // pushes stored, then the line breaks
  int dropPullRequest = 0;             // the n-th pull request from now never answers
  std::chrono::milliseconds delay{0};  // before every answer
  bool offline = false;                // no request gets through
  // Edits a pull answer before it goes to that user (a server that lies).
  std::function<void(Json& answer, const std::string& email)> editPull;

  MemorySyncServer& addUser(std::string email, std::string role) {
    users.push_back({"u" + std::to_string(users.size() + 1), email, "geheim", std::move(role)});
    return *this;
  }
  void newLog() {
    log.clear();
    writers_.clear();
    outcomes_.clear();
    indexed_ = 0;
    logId = "log-" + std::to_string(++logs_);
  }
  void setRole(const std::string& email, const std::string& role) {
    for (User& u : users)
      if (u.email == email) u.role = role;
  }
  // Everything the server holds, as one text (for "is this text anywhere?").
  std::string dump() const {
    Json all = Json::array();
    for (const Json& c : log) all.push_back(c);
    return all.dump();
  }
  std::int64_t lastSeq() const { return log.empty() ? 0 : log.back()["seq"].get<std::int64_t>(); }
  // Document numbers handed out so far ("S-1", "S-2", …).
  int numbersGiven() const { return numbers_; }

  QCoro::Task<HttpAnswer> send(HttpRequest request) override {
    if (delay.count() > 0) co_await QCoro::sleepFor(delay);
    co_return answer(request);
  }

  // The answer to one request; an exception where the line breaks instead
  // (the TLS server then closes the connection unanswered).
  HttpAnswer answer(const HttpRequest& request) {
    if (offline) throw std::runtime_error("Verbindung abgelehnt");
    std::string path = request.url.substr(request.url.find("/api/v1"));
    requests.push_back(request.method + " " + path);
    largestBody = std::max(largestBody, request.body.size());
    if (!garbage.empty() && (request.method + " " + path).starts_with(garbage.front().request)) {
      Garbage g = garbage.front();
      garbage.pop_front();
      return HttpAnswer{g.status, g.body, g.retryAfter};
    }
    const User* user = byToken(request);
    Json body = request.body.empty() ? Json::object() : Json::parse(request.body);
    if (path == "/api/v1/login") {
      for (const User& u : users)
        if (u.email == body.value("email", "") && u.password == body.value("password", ""))
          return ok(Json{{"token", "tok-" + u.id}, {"user", userJson(u)}});
      return HttpAnswer{401, R"({"error":"Anmeldung fehlgeschlagen"})"};
    }
    if (!user) return HttpAnswer{401, R"({"error":"Nicht angemeldet"})"};
    if (path == "/api/v1/me") return ok(Json{{"user", userJson(*user)}});
    if (path.starts_with("/api/v1/changes?since=")) {
      if (dropPullRequest > 0 && --dropPullRequest == 0)
        throw std::runtime_error("Verbindung unterbrochen");
      Json answer = page(std::stoll(path.substr(path.find('=') + 1)), *user);
      if (editPull) editPull(answer, user->email);
      return ok(answer);
    }
    if (path == "/api/v1/changes" && request.method == "POST") {
      // As korvane-sync: a state of another log or beyond this one is refused.
      if (body.contains("logId") && body["logId"] != logId)
        return HttpAnswer{409, R"({"error":"Der Server hat ein neues Protokoll begonnen."})"};
      if (body.value("baseSeq", std::int64_t{0}) > lastSeq())
        return HttpAnswer{409,
                          R"({"error":"Das Gerät kennt einen neueren Stand als dieser Server."})"};
      Json result = push(body, *user);
      if (dropAfterStoring > 0) {
        --dropAfterStoring;
        throw std::runtime_error("Verbindung unterbrochen");
      }
      return ok(result);
    }
    if (path == "/api/v1/finalize" || path == "/api/v1/cancel") {
      // The same request again gets the first answer: the same number.
      const std::string key = body.value("idempotencyKey", "");
      if (auto it = answers_.find(key); !key.empty() && it != answers_.end()) return ok(it->second);
      Json answer = path == "/api/v1/finalize" ? finalize(body, *user) : cancel(body, *user);
      if (!key.empty()) answers_[key] = answer;
      return ok(answer);
    }
    if (path == "/api/v1/users") return manageUsers(request.method, body, *user);
    return HttpAnswer{404, R"({"error":"Unbekannter Pfad"})"};
  }

 private:
  static HttpAnswer ok(const Json& j) { return {200, j.dump()}; }
  static Json userJson(const User& u) {
    return Json{{"id", u.id},     {"email", u.email},   {"name", u.name.empty() ? u.email : u.name},
                {"role", u.role}, {"active", u.active}, {"totp", false}};
  }
  // The owner's list of users and its editor: an address taken by another
  // user and a new user's short password are refused.
  HttpAnswer manageUsers(const std::string& method, const Json& body, const User& by) {
    if (by.role != "owner") return HttpAnswer{403, R"({"error":"Keine Berechtigung"})"};
    if (method == "GET") {
      Json list = Json::array();
      for (const User& u : users) list.push_back(userJson(u));
      return ok(Json{{"users", list}});
    }
    const std::string id = body.value("id", ""), email = body.value("email", "");
    for (const User& u : users)
      if (u.email == email && u.id != id)
        return HttpAnswer{409, R"({"error":"E-Mail-Adresse bereits vergeben"})"};
    auto it = std::ranges::find(users, id, &User::id);
    if (it == users.end()) {
      if (body.value("password", "").size() < 10)
        return HttpAnswer{400, R"({"error":"Kennwort zu kurz, mindestens 10 Zeichen"})"};
      users.push_back({"u" + std::to_string(users.size() + 1), email, "", ""});
      it = users.end() - 1;
    }
    it->email = email;
    it->name = body.value("name", "");
    it->role = body.value("role", "staff");
    it->active = body.value("active", true);
    if (body.contains("password")) it->password = body["password"].get<std::string>();
    return ok(Json{{"user", userJson(*it)}});
  }
  const User* byToken(const HttpRequest& r) const {
    for (const auto& [name, value] : r.headers)
      if (name == "authorization")
        for (const User& u : users)
          if (value == "Bearer tok-" + u.id) return &u;
    return nullptr;
  }
  bool encrypted() const {
    for (const Json& c : log)
      if (c["entity"] == "settings" && c["id"] == "e2e" && !c["data"].is_null()) return true;
    return false;
  }
  Json page(std::int64_t since, const User& u) const {
    Json changes = Json::array();
    bool more = false;
    std::int64_t last = lastSeq();
    // The log is in order of seq: a whole firm's pull reads it once, not once a page.
    auto from = std::partition_point(log.begin(), log.end(), [since](const Json& c) {
      return c["seq"].get<std::int64_t>() <= since;
    });
    for (const Json& c : std::ranges::subrange(from, log.end())) {
      if (changes.size() == 50) {
        more = true;
        last = changes.back()["seq"].get<std::int64_t>();
        break;
      }
      changes.push_back(c);
    }
    return Json{
        {"logId", logId}, {"role", u.role}, {"changes", changes}, {"last", last}, {"more", more}};
  }
  Json push(const Json& body, const User& u) {
    const std::string device = body.value("device", "");
    const std::int64_t base = body.value("baseSeq", 0);
    const bool e2e = encrypted();
    std::int64_t accepted = 0;
    Json rejected = Json::array();
    Json conflicts = Json::array();
    for (const Json& c : body["changes"]) {
      const std::string entity = c["entity"].get<std::string>();
      const std::string id = c["id"].get<std::string>();
      const std::string key = entity + "/" + id;
      if (u.role == "taxAdvisor") {
        rejected.push_back(key + ": keine Berechtigung");
        continue;
      }
      const std::string once = c.value("idempotencyKey", "");
      if (auto it = outcomes_.find(once); !once.empty() && it != outcomes_.end()) {
        const Json& was = it->second;
        if (was.contains("rejected")) {
          rejected.push_back(was["rejected"]);
          continue;
        }
        if (was.contains("conflict")) conflicts.push_back(was["conflict"]);
        ++accepted;
        continue;
      }
      Json outcome = Json::object();
      const Json& data = c["data"];
      const bool exempt = (entity == "settings" && id == "e2e") || entity == "keyshares";
      const bool envelope = data.is_object() && data.contains("_e2e") &&
                            data["_e2e"].is_number_integer() && data["_e2e"].get<int>() >= 1;
      if (e2e && !exempt && !data.is_null() && !envelope) {
        rejected.push_back(key + ": unverschlüsselt abgelehnt");
        outcome["rejected"] = rejected.back();
        if (!once.empty()) outcomes_[once] = outcome;
        continue;
      }
      for (const auto& [seq, by] : writers(key))
        if (seq > base && by != device) {
          conflicts.push_back(key + ": auch auf einem anderen Gerät geändert");
          outcome["conflict"] = conflicts.back();
          break;
        }
      Json stored = c;
      stored.erase("idempotencyKey");
      stored["seq"] = lastSeq() + 1;
      stored["device"] = device;
      stored["user"] = u.email;
      log.push_back(stored);
      ++accepted;
      if (!once.empty()) outcomes_[once] = outcome;
    }
    return Json{{"accepted", accepted}, {"rejected", rejected}, {"conflicts", conflicts}};
  }

  // Numbers "S-1", "S-2", …; in an envelope only the readable entries change.
  Json finalize(const Json& body, const User& u) {
    Json doc = body["doc"];
    doc["number"] = "S-" + std::to_string(++numbers_);
    doc["finalizedAt"] = "2025-05-10T12:00:00.000";
    doc["status"] = "open";
    Json change = Json::object();
    change["seq"] = lastSeq() + 1;
    change["entity"] = "documents";
    change["id"] = doc["id"];
    change["data"] = doc;
    change["device"] = body.value("device", "");
    change["user"] = u.email;
    change["at"] = "2025-05-10T12:00:00Z";
    log.push_back(change);
    Json answer = Json::object();
    answer["changes"] = Json::array();
    answer["changes"].push_back(change);
    return answer;
  }

  // Takes the prepared cancellation or makes one, numbers it and marks the
  // cancelled document; the cancellation comes first.
  Json cancel(const Json& body, const User& u) {
    const std::string id = body["id"].get<std::string>();
    Json storno = body.contains("storno") ? body["storno"] : Json::object();
    if (!body.contains("storno")) {
      storno["id"] = "storno-" + id;
      storno["type"] = "cancellation";
      storno["cancelsId"] = id;
      storno["sourceDocId"] = id;
      storno["date"] = "2025-05-11T00:00:00.000";
    }
    Json cancelled;
    for (const Json& c : log)
      if (c["entity"] == "documents" && c["id"] == id) cancelled = c["data"];
    Json answer = Json::object();
    answer["changes"] = Json::array();
    storno["number"] = "S-" + std::to_string(++numbers_);
    storno["finalizedAt"] = "2025-05-11T12:00:00.000";
    storno["status"] = "open";
    answer["changes"].push_back(logged(storno["id"].get<std::string>(), storno, body, u));
    cancelled["status"] = "cancelled";
    cancelled["cancelledById"] = storno["id"];
    answer["changes"].push_back(logged(id, cancelled, body, u));
    return answer;
  }
  Json logged(const std::string& id, const Json& data, const Json& body, const User& u) {
    Json change = Json::object();
    change["seq"] = lastSeq() + 1;
    change["entity"] = "documents";
    change["id"] = id;
    change["data"] = data;
    change["device"] = body.value("device", "");
    change["user"] = u.email;
    change["at"] = "2025-05-11T12:00:00Z";
    log.push_back(change);
    return change;
  }

  // Who wrote each record, from the log; tests append to and clear the log
  // themselves, so the index follows it here.
  const std::vector<std::pair<std::int64_t, std::string>>& writers(const std::string& key) {
    if (indexed_ > log.size()) {
      writers_.clear();
      indexed_ = 0;
    }
    for (; indexed_ < log.size(); ++indexed_) {
      const Json& c = log[indexed_];
      writers_[c["entity"].get<std::string>() + "/" + c["id"].get<std::string>()].emplace_back(
          c["seq"].get<std::int64_t>(), c.value("device", ""));
    }
    return writers_[key];
  }

  int logs_ = 1;
  int numbers_ = 0;
  std::map<std::string, Json> outcomes_;  // by a change's idempotency key
  std::map<std::string, Json> answers_;   // by a finalisation's or cancellation's key
  std::map<std::string, std::vector<std::pair<std::int64_t, std::string>>> writers_;
  std::size_t indexed_ = 0;
};

}  // namespace korvane::testing

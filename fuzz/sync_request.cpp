// Whole requests to the sync server, headers and body, as any stranger on the
// internet sends them: the bytes go over the server's own line (plain HTTP on
// the loopback address) to its service on SQLite. Each comes twice: as a
// stranger's, without any Authorization header, and as the owner's, with a
// valid token. A stranger gets nothing but a refusal (or a token for the
// right password); the owner gets an answer a device can act upon. Neither
// ever gets the internal error that means a reader or a route threw what it
// should have refused, and the server serves on. The same bytes come once
// more cut short as a stranger's, on a line left open, which the server
// closes within its short deadline, and once as the owner's in two parts.
// Half of the requests meet a plain server, half a sealed one (the parity of
// their length decides). Whatever a request stored keeps to the server's
// mode (no sealed record on a plain server, no plain one on a sealed), and a
// finalised document stays finalised with its number and, where both
// versions are plain, its content.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "core/src/model/doc_reader.h"
#include "fuzz/fuzz_support.h"
#include "server/src/http_server.h"
#include "server/src/secrets.h"
#include "server/src/service.h"
#include "server/src/sync_store.h"
#include "server/tests/support/raw_line.h"

using namespace korvane;
using namespace korvane::server;
using fuzz::check;
namespace fs = std::filesystem;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// The line's deadline for a stranger's header and body: short, so that a
// request cut short is given up within the run.
constexpr auto kPrompt = std::chrono::milliseconds(100);

// Moves on by a quarter of an hour a request: a throttled address may try
// again at the next one.
std::atomic<std::int64_t> fuzzClock{1'750'000'000};

struct Line {
  std::unique_ptr<Db> db;
  std::unique_ptr<Service> service;
  std::unique_ptr<HttpServer> http;
  std::string token;
  std::string passwordHash;
};

const UserRow kOwner{
    .id = "owner", .email = "chefin@example.de", .name = "Chefin", .role = "owner"};

Line& line() {
  static Line* l = [] {
    const fs::path dir = fuzz::scratchFolder("sync");
    auto* made = new Line;
    made->db = openSqlite((dir / "sync.db").string());
    migrate(*made->db);
    made->passwordHash = hashPassword("geheim");
    ServiceOptions options;
    options.now = [] { return fuzzClock.load(); };
    made->service = std::make_unique<Service>(*made->db, SecretBox{}, options);
    made->http = std::make_unique<HttpServer>(
        *made->service, ListenOptions{.port = 0, .prompt = kPrompt, .threads = 2});
    made->http->start();
    return made;
  }();
  return *l;
}

// The owner as set up, signed in with a token of its own: a request may
// have locked the account, changed its password or ended its sessions.
void signIn(Line& l) {
  if (!l.token.empty() &&
      l.service->admit(Request{"GET", "/api/v1/me", "Bearer " + l.token, "", "127.0.0.1"}).user)
    return;
  static int n = 0;
  l.token = "fuzz-token-" + std::to_string(++n);
  l.db->transaction(true, [&](Tx& tx) {
    UserRow owner = kOwner;
    owner.passwordHash = l.passwordHash;
    saveUser(tx, owner);
    tx.exec("INSERT INTO tokens(hash, user_id, created, expires) VALUES(?, ?, ?, ?)",
            {sha256Hex(l.token), owner.id, fuzzClock.load(), std::int64_t{1} << 60});
  });
}

// The request without its Authorization headers, and with `authorization`
// as its last header where given (where no line after it can continue it).
std::string withAuthorization(std::string_view bytes, const std::string& authorization) {
  const auto headEnd = bytes.find("\r\n\r\n");
  std::string_view head = bytes.substr(0, headEnd);
  const std::string_view rest = headEnd == std::string_view::npos ? "" : bytes.substr(headEnd);
  std::string out;
  for (bool firstLine = true; !head.empty(); firstLine = false) {
    const auto end = head.find('\n');
    const std::string_view text =
        head.substr(0, end == std::string_view::npos ? head.size() : end + 1);
    head.remove_prefix(text.size());
    std::string lower(text.substr(0, 14));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!firstLine && lower.starts_with("authorization")) continue;
    out += text;
  }
  if (!authorization.empty()) {
    // Every line end before it: a line of a lone CR would end the head first.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    out += "\r\nAuthorization: " + authorization;
  }
  out += rest;
  return out;
}

// The server's mode after change `upTo`: its encryption record as the
// latest change of it up to there leaves it.
bool sealedAt(Tx& tx, std::int64_t upTo) {
  auto r = tx.row(
      "SELECT data IS NOT NULL FROM changes WHERE entity = 'settings' AND rid = 'e2e' AND seq <= ? "
      "ORDER BY seq DESC LIMIT 1",
      {upTo});
  return r && asInt((*r)[0]) != 0;
}

// Sets the server's mode as the owner would: the encryption record, or its deletion.
void setMode(Line& l, bool sealed) {
  l.db->transaction(true, [&](Tx& tx) {
    if (sealedAt(tx, lastSeq(tx)) == sealed) return;
    tx.exec(
        "INSERT INTO changes(seq, entity, rid, data, device, usr, at) VALUES "
        "(?, 'settings', 'e2e', ?, 'fuzz', 'chefin@example.de', '2025-06-01T10:00:00Z')",
        {lastSeq(tx) + 1, sealed ? Value(R"({"enabled":true,"keyId":"fuzz"})") : Value(nullptr)});
  });
}

bool envelope(const Json& data) {
  auto mark = data.is_object() ? data.find("_e2e") : data.end();
  return data.is_object() && mark != data.end() && mark->is_number_integer() &&
         mark->get<std::int64_t>() >= 1;
}

std::optional<DocHead> headOf(const Json& doc) {
  try {
    return readDocHead(doc);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// What was stored after `since` keeps to the server's mode and leaves every
// finalised document finalised, with its number and its plain content.
void checkStored(Line& l, std::int64_t since) {
  l.db->transaction(false, [&](Tx& tx) {
    std::vector<Row> rows =
        tx.rows("SELECT seq, entity, rid, data FROM changes WHERE seq > ? ORDER BY seq", {since});
    if (rows.empty()) return;
    bool sealed = sealedAt(tx, since);
    for (const Row& r : rows) {
      const std::string entity = asText(r[1]), id = asText(r[2]);
      const Json data = isNull(r[3]) ? Json() : Json::parse(asText(r[3]));
      if (entity == "settings" && id == "e2e") {
        sealed = !data.is_null();
        continue;
      }
      if (!data.is_null() && entity != "keyshares")
        check(envelope(data) == sealed,
              entity + "/" + id + (sealed ? " unversiegelt" : " versiegelt") + " gespeichert");
      if (entity != "documents") continue;
      auto was = tx.row(
          "SELECT data FROM changes WHERE entity = 'documents' AND rid = ? AND seq < ? ORDER BY "
          "seq DESC LIMIT 1",
          {id, asInt(r[0])});
      if (!was || isNull((*was)[0])) continue;
      const Json before = Json::parse(asText((*was)[0]));
      const std::optional<DocHead> held = headOf(before);
      if (!held || !held->finalised()) continue;
      const std::optional<DocHead> now = headOf(data);
      check(now && now->finalised() && now->number == held->number,
            "documents/" + id + ": abgeschlossener Beleg verändert");
      check(!envelope(before) || envelope(data),
            "documents/" + id + ": versiegelter Beleg unversiegelt ersetzt");
      if (envelope(before) || envelope(data)) continue;
      bool kept = false;
      try {
        kept = SalesDoc::changeAllowed(before, data);
      } catch (const std::exception&) {
      }
      check(kept, "documents/" + id + ": Inhalt eines abgeschlossenen Belegs ersetzt");
    }
  });
}

std::int64_t lastOf(Line& l) {
  std::int64_t last = 0;
  l.db->transaction(false, [&](Tx& tx) { last = lastSeq(tx); });
  return last;
}

// Sends the bytes, says that no more follow, and reads until the server
// closes (or a few seconds passed).
std::string exchange(std::uint16_t port, const std::string& bytes) {
  return korvane::testing::rawExchange(port, bytes, std::chrono::seconds(5), true);
}

// The statuses of the answers in the bytes, each checked to be one with a
// JSON body: an error text where it is a refusal.
std::vector<int> statuses(const std::string& answer) {
  std::vector<int> found;
  std::size_t at = 0;
  while ((at = answer.find("HTTP/1.1 ", at)) != std::string::npos) {
    check(at + 12 <= answer.size(), "Statuszeile abgeschnitten");
    const int status = std::atoi(answer.substr(at + 9, 3).c_str());
    const auto bodyAt = answer.find("\r\n\r\n", at);
    const auto lengthAt = answer.find("Content-Length: ", at);
    check(bodyAt != std::string::npos && lengthAt != std::string::npos && lengthAt < bodyAt,
          "Antwort ohne Länge");
    const auto length = static_cast<std::size_t>(std::atoll(answer.c_str() + lengthAt + 16));
    const std::string body = answer.substr(bodyAt + 4, length);
    const Json parsed = Json::parse(body, nullptr, false);
    check(!parsed.is_discarded(), "Antwort ohne JSON: " + body.substr(0, 200));
    if (status >= 400)
      check(parsed.is_object() && parsed.contains("error") && parsed["error"].is_string(),
            "Ablehnung ohne Text: " + body.substr(0, 200));
    found.push_back(status);
    at = bodyAt + 4 + length;
  }
  return found;
}

// ---- Requests cut short and sent in parts ----

const std::set<int> kStrangerGets{400, 401, 404, 405, 413, 429, 431};
const std::set<int> kOwnerGets{200, 400, 401, 403, 404, 405, 409, 413, 429, 431};

// Whether the bytes hold one whole answer: its header and the body its
// length announces.
bool wholeAnswer(std::string_view answer) {
  const auto bodyAt = answer.find("\r\n\r\n");
  const auto lengthAt = answer.find("Content-Length: ");
  if (bodyAt == std::string_view::npos || lengthAt == std::string_view::npos || lengthAt > bodyAt)
    return false;
  const std::string length(
      answer.substr(lengthAt + 16, answer.find("\r\n", lengthAt) - lengthAt - 16));
  return answer.size() >= bodyAt + 4 + static_cast<std::size_t>(std::atoll(length.c_str()));
}

// Where the bytes are cut: at the share of them that their last byte names.
std::size_t cutOf(std::string_view bytes) {
  return bytes.empty() ? 0 : bytes.size() * static_cast<unsigned char>(bytes.back()) / 256;
}

// A stranger's bytes up to the cut and no more, the line left open (a
// header or a body cut short, a length larger than what came): within the
// line's short deadline the server closes the line, or it has answered a
// whole request before the cut and awaits the next as for any client; what
// it answers is a refusal.
void sendCutShort(std::uint16_t port, std::string_view bytes, bool login) {
  const std::string stranger = withAuthorization(bytes, "");
  korvane::testing::LineConnection line(port, false, std::chrono::seconds(5));
  check(line.open(), "Keine Verbindung zum Server");
  line.send(std::string_view(stranger).substr(0, cutOf(stranger)));
  bool closed = false;
  const std::string answer = line.answer(&closed, wholeAnswer);
  check(closed || wholeAnswer(answer), "Fremder hält die Leitung, ohne Antwort");
  for (int status : statuses(answer))
    check(kStrangerGets.contains(status) || (login && status == 200),
          "Fremder bekommt " + std::to_string(status));
}

// The owner's bytes in two parts with a pause between, then the end of what
// is sent: answered as when they come whole.
void sendInTwo(Line& l, std::string_view bytes) {
  signIn(l);
  const std::string owner = withAuthorization(bytes, "Bearer " + l.token);
  const std::size_t cut = cutOf(owner);
  korvane::testing::LineConnection line(l.http->port(), false, std::chrono::seconds(5));
  check(line.open(), "Keine Verbindung zum Server");
  line.send(std::string_view(owner).substr(0, cut));
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  line.send(std::string_view(owner).substr(cut));
  line.finish();
  for (int status : statuses(line.answer()))
    check(kOwnerGets.contains(status), "Inhaber bekommt " + std::to_string(status));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Line& l = line();
  const std::string_view bytes = fuzz::textOf(data, size);
  fuzzClock += 900;
  setMode(l, size % 2 == 1);
  const std::int64_t before = lastOf(l);

  static const std::set<int> refusals{400, 401, 404, 405, 413, 429, 431};
  const bool login = bytes.find("/api/v1/login") != std::string_view::npos;
  for (int status : statuses(exchange(l.http->port(), withAuthorization(bytes, ""))))
    check(refusals.contains(status) || (login && status == 200),
          "Fremder bekommt " + std::to_string(status));

  signIn(l);
  static const std::set<int> answers{200, 400, 401, 403, 404, 405, 409, 413, 429, 431};
  const std::string owner = withAuthorization(bytes, "Bearer " + l.token);
  // The token goes with the first request; one sent after it on the same
  // connection is a stranger's.
  bool first = true;
  for (int status : statuses(exchange(l.http->port(), owner))) {
    check(answers.contains(status), "Inhaber bekommt " + std::to_string(status));
    // Only for a login, or where the request itself ended the session.
    if (std::exchange(first, false) && status == 401 && !login)
      check(!l.service->admit(Request{"GET", "/api/v1/me", "Bearer " + l.token, "", "127.0.0.1"})
                 .user,
            "Inhaber mit gültigem Token abgewiesen");
  }

  sendCutShort(l.http->port(), bytes, login);
  sendInTwo(l, bytes);
  checkStored(l, before);
  return 0;
}

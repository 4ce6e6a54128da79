/*
 * Sends requests through the fixture's call() and checks status, text and headers of the answers,
 * then starts and stops LocalApi objects to check port, token and info file. Both parts steer the
 * server through store_->ui: a changed token counts from the next request, while port, on/off
 * switch and finalize flag are set first and then taken over by apply(). A failed start does not
 * throw; it shows in running() and startError(). Objects beside the fixture's get folders of their
 * own under dir_, so that their info files do not meet.
 */
#include "api/src/local_api.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "api/tests/api_fixture.h"

namespace korvane::testing {
namespace {

using LocalApiFrame = ApiFixture;

// An answer without the key gives an empty text, so a missing error shows up as a failed
// comparison and not as an exception.
std::string fehler(const api::HttpResponse& r) { return jsonOf(r.body).value("fehler", ""); }

TEST_F(LocalApiFrame, TokensAreComparedExactly) {
  const std::string token = kToken;
  std::string lastChanged = token;
  // The replacement differs from the old character whatever that is: 'l' turns into 'm', anything
  // else into 'l'. The result has the right length and is wrong in its last place alone, which a
  // comparison that stops early would miss.
  lastChanged.back() = lastChanged.back() == 'l' ? 'm' : 'l';
  for (const std::string& given : std::vector<std::string>{
           "bearer " + token, "Bearer  " + token, "Bearer " + lastChanged, "Bearer", token, ""}) {
    auto r = call("GET", "/api/v1/status", "", {{"authorization", given}});
    EXPECT_EQ(r.status, 401) << given;
    EXPECT_EQ(fehler(r), api::kRefusedToken);
  }
  // No header is given here and the answer is 200, so the fixture sends the valid token by itself;
  // the refusals above come from the header that replaces it.
  EXPECT_EQ(call("GET", "/api/v1/status").status, 200);
  // An empty stored token admits nobody, not even an empty header.
  store_->ui.apiToken.clear();
  // "Bearer " plus an empty token is exactly this header, so an equal comparison would let it in.
  // The empty token therefore needs a refusal of its own.
  EXPECT_EQ(call("GET", "/api/v1/status", "", {{"authorization", "Bearer "}}).status, 401);
}

TEST_F(LocalApiFrame, NothingButTheTokenIsReadBeforeIt) {
  // A broken path and body from a stranger get 401, not 400.
  auto r = call("POST", "/api/%zz", "{[", {{"authorization", ""}});
  EXPECT_EQ(r.status, 401);
}

TEST_F(LocalApiFrame, BrowsersAreTurnedAway) {
  const std::string text = "Zugriff nur für Programme auf diesem Rechner, nicht aus dem Browser.";
  for (auto headers : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {{"host", "evil.example:8137"}},
           {{"host", "127.0.0.1:9999"}},
           {{"origin", "http://127.0.0.1:8137"}},
           {{"origin", "null"}}}) {
    auto r = call("GET", "/api/v1/status", "", headers);
    EXPECT_EQ(r.status, 403) << headers[0].second;
    EXPECT_EQ(fehler(r), text);
    // Without these headers a browser keeps the answer from a script of another origin, so even
    // the refusal must not carry one.
    for (const auto& [name, value] : r.headers) EXPECT_FALSE(name.starts_with("Access-Control-"));
  }
  // The token still goes along when a test sets just the host, so the 403s above are owed to host
  // or origin and not to a missing token.
  EXPECT_EQ(call("GET", "/api/v1/status", "", {{"host", "localhost:8137"}}).status, 200);
}

TEST_F(LocalApiFrame, PathsOutsideTheTableAnswer404) {
  struct Case {
    const char* method;
    const char* target;
    const char* text;
  } cases[] = {
      {"GET", "/api/v2/status", "Unbekannter Pfad"},
      {"GET", "/API/v1/status", "Unbekannter Pfad"},
      {"GET", "/api", "Unbekannter Pfad"},
      {"GET", "/", "Unbekannter Pfad"},
      {"GET", "/api/v1/status/", "Unbekannter Pfad oder Methode: GET /status/"},
      {"GET", "/api/v1", "Unbekannter Pfad oder Methode: GET /"},
      {"DELETE", "/api/v1/belege/doc-draft",
       "Unbekannter Pfad oder Methode: DELETE /belege/doc-draft"},
  };
  // Outside /api/v1 the text is bare; inside it names the method and the path that remains after
  // the prefix, so "/api/v1" itself is reported as "/". Matching respects case, and a trailing
  // slash makes another path. A DELETE that has no route gets 404 as well, not 405.
  for (const auto& c : cases) {
    auto r = call(c.method, c.target);
    EXPECT_EQ(r.status, 404) << c.target;
    EXPECT_EQ(fehler(r), c.text) << c.target;
  }
}

// An empty body and an array get the same text, since neither yields an object. The 100000 open
// brackets must be refused for their depth, not as unreadable JSON. In the last body \xc3
// announces a second byte that \x28 cannot be, so it is no UTF-8.
TEST_F(LocalApiFrame, BodiesThatAreNoObjectsAnswer400) {
  EXPECT_FIRM_UNCHANGED(*this, {
    EXPECT_EQ(fehler(call("POST", "/api/v1/kontakte", "")), "JSON-Objekt erwartet");
    EXPECT_EQ(fehler(call("POST", "/api/v1/kontakte", "[1]")), "JSON-Objekt erwartet");
    auto broken = call("POST", "/api/v1/kontakte", "{\"name\": ");
    EXPECT_EQ(broken.status, 400);
    EXPECT_TRUE(fehler(broken).starts_with("JSON nicht lesbar")) << broken.body;
    EXPECT_EQ(fehler(call("POST", "/api/v1/kontakte", std::string(100000, '['))),
              "JSON zu tief verschachtelt");
    EXPECT_EQ(call("POST", "/api/v1/kontakte", "{\"name\": \"\xc3\x28\"}").status, 400);
  });
}

TEST_F(LocalApiFrame, AnswersAreIndentedJson) {
  auto r = call("GET", "/api/v1/status");
  EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
  // Pins the indent of one blank per level and also the order of the first two keys.
  EXPECT_TRUE(r.body.starts_with("{\n \"app\": \"Korvane\",\n \"firma\"")) << r.body;
}

TEST_F(LocalApiFrame, ApplyStartsWritesInfoAndStops) {
  // The emptied token forces apply() to make a new one. Port 0 lets the system pick a free port,
  // so the real number has to be read from port() afterwards.
  store_->ui.apiToken.clear();
  store_->ui.apiEnabled = true;
  store_->ui.apiPort = 0;
  api_->apply();
  ASSERT_TRUE(api_->running());
  const std::string token = store_->ui.apiToken;
  // 32 characters from an alphabet of 64 carry up to 192 bits, and none of them needs escaping in
  // a header or a URL.
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(
      token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  const auto info = *api_->_infoFile();
  struct stat st {};
  ASSERT_EQ(::stat(info.c_str(), &st), 0);
  // st_mode also holds the file type, which the mask removes. The file contains the token in plain
  // text, so neither group nor others may read it, and its folder is closed to them too.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(info.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  Json written = Json::parse(fileBytes(info));
  // Comparing the dumped text covers the whole object: an additional key fails the test just as a
  // wrong value does.
  EXPECT_EQ(written.dump(),
            (Json{{"url", "http://127.0.0.1:" + std::to_string(*api_->port()) + "/api/v1"},
                  {"token", token},
                  {"abschliessenErlaubt", false}})
                .dump());

  // Unchanged settings keep the server; the info file follows the flag.
  const int port = *api_->port();
  // Replaces the stored 0 by the number in use, so that the setting names the port the server
  // already has.
  store_->ui.apiPort = port;
  store_->ui.apiAllowFinalize = true;
  api_->apply();
  EXPECT_EQ(api_->port(), port);
  EXPECT_TRUE(Json::parse(fileBytes(info))["abschliessenErlaubt"].get<bool>());

  store_->ui.apiEnabled = false;
  api_->apply();
  EXPECT_FALSE(api_->running());
  EXPECT_FALSE(std::filesystem::exists(info));
  // The token was saved into the preferences.
  reopen();
  EXPECT_TRUE(store_->ui.apiToken == kToken || store_->ui.apiToken == token);
}

// The program's end (a quit, SIGTERM, SIGINT) closes the server but leaves
// its info file, owner-only as written, until the next apply; only switching
// the API off deletes it.
TEST_F(LocalApiFrame, TheInfoFileOutlivesTheProgram) {
  store_->ui.apiEnabled = true;
  store_->ui.apiPort = 0;
  // Declared outside the block because they are compared after the server object is gone.
  std::filesystem::path info;
  std::string written;
  int port = 0;
  {
    // The end of the block destroys this object without another apply(), which stands for the
    // program's end.
    api::LocalApi running(*store_, dir_ / "ending");
    running.apply();
    ASSERT_TRUE(running.running());
    port = *running.port();
    info = *running._infoFile();
    written = fileBytes(info);
  }
  ASSERT_TRUE(std::filesystem::exists(info));
  EXPECT_EQ(fileBytes(info), written);
  struct stat st {};
  ASSERT_EQ(::stat(info.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  {
    // The connect overload with an error code does not throw, so the refused connection can be
    // checked as a value. The file left behind now names an address where nobody listens.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket s(io);
    boost::beast::error_code ec;
    s.connect({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, ec);
    EXPECT_TRUE(ec) << "the ended program's port still answers";
  }
  // The next run's apply writes its own; switching off deletes it.
  api::LocalApi next(*store_, dir_ / "ending");
  next.apply();
  ASSERT_TRUE(next.running());
  // The same folder gives the same file, but the system may hand out another port; the stale
  // address must be replaced by the new one.
  EXPECT_EQ(Json::parse(fileBytes(info))["url"],
            "http://127.0.0.1:" + std::to_string(*next.port()) + "/api/v1");
  store_->ui.apiEnabled = false;
  next.apply();
  EXPECT_FALSE(std::filesystem::exists(info));
}

TEST_F(LocalApiFrame, APortInUseIsReported) {
  // The fixture's server holds this port while the second one tries to bind it.
  const int taken = serve();
  api::LocalApi second(*store_, dir_ / "second");
  store_->ui.apiPort = taken;
  second.apply();
  EXPECT_FALSE(second.running());
  EXPECT_EQ(second.startError(), "Port " + std::to_string(taken) +
                                     " nicht verfügbar: Ein anderes Programm (oder ein zweites "
                                     "Korvane) belegt ihn schon. Bitte einen anderen Port wählen.");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "second" / "api.json"));
}

// Whatever the system answers, the user reads German; its own words stand
// only beside ours.
TEST(LocalApiStart, PortProblemsAreSaidInGerman) {
  const struct {
    std::errc error;
    std::string text;
  } rows[] = {
      {std::errc::address_in_use,
       "Ein anderes Programm (oder ein zweites Korvane) belegt ihn schon. Bitte einen anderen "
       "Port wählen."},
      {std::errc::permission_denied,
       "Das System erlaubt diesem Programm den Port nicht. Bitte einen Port ab 1024 wählen."},
      {std::errc::address_not_available,
       "Die Adresse 127.0.0.1 ist auf diesem Rechner nicht eingerichtet."},
      {std::errc::too_many_files_open,
       "Das System meldet Fehler " + std::to_string(EMFILE) + " (Too many open files)."},
  };
  // make_error_code puts these values into the generic category, while a socket reports in the
  // system category. _portProblem must recognise the same problem in both, which the call after
  // the loop checks with EACCES. Errors without a sentence of their own fall back to number and
  // system text, as too_many_files_open shows.
  for (const auto& row : rows)
    EXPECT_EQ(api::_portProblem(8137, std::make_error_code(row.error)),
              "Port 8137 nicht verfügbar: " + row.text);
  // The server's own error, as it arrives from the socket.
  EXPECT_EQ(api::_portProblem(80, std::error_code(EACCES, std::system_category())),
            "Port 80 nicht verfügbar: " + rows[1].text);
}

TEST_F(LocalApiFrame, ChangingThePortMovesTheServer) {
  const int first = serve();
  // A port that was free a moment ago.
  int other = 0;
  {
    // The probe takes a free port and gives it back at the end of the block. The fixture's server
    // still holds the first port meanwhile, so the two numbers must differ.
    api::LocalApi probe(*store_, dir_ / "probe");
    store_->ui.apiPort = 0;
    probe.apply();
    other = *probe.port();
  }
  store_->ui.apiPort = other;
  api_->apply();
  ASSERT_TRUE(api_->running()) << api_->startError().value_or("");
  EXPECT_EQ(api_->port(), other);
  EXPECT_NE(first, other);
  whileServing([&] {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket s(io);
    boost::beast::error_code ec;
    s.connect({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(first)}, ec);
    EXPECT_TRUE(ec) << "the old port still answers";
    TestClient client(other);
    EXPECT_EQ(client.send("GET", "/api/v1/status", kToken).result_int(), 200);
  });
}

TEST(LocalApiSetup, McpCommandQuotesThePath) {
  // The folder name holds what a shell would act on: blanks, a command substitution and both kinds
  // of quotes.
  const auto folder = testOutDir("api") / "mcp $(touch x) \"it's\"";
  // A helper left by an earlier run would make the first mcpSetup call below return a command
  // instead of nothing.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  EXPECT_EQ(api::LocalApi::mcpSetup(folder / "korvane"), std::nullopt);
  // mcpSetup is given the path of the program and looks for korvane-mcp beside it; once that file
  // exists there is a command.
  std::ofstream(folder / "korvane-mcp") << "#!/bin/sh\n";
  const auto command = api::LocalApi::mcpSetup(folder / "korvane");
  ASSERT_TRUE(command);
  std::string quoted = (folder / "korvane-mcp").string();
  std::string expected;
  // Nothing can be escaped inside single quotes, so each one closes the text, adds an escaped
  // quote and opens it again: it's becomes it'\''s.
  for (char c : quoted) expected += c == '\'' ? std::string("'\\''") : std::string(1, c);
  EXPECT_EQ(*command, "claude mcp add --scope user korvane -- '" + expected + "'");
  // The shell gives back the path unchanged, whatever it holds.
  const std::string echo = "printf %s " + command->substr(command->find(" -- ") + 4);
  // popen runs the line in a real shell, and printf %s adds no line break, so the output can be
  // compared byte for byte.
  FILE* shell = ::popen(echo.c_str(), "r");
  ASSERT_TRUE(shell);
  std::string out;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, shell)) out.append(buf, n);
  ::pclose(shell);
  EXPECT_EQ(out, quoted);
  // If the shell had run the substitution in the folder name, touch would have left this file in
  // the working directory.
  EXPECT_FALSE(std::filesystem::exists("x"));
}

}  // namespace
}  // namespace korvane::testing

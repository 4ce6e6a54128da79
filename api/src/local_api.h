#pragma once

// The local HTTP API: its settings in the device preferences, start and
// stop of the loopback server, the info file "api.json" for companion
// programs, and the request frame (token, path, body, route table, errors).
// One object exists for the life of the application; it runs on the
// application thread.

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "api/src/http_server.h"
#include "api/src/local_api_values.h"
#include "core/src/base/json.h"

namespace korvane {
class BankPrompts;
class Store;
struct SalesDoc;
struct ContactRecord;
struct Project;
struct MeasurementSheet;
}  // namespace korvane

namespace korvane::api {

// What a route gets: the brace segments in order, the query and the body.
struct ApiCall {
  std::vector<std::string> args{};
  Query query{};
  std::optional<Json> body{};
};

// A JSON answer, or a file when `contentType` is set.
struct ApiReply {
  int status = 200;
  Json value{};
  std::string contentType{};
  std::string bytes{};
  std::vector<std::pair<std::string, std::string>> headers{};

  static ApiReply error(int status, const std::string& text) {
    return {.status = status, .value = Json{{"fehler", text}}};
  }
};

class LocalApi;
using RouteFn = ApiReply (*)(LocalApi&, const ApiCall&);
// A route whose answer waits (a bank fetch with its PIN and TAN dialogs).
using AsyncRouteFn = QCoro::Task<ApiReply> (*)(LocalApi&, ApiCall);

struct Route {
  int number = 0;  // the table's order
  const char* method = "GET";
  std::vector<std::string> path{};  // "{...}" matches any one segment
  RouteFn run = nullptr;
  AsyncRouteFn runAsync = nullptr;
  // The query parameters the route reads, as docs/schnittstelle.md lists them;
  // any other is ignored.
  std::vector<std::string> query{};
};

inline constexpr const char* kRefusedToken =
    "Schlüssel fehlt oder ist falsch (Authorization: Bearer …).";
inline constexpr const char* kNoFinanceRight = "Keine Berechtigung für Finanzen.";
inline constexpr const char* kNoPersonnelRight = "Keine Berechtigung für Personaldaten.";
inline constexpr const char* kNoSettingsRight = "Keine Berechtigung für Einstellungen.";

class LocalApi {
 public:
  // `infoDir` is where "api.json" goes; by default the application's data
  // folder.
  explicit LocalApi(Store& store, std::optional<std::filesystem::path> infoDir = std::nullopt);
  ~LocalApi();
  LocalApi(const LocalApi&) = delete;
  LocalApi& operator=(const LocalApi&) = delete;

  // Brings the server in line with the settings; never throws (a port that
  // cannot be bound goes to startError).
  void apply();
  // Stops the server and deletes the info file.
  void stop();
  static std::string newToken();
  // The command that registers the companion bridge program, or none when
  // it is not installed beside the program.
  static std::optional<std::string> mcpSetup();
  static std::optional<std::string> mcpSetup(const std::filesystem::path& programFile);

  bool running() const { return server_ != nullptr; }
  // The port the server listens on (the bound one when apiPort is 0).
  std::optional<int> port() const;
  const std::optional<std::string>& startError() const { return startError_; }
  Store& store() const { return store_; }

  // The request frame on a whole request, without the socket: what the
  // server hands over, and what the tests replay.
  HttpResponse _handle(const HttpRequest& request);
  // The same for every route, waiting for the asynchronous ones.
  QCoro::Task<HttpResponse> _handleAsync(HttpRequest request);

  // How the bank routes ask for PIN and TAN; set by the start-up (dialogs
  // over the main window). Without it every prompt is refused.
  using PromptsFactory = std::function<std::unique_ptr<BankPrompts>()>;
  void setPromptsFactory(PromptsFactory factory) { promptsFactory_ = std::move(factory); }
  std::unique_ptr<BankPrompts> _prompts() const;
  // The header alone: the token and the origin; none admits the request.
  std::optional<HttpResponse> _admit(const HttpRequest& request);

  std::optional<std::filesystem::path> _infoFile() const;
  void _writeInfo();

  // ---- used by the routes ----
  SalesDoc* _doc(const std::string& key) const;
  Json _summary(const SalesDoc& doc) const;
  Json _contact(const ContactRecord& contact) const;

  static const std::vector<Route>& routes();

 private:
  ApiReply dispatch(const std::string& method, const Target& target,
                    const std::optional<Json>& body);
  // The route and its call, or none.
  std::optional<std::pair<const Route*, ApiCall>> find(const std::string& method,
                                                       const Target& target) const;
  // Admission, address and body of a request; a response when it ends there.
  struct Prepared {
    Target target;
    std::optional<Json> body;
  };
  std::variant<Prepared, HttpResponse> prepare(const HttpRequest& request);
  PromptsFactory promptsFactory_;

  Store& store_;
  std::optional<std::filesystem::path> infoDir_;
  std::unique_ptr<HttpServer> server_;
  std::optional<std::string> startError_;
  // Where the server's hand-overs run: the application thread.
  QObject context_;
};

// The project by identifier or number, and one of its sheets by identifier
// or number (none when either is missing).
Project* _proj(Store& store, const std::string& key);
std::pair<Project*, MeasurementSheet*> _sheetOf(Store& store, const std::string& project,
                                                const std::string& sheet);

// The sheet detail of the project and sheet views, which the editing routes answer too.
Json _sheetDetail(Store& store, const Project& project, const MeasurementSheet& sheet);

// Why the server could not listen on the port, in German: "Port 8137 nicht
// verfügbar: " and the reason the user can act on.
std::string _portProblem(int port, const std::error_code& error);

// Turns a reply into the response the server writes.
HttpResponse _send(const ApiReply& reply);

// The route tables of the areas, in the order of their numbers.
std::vector<Route> statusRoutes();
std::vector<Route> contactRoutes();
std::vector<Route> documentRoutes();
std::vector<Route> staffRoutes();
std::vector<Route> backupRoutes();
std::vector<Route> expenseRoutes();
std::vector<Route> bankRoutes();
std::vector<Route> evaluationRoutes();
std::vector<Route> bookingRoutes();
std::vector<Route> projectRoutes();
std::vector<Route> accountRoutes();
std::vector<Route> paymentRoutes();
std::vector<Route> sheetRoutes();
std::vector<Route> ledgerRoutes();
std::vector<Route> assetRoutes();
std::vector<Route> controllingRoutes();

}  // namespace korvane::api

#pragma once

// A whole FinTS bank for the dialog tests, on the loopback HTTPS server:
// it answers each message by what it is (anonymous or signed login,
// synchronisation, TAN media, SEPA accounts, MT940 or camt.052 pages it
// generates, TAN submissions and app approval status requests, dialog
// end), demands TANs where the script says so, and lets the script replace
// any answer (codes such as 9340, 3040, 3072, 9391, 9800; a dropped
// connection; no answer). It counts what it receives.

#include <QNetworkAccessManager>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fints/tests/support/fints_bank.h"

namespace korvane::fints::testing {

inline const std::string kScenarioPin = "Kv8mQ3zT";
inline const std::string kScenarioTan = "48291573";
// The worked example of the HHD 1.4 rules.
inline const std::string kScenarioFlicker = "0248A0120452019980812345678";

// One received message as the scenario sees it.
struct ScenarioRequest {
  const Received& received;
  // The business segment types, in order (HKIDN, HKVVB, HKTAN, HKKAZ, …).
  std::vector<std::string> orders{};
  bool anonymous = false;
  std::optional<std::string> pin{};
  std::optional<std::string> tan{};
  // HKTAN's process ("4", "2", "S") where the message holds one.
  std::optional<std::string> tanProcess{};
  // The continuation point of the business order, if any.
  std::optional<std::string> continuation{};
  // The signature's security function (the TAN method) and HKTAN's
  // medium name, where the message holds them.
  std::optional<std::string> securityFunction{};
  std::optional<std::string> tanMedium{};

  bool has(const std::string& type) const;
  // The first business order that is not HKTAN, or "" for HKTAN alone.
  std::string order() const;
};

// An answer that replaces the scenario's own.
struct ScenarioRule {
  std::string name;
  std::function<bool(const ScenarioRequest&)> when;
  std::function<HttpAnswer(const ScenarioRequest&)> answer;
  int times = 1;  // how often it applies; below 1 always
  int used = 0;
};

// How a TAN demand's challenge looks.
enum class ChallengeKind { text, flicker, image, combinedText, decoupled };

class ScenarioBank {
 public:
  // Over HTTPS on the loopback interface, or handed the requests in
  // process (for benchmarks: set the transport's client to `network()`).
  enum class Transport { loopbackHttps, inProcess };
  explicit ScenarioBank(Transport transport = Transport::loopbackHttps);
  ~ScenarioBank();

  // What the bank offers and knows.
  std::string pin = kScenarioPin;
  std::string tan = kScenarioTan;
  std::string systemId = "SYS1";
  std::vector<std::string> allowedMethods{"942", "946"};  // sent as 3920 at a login
  bool camt = false;                                      // offers HKCAZ (camt.052) besides HKKAZ
  int bookings = 0;  // generated statement entries of an account query
  int pages = 1;     // split over this many pages (continuation points "P2", …)
  std::vector<std::string> media{"Handy"};
  // The MT940 of every account statement query instead of the generated pages.
  std::optional<std::string> statement{};
  // SMS-TAN (944) needs a medium named, of up to 2 active ones. Where set, a
  // login for it without a medium name is refused for the empty medium (9955).
  bool emptyMediumRejected = false;

  // Orders that want a TAN: with HKTAN the bank demands one (0030, 3955
  // decoupled), without it refuses the order for want of a TAN (9075).
  // "HKIDN" for the login.
  std::set<std::string> tanFor;
  // What the parameter data say needs a TAN; `tanFor` where none.
  std::optional<std::set<std::string>> declaredTan{};
  ChallengeKind challenge = ChallengeKind::text;
  std::string challengeText = "Bitte TAN eingeben";
  // Status requests answered with 3956 before the approval is given.
  int pendingPolls = 0;
  std::optional<std::string> newInstruction{};  // in the pending status answers
  // Demands on answers to a TAN (for "another approval in answer").
  bool demandAgainAfterTan = false;
  // The first so many anonymous answers carry a global 9050 beside the parameters.
  int anonymousErrors = 0;

  std::vector<ScenarioRule> rules;
  // Applied to every answer's FinTS bytes before it goes out (mutations).
  std::function<void(const ScenarioRequest&, HttpAnswer&)> tamper{};
  void rule(std::string name, std::function<bool(const ScenarioRequest&)> when,
            std::function<HttpAnswer(const ScenarioRequest&)> answer, int times = 1);

  std::string url() const;
  QSslConfiguration clientTls() const;
  // The in-process network, or null over loopback HTTPS.
  QNetworkAccessManager* network() const { return network_.get(); }
  const std::vector<Received>& received() const { return bank_ ? bank_->received() : inProcess_; }
  void writeWire(const std::string& name) const;
  // Answers one request body as the server would (in-process transport).
  std::string serve(const std::string& body, int& status);
  // Received messages holding that segment type.
  int count(const std::string& type) const;
  int logins() const { return logins_; }
  // The sum of the generated bookings' amounts, in cents.
  long long bookedCents() const;

  // Pieces for rules.
  std::string answerBody(const ScenarioRequest& r, const std::string& body) const;
  HttpAnswer reply(const ScenarioRequest& r, const std::string& body) const;
  static std::string feedback(const std::string& global, const std::string& onOrder = "",
                              int orderSegment = 3);
  std::string dialogIdFor(const ScenarioRequest& r) const;
  std::string mt940Page(int page) const;
  std::string camtPage(int page) const;

  // Common rules.
  static std::function<bool(const ScenarioRequest&)> at(const std::string& order);
  static HttpAnswer dropped() { return {.closeWithoutAnswer = true}; }
  static HttpAnswer noAnswer() { return {.hang = true}; }

 private:
  HttpAnswer answer(const Received& received);
  HttpAnswer own(const ScenarioRequest& r);
  std::string loginBody(const ScenarioRequest& r);
  std::string orderBody(const std::string& order,
                        const std::optional<std::string>& continuation) const;
  std::string parameters() const;
  std::string tanDemand(const std::string& reference) const;
  std::pair<int, int> pageRange(int page) const;

  int logins_ = 0;
  int dialogs_ = 0;
  int nextTask_ = 1;
  // What a task reference approves: the order and its continuation point.
  struct Task {
    std::string order;
    std::optional<std::string> continuation;
  };
  std::map<std::string, Task> tasks_;
  std::map<std::string, int> polls_;
  std::unique_ptr<FinTsBank> bank_;
  std::vector<Received> inProcess_;
  std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace korvane::fints::testing

/*
 * Takes the place of the network for code that talks HTTP: a test queues steps beforehand, the
 * code under test sends, and the test then reads back what was sent. Steps are used up in order.
 */
#pragma once

// An HTTP exchange that answers from a script and keeps every request.

#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

#include "core/src/sync/sync.h"

namespace korvane::testing {

class ScriptedExchange : public HttpExchange {
 public:
  struct Step {
    HttpAnswer answer{};
    std::function<void()> fail{};  // throws instead of answering
  };
  std::deque<Step> script;
  std::vector<HttpRequest> requests;

  void answer(int status, std::string body) { script.push_back({{status, std::move(body)}, {}}); }
  void answer(const Json& body) { answer(200, body.dump()); }
  void failWith(std::function<void()> f) { script.push_back({{}, std::move(f)}); }

  QCoro::Task<HttpAnswer> send(HttpRequest request) override {
    // Recorded before the script is consulted, so a request that ends in an exception is kept too.
    requests.push_back(request);
    if (script.empty()) throw std::runtime_error("kein Skript");
    Step step = script.front();
    script.pop_front();
    if (step.fail) step.fail();
    co_return step.answer;
  }
  Json body(std::size_t i) const { return Json::parse(requests.at(i).body); }
};

}  // namespace korvane::testing

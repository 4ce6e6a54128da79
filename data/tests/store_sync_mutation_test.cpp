// The server's answers to one device's runs, recorded, then replayed with
// one answer mutated (fixed seed), plain and sealed. Every mutant ends with
// a German syncError or none, loses nothing the device held, and, sealed,
// leaves every record as it was or as a device of the firm wrote it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "core/tests/support/draft_invoice.h"
#include "core/tests/support/mutation.h"
#include "core/tests/support/run_task.h"
#include "data/tests/support/sync_device.h"

namespace korvane {
namespace {

using testing::Device;
using testing::MemorySyncServer;
using testing::runTask;

std::string lineOf(const HttpRequest& r) {
  return r.method + " " + r.url.substr(r.url.find("/api/v1"));
}

// Sends where it is pointed: through to the server while recording, to the
// replay afterwards.
struct Switch : HttpExchange {
  std::shared_ptr<HttpExchange> to;
  QCoro::Task<HttpAnswer> send(HttpRequest request) override {
    co_return co_await to->send(std::move(request));
  }
};

struct Recording : HttpExchange {
  std::shared_ptr<HttpExchange> server;
  std::vector<std::pair<std::string, HttpAnswer>> answers;
  QCoro::Task<HttpAnswer> send(HttpRequest request) override {
    const std::string line = lineOf(request);
    HttpAnswer a = co_await server->send(std::move(request));
    answers.emplace_back(line, a);
    co_return a;
  }
};

// The recorded answers in their order, answer `mutated` replaced; a request
// the recording has no answer for finds the server unavailable.
struct Replay : HttpExchange {
  std::vector<std::pair<std::string, HttpAnswer>> answers;
  std::size_t mutated = 0;
  std::string mutant;
  std::size_t next = 0;
  QCoro::Task<HttpAnswer> send(HttpRequest request) override {
    const std::string line = lineOf(request);
    for (std::size_t i = next; i < answers.size(); ++i)
      if (answers[i].first == line) {
        next = i + 1;
        HttpAnswer a = answers[i].second;
        if (i == mutated) a.body = mutant;
        co_return a;
      }
    co_return HttpAnswer{503, ""};
  }
};

// What the device holds, by store and id.
std::map<std::string, Json> held(Device& d) {
  std::map<std::string, Json> out;
  Json all = Json::parse(d.store->exportAll());
  out["company"] = all["company"];
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (!it->is_array() || it.key() == "audit") continue;
    for (const Json& r : *it) {
      const Json& id = r.is_object() && r.contains("id") ? r["id"] : r;
      out[it.key() + "/" + (id.is_string() ? id.get<std::string>() : id.dump())] = r;
    }
  }
  return out;
}

// Every value of the JSON text, depth first.
void eachValue(Json& j, std::vector<Json*>& out) {
  out.push_back(&j);
  if (j.is_structured())
    for (auto& v : j) eachValue(v, out);
}

// A mutant that stays JSON: one value of another type or size, a key gone,
// or a map or list in another order.
std::string reshaped(const std::string& body, std::mt19937& rng) {
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded()) return body;
  std::vector<Json*> values;
  eachValue(j, values);
  Json& v = *values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng)];
  const Json others[] = {nullptr,
                         0,
                         -1,
                         4611686018427387904,
                         1.5,
                         "",
                         "x",
                         std::string(70000, 'y'),
                         Json::array(),
                         Json::object(),
                         true,
                         Json{{"_e2e", 2}}};
  switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
    case 0:
      v = others[std::uniform_int_distribution<std::size_t>(0, std::size(others) - 1)(rng)];
      break;
    case 1:
      if (v.is_object() && !v.empty()) v.erase(v.begin());
      break;
    default:
      if (v.is_structured()) {
        Json turned = v.is_object() ? Json::object() : Json::array();
        for (auto it = v.rbegin(); it != v.rend(); ++it)
          if (v.is_object())
            turned[it.key()] = it.value();
          else
            turned.push_back(*it);
        v = std::move(turned);
      }
  }
  return j.dump();
}

// A message of ours, not the text of a library's exception.
bool german(const std::string& text) {
  for (const char* foreign :
       {"[json.exception", "basic_string", "std::", "out_of_range", "stoll", "type must be",
        "cannot use", "vector", "bad_alloc", "invalid_argument"})
    if (text.find(foreign) != std::string::npos) return false;
  return !text.empty();
}

// What is wrong with the device after a mutant's run; empty when nothing.
std::string problemsOf(Device& b, const std::map<std::string, Json>& before,
                       const std::map<std::string, Json>& after, const std::set<std::string>& named,
                       bool sealed) {
  if (b.store->syncError && !german(*b.store->syncError))
    return "not German: " + *b.store->syncError;
  const std::map<std::string, Json> now = held(b);
  for (const auto& [key, was] : before) {
    auto it = now.find(key);
    auto genuine = after.find(key);
    const bool untouched = !named.contains(key) && genuine != after.end() && genuine->second == was;
    if (untouched && (it == now.end() || it->second != was)) return "lost or changed: " + key;
  }
  if (!sealed) return "";
  for (const auto& [key, value] : now) {
    auto was = before.find(key);
    auto genuine = after.find(key);
    if ((was == before.end() || was->second != value) &&
        (genuine == after.end() || genuine->second != value))
      return "taken from the server, not from the firm: " + key;
  }
  return "";
}

void mutateAnswers(bool sealed) {
  SCOPED_TRACE(sealed ? "sealed" : "plain");
  auto server = std::make_shared<MemorySyncServer>();
  server->addUser("chefin@example.de", "owner").addUser("buch@example.de", "accounting");
  auto line = std::make_shared<Switch>();
  line->to = server;
  const std::string tag = sealed ? "sealed" : "plain";
  Device a("a-" + tag, server), b("b-" + tag, line);
  a.connect("chefin@example.de", sealed ? SyncMode::endToEnd : SyncMode::plain);
  a.store->company() = testing::readyFirm();
  a.store->saveCompany();
  std::vector<std::string> ids;
  for (const char* name : {"Kunde 1", "Kunde 2", "Kunde 3"}) ids.push_back(a.addContact(name).id);
  SalesDoc draft = testing::draftInvoice("Geheimbau GmbH");
  a.store->saveDoc(draft);
  a.sync();
  b.connect("buch@example.de");
  if (sealed) b.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
  b.sync();
  ASSERT_FALSE(b.store->syncError) << *b.store->syncError;

  // The office changes, adds and deletes; the laptop has a change of its own.
  ContactRecord first = *a.store->contact(ids[0]);
  first.city = "Bonn";
  a.store->saveContact(first);
  a.store->deleteContact(*a.store->contact(ids[1]));
  a.addContact("Kunde 4");
  a.sync();
  b.addContact("Lokal B");
  b.close();
  const auto snapshot = b.path.string() + ".vorher";
  std::filesystem::copy_file(b.path, snapshot, std::filesystem::copy_options::overwrite_existing);
  b.open();
  const std::map<std::string, Json> before = held(b);

  auto recording = std::make_shared<Recording>();
  recording->server = server;
  line->to = recording;
  auto runs = [&] {
    b.sync();
    SalesDoc work = *b.store->doc(draft.id);
    try {
      runTask(b.store->finalizeDocAsync(work));
    } catch (const StateError&) {
    }
  };
  runs();
  ASSERT_FALSE(b.store->syncError) << *b.store->syncError;
  ASSERT_EQ(b.store->doc(draft.id)->number, "S-1");
  const std::map<std::string, Json> after = held(b);
  const auto answers = recording->answers;
  // A plain server may rewrite what it names; the records it leaves out stay.
  std::set<std::string> named;
  for (const auto& [request, answer] : answers) {
    Json body = Json::parse(answer.body, nullptr, false);
    if (body.is_object() && body.contains("changes"))
      for (const Json& c : body["changes"])
        named.insert(c["entity"].get<std::string>() + "/" + c["id"].get<std::string>());
  }

  testing::Mutator mutate({"null", "\"data\":null,", "\"_e2e\":1,", "\"deleted\":true,",
                           "\"number\":\"S-9\",", "[", "{}", "\"last\":0,", "\"more\":true,", "-1",
                           "1e999", "\"\\ud800\""});
  const std::size_t n = testing::mutantCount("KORVANE_FUZZ_MUTANTS", 25);
  std::mt19937 shape(20250102);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    for (std::size_t k = 0; k < n; ++k) {
      // Half of them stay JSON and change a field instead.
      const std::string& body = answers[i].second.body;
      const std::string mutant = k % 2 ? reshaped(body, shape) : mutate(body);
      std::string failure;
      try {
        b.close();
        std::filesystem::copy_file(snapshot, b.path,
                                   std::filesystem::copy_options::overwrite_existing);
        auto replay = std::make_shared<Replay>();
        replay->answers = answers;
        replay->mutated = i;
        replay->mutant = mutant;
        line->to = replay;
        b.open();
        runs();
        failure = problemsOf(b, before, after, named, sealed);
      } catch (const std::exception& e) {
        failure = std::string("exception: ") + e.what();
      }
      if (!failure.empty()) {
        const auto kept = testing::testOutDir("sync") / (tag + "-answer-" + std::to_string(i) +
                                                         "-" + std::to_string(k) + ".json");
        testing::writeOut(kept, mutant);
        ADD_FAILURE() << "answer " << i << " (" << answers[i].first << "), mutant " << k << ": "
                      << failure << " (kept as " << kept << ")";
        return;
      }
    }
  }
  line->to = server;
}

TEST(SyncAnswerMutants, PlainAndSealedAnswersLoseNothing) {
  mutateAnswers(false);
  mutateAnswers(true);
}

}  // namespace
}  // namespace korvane

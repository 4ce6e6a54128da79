// One keystroke in a mail recipient field over the suggestions of 5,000
// contacts with three persons each (20,000 addresses); the goal is < 5 ms.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/src/model/contact_record.h"
#include "ui/documents/mail_recipients.h"

namespace {

std::vector<korvane::ContactRecord> manyContacts() {
  std::vector<korvane::ContactRecord> out;
  for (int i = 0; i < 5000; ++i) {
    korvane::ContactRecord c;
    c.name = fmt::format("Müller & Söhne Bau {} GmbH", i);
    c.email = fmt::format("info{}@mueller-bau.de", i);
    for (int p = 0; p < 3; ++p)
      c.persons.push_back({.firstName = fmt::format("Anna{}", p),
                           .lastName = fmt::format("Schmidt{}", i),
                           .email = fmt::format("a{}.schmidt{}@mueller-bau.de", p, i)});
    out.push_back(std::move(c));
  }
  return out;
}

void BM_MailSuggestionKeystroke(benchmark::State& state) {
  // Lowered once per dialog, as the dialog does.
  korvane::ui::MailSuggestionIndex index(korvane::ui::mailSuggestions(manyContacts()));
  const std::vector<std::string> typed = {"a",        "an",  "sch",
                                          "schmidt4", "xyz", "info@mueller-bau.de, sö"};
  std::size_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(index.match(typed[n++ % typed.size()]));
}

}  // namespace

BENCHMARK(BM_MailSuggestionKeystroke)->Unit(benchmark::kMillisecond);

// The value readers of the local API on any request: the first line is the
// request target (path segments and query, with the limit, the period, a
// year and the search words read from it), the rest a JSON value read as a
// number, a date, Base64 and text. They fail only with a FormatError, the
// query readers never.

#include "api/src/local_api_values.h"
#include "core/src/base/errors.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

namespace {

template <class Read>
void orFormatError(Read&& read) {
  try {
    read();
  } catch (const FormatError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::textOf(data, size);
  const std::size_t nl = text.find('\n');
  const std::string_view target = text.substr(0, nl);
  api::Target t;
  try {
    t = api::_target(target);
  } catch (const FormatError&) {
    return 0;
  }
  // What the query readers cannot read gives their default: they never fail.
  const int limit = api::_limit(t.query, 50);
  check(limit >= 0 && limit <= 100000, "limit " + std::to_string(limit));
  const auto [from, to] = api::_period(t.query, Date{2026, 3, 5});
  check(Date::isValid(from.year, from.month, from.day) && Date::isValid(to.year, to.month, to.day),
        "Zeitraum " + from.toIso() + " bis " + to.toIso());
  if (const auto year = api::_yearParam(t.query, "jahr"))
    check(*year >= 1 && *year <= 9999, "Jahr " + std::to_string(*year));
  const std::vector<std::string> words = api::_words(api::_param(t.query, "q"));
  for (const std::string& w : words) check(!w.empty(), "leeres Suchwort");
  for (const std::string& s : t.segments) (void)api::safeFileName(s);
  (void)api::_type(t.segments.empty() ? "" : t.segments.back());
  if (nl == std::string_view::npos) return 0;
  const Json value = Json::parse(text.substr(nl + 1), nullptr, false);
  if (value.is_discarded()) return 0;
  orFormatError([&] {
    if (const std::optional<Decimal> d = api::_dec(value)) fuzz::checkRoundTrip(*d);
  });
  orFormatError([&] { (void)api::_date(value); });
  orFormatError([&] { (void)api::_base64(value); });
  (void)api::_text(value);
  (void)api::_jsonText(value);
  return 0;
}

#include <algorithm>
#include <array>

#include "core/src/text.h"
#include "data/src/store.h"

namespace korvane {

namespace {

std::string diffValue(const Json* v) {
  if (!v || v->is_null()) return "–";
  std::string text = v->is_string() ? v->get<std::string>() : v->dump();
  if (codePointCount(text) > 60) text = cutChars(text, 57) + "…";
  return text;
}

// The changed settings as "key: old → new"; bulky values only as "key geändert".
std::string settingsChanges(const Json& before, const Json& after) {
  static constexpr std::array<std::string_view, 3> kBulky{"logoBase64", "layout", "textTemplates"};
  std::vector<std::string> parts;
  auto describe = [&](const std::string& key, const Json* a, const Json* b) {
    if (a && b && *a == *b) return;
    if ((!a || a->is_null()) && (!b || b->is_null())) return;
    if (std::find(kBulky.begin(), kBulky.end(), key) != kBulky.end())
      parts.push_back(key + " geändert");
    else
      parts.push_back(key + ": " + diffValue(a) + " → " + diffValue(b));
  };
  for (auto it = after.begin(); it != after.end(); ++it) {
    auto old = before.find(it.key());
    describe(it.key(), old == before.end() ? nullptr : &*old, &it.value());
  }
  for (auto it = before.begin(); it != before.end(); ++it)
    if (!after.contains(it.key())) describe(it.key(), &it.value(), nullptr);
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

}  // namespace

void Store::saveCompany() {
  try {
    _require(Permission::settingsWrite);
    if (companyUnreadable_)
      throw StateError(
          "Die gespeicherten Firmeneinstellungen sind nicht lesbar und werden nicht "
          "überschrieben.");
  } catch (...) {
    restoreCompany();
    throw;
  }
  CompanySettings next = company();
  auto stored = _read("settings", "company");
  if (stored) {
    // Saving never moves the period lock back.
    auto storedLock = CompanySettings::fromJson(*stored).lockedUntil;
    if (storedLock &&
        (!next.lockedUntil || LocalDateTime::compare(*next.lockedUntil, *storedLock) < 0))
      next.lockedUntil = storedLock;
  }
  Json map = next.toJson();
  std::string detail = stored ? settingsChanges(*stored, map) : std::string();
  try {
    _write([&](Client t) {
      _put("settings", "company", map, t);
      _log("company", "company", "geändert", detail, t);
    });
  } catch (...) {
    restoreCompany();
    throw;
  }
  company_ = std::move(next);
  if (books_) books_->company = CompanySettings(*company_);
  _notify();
}

}  // namespace korvane

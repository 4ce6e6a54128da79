#include "mervask/src/api/finder.h"

namespace korvane::mervask {

struct Filter::Impl {
  enum class Kind { equals, and_, custom } kind;
  std::string field;
  std::vector<std::string> parts;
  Json value;
  std::vector<Filter> filters;
  Predicate predicate;
};

namespace {

bool numbersEqual(const Json& a, const Json& b) {
  if (a.is_number_integer() && b.is_number_integer())
    return a.get<std::int64_t>() == b.get<std::int64_t>();
  return a.get<long double>() == b.get<long double>();
}

bool valuesAreEquals(const Json& found, const Json& wanted) {
  if (found.is_null() || found.is_array() || found.is_object()) return false;
  if (found.is_number()) return wanted.is_number() && numbersEqual(found, wanted);
  return found == wanted;
}

bool smartMatch(const Json& cur, const std::vector<std::string>& parts, std::size_t i,
                const Json& wanted) {
  const std::string& part = parts[i];
  const bool last = i + 1 == parts.size();
  if (cur.is_array()) {
    if (part == "@") {
      for (const auto& e : cur) {
        if (last ? valuesAreEquals(e, wanted) : smartMatch(e, parts, i + 1, wanted)) return true;
      }
      return false;
    }
    const std::int64_t idx = parseListIndex(part);
    if (idx < 0 || static_cast<std::size_t>(idx) >= cur.size()) return false;
    const Json& e = cur[static_cast<std::size_t>(idx)];
    return last ? valuesAreEquals(e, wanted) : smartMatch(e, parts, i + 1, wanted);
  }
  if (cur.is_object()) {
    auto it = cur.find(part);
    if (it == cur.end()) return false;
    return last ? valuesAreEquals(*it, wanted) : smartMatch(*it, parts, i + 1, wanted);
  }
  return false;
}

}  // namespace

Filter Filter::equals(std::string field, Json value) {
  auto impl = std::make_shared<Impl>();
  impl->kind = Impl::Kind::equals;
  impl->parts = getFieldParts(field);
  impl->field = std::move(field);
  impl->value = std::move(value);
  return Filter(std::move(impl));
}

Filter Filter::and_(std::vector<Filter> filters) {
  auto impl = std::make_shared<Impl>();
  impl->kind = Impl::Kind::and_;
  impl->filters = std::move(filters);
  return Filter(std::move(impl));
}

Filter Filter::custom(Predicate predicate) {
  auto impl = std::make_shared<Impl>();
  impl->kind = Impl::Kind::custom;
  impl->predicate = std::move(predicate);
  return Filter(std::move(impl));
}

bool Filter::matchesRecord(const MervaskRecordRawSnapshot& r) const {
  switch (impl_->kind) {
    case Impl::Kind::equals: {
      if (impl_->value.is_null()) return false;
      if (impl_->field == "_key") return valuesAreEquals(r.key().toJson(), impl_->value);
      if (impl_->field == "_value") return valuesAreEquals(r.value(), impl_->value);
      if (!r.value().is_object() || impl_->parts.empty()) return false;
      return smartMatch(r.value(), impl_->parts, 0, impl_->value);
    }
    case Impl::Kind::and_:
      for (const auto& f : impl_->filters) {
        if (!f.matchesRecord(r)) return false;
      }
      return true;
    case Impl::Kind::custom:
      try {
        return impl_->predicate(r);
      } catch (...) {
        return false;
      }
  }
  return false;
}

std::string Filter::debugText() const {
  switch (impl_->kind) {
    case Impl::Kind::equals:
      return impl_->field +
             " == " + impl_->value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Impl::Kind::and_: {
      std::string s;
      for (const auto& f : impl_->filters) s += (s.empty() ? "" : " AND ") + f.debugText();
      return s;
    }
    case Impl::Kind::custom:
      return "MervaskCustomFilter()";
  }
  return "";
}

std::string Finder::debugText() const {
  std::string s;
  if (filter) s += "filter: " + filter->debugText();
  if (!sortOrders.empty()) {
    s += std::string(s.empty() ? "" : ", ") + "sort: [";
    for (std::size_t i = 0; i < sortOrders.size(); ++i)
      s += (i ? ", " : "") + sortOrders[i].debugText();
    s += "]";
  }
  return "Finder({" + s + "})";
}

bool finderMatchesFilterAndBoundaries(const Finder* finder, const ImmutableMervaskRecord& record) {
  if (!finder || !finder->filter) return true;
  return finder->filter->matchesRecord(MervaskRecordRawSnapshot(record));
}

}  // namespace korvane::mervask

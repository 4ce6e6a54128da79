/*
 * Decides which records belong to a search result and renders filters and finders as text. A
 * Filter is a handle to a shared, constant Impl, so its copies share one condition. matchesRecord
 * tests the record itself, while matchesAt first tries a column already read for the field and
 * falls back to matchesRecord. Both routes must give the same answer, so columnEquals has to
 * follow any change made to valuesAreEquals or smartMatch.
 */
#include "mervask/src/api/finder.h"

#include <algorithm>

namespace korvane::mervask {

struct Filter::Impl {
  enum class Kind { equals, and_, custom } kind;
  std::string field;
  std::vector<std::string> parts;
  Json value;
  SortField wanted;  // the value as a column field, for equals on a column
  bool usesColumn = false;
  bool anyItem = false;  // a part is "@"
  std::vector<Filter> filters;
  Predicate predicate;
};

namespace {

// Exact for every integer and double: long double holds 64 bits of mantissa.
bool numbersEqual(const Json& a, const Json& b) {
  // The library's is_number_integer is also true for unsigned values, so the unsigned pair is
  // tested first and excluded below. A mixed pair, such as signed 5 and unsigned 5, is compared as
  // long double.
  if (a.is_number_unsigned() && b.is_number_unsigned())
    return a.get<std::uint64_t>() == b.get<std::uint64_t>();
  if (a.is_number_integer() && b.is_number_integer() && !a.is_number_unsigned() &&
      !b.is_number_unsigned())
    return a.get<std::int64_t>() == b.get<std::int64_t>();
  return a.get<long double>() == b.get<long double>();
}

// A null, list or map that is found never matches, even against an identical wanted value. Numbers
// match only numbers and other kinds need the same kind, so 1 equals 1.0 but not "1" or true.
bool valuesAreEquals(const Json& found, const Json& wanted) {
  if (found.is_null() || found.is_array() || found.is_object()) return false;
  if (found.is_number()) return wanted.is_number() && numbersEqual(found, wanted);
  return found == wanted;
}

// Walks from part i downwards and needs i < parts.size(), so callers rule out an empty path. With
// parts {"tags", "@"} and wanted "b", {"tags": ["a", "b"]} steps into the list, rejects "a" and
// matches "b".
bool smartMatch(const Json& cur, const std::vector<std::string>& parts, std::size_t i,
                const Json& wanted) {
  const std::string& part = parts[i];
  const bool last = i + 1 == parts.size();
  if (cur.is_array()) {
    // "@" means any element only when the current value is a list; in a map it is looked up as an
    // ordinary key.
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

// valuesAreEquals of a column field against the filter's value.
bool columnEquals(const SortField& f, const Filter::Impl& impl) {
  using K = SortField::Kind;
  switch (f.kind) {
    case K::absent:
      return false;
    // Cheapest tests first: the lengths, then the stored prefix word by word. The full text is
    // read only when it is longer than the prefix, since equal lengths and prefixes already settle
    // shorter ones.
    case K::text: {
      const SortField& w = impl.wanted;
      if (w.kind != K::text || w.length != f.length) return false;
      for (std::size_t i = 0; i < SortField::prefixSize / 8; ++i) {
        if (w.words[i] != f.words[i]) return false;
      }
      return f.length <= SortField::prefixSize ||
             f.text() == impl.value.get_ref<const std::string&>();
    }
    case K::integer:
      return impl.value.is_number() && numbersEqual(Json(f.i), impl.value);
    case K::floating:
      return impl.value.is_number() && numbersEqual(Json(f.d), impl.value);
    default:
      return valuesAreEquals(*static_cast<const Json*>(f.ref), impl.value);
  }
}

}  // namespace

Filter Filter::equals(std::string field, Json value) {
  auto impl = std::make_shared<Impl>();
  impl->kind = Impl::Kind::equals;
  // The path is split before field is moved from, and the lines below read impl->value because
  // value has been moved from by then.
  impl->parts = getFieldParts(field);
  impl->anyItem = std::find(impl->parts.begin(), impl->parts.end(), "@") != impl->parts.end();
  impl->field = std::move(field);
  impl->value = std::move(value);
  // A key, a whole value or a null wanted value is left to matchesRecord, which handles those
  // cases itself.
  impl->usesColumn = impl->field != "_key" && impl->field != "_value" && !impl->value.is_null();
  if (impl->value.is_string()) impl->wanted.setText(impl->value.get_ref<const std::string&>());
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

// A null wanted value matches nothing, not even a field that holds null.
bool Filter::matchesRecord(const MervaskRecordRawSnapshot& r) const {
  switch (impl_->kind) {
    case Impl::Kind::equals: {
      if (impl_->value.is_null()) return false;
      if (impl_->field == "_key") return valuesAreEquals(r.key().toJson(), impl_->value);
      if (impl_->field == "_value") return valuesAreEquals(r.value(), impl_->value);
      if (impl_->parts.empty()) return false;
      // Without "@" the path leads to one value, unpacked alone.
      if (!impl_->anyItem) {
        const auto found = r.record().listedField(impl_->parts);
        return found && valuesAreEquals(*found, impl_->value);
      }
      if (!r.value().is_object()) return false;
      return smartMatch(r.value(), impl_->parts, 0, impl_->value);
    }
    case Impl::Kind::and_:
      for (const auto& f : impl_->filters) {
        if (!f.matchesRecord(r)) return false;
      }
      return true;
    // An empty std::function also throws when called, so it counts as no match too.
    case Impl::Kind::custom:
      try {
        return impl_->predicate(r);
      } catch (...) {
        return false;
      }
  }
  return false;
}

// index must be the record's position in the list the columns were read from, otherwise another
// record's field decides.
bool Filter::matchesAt(const MervaskRecordRawSnapshot& r, const FieldColumns& columns,
                       std::size_t index) const {
  switch (impl_->kind) {
    case Impl::Kind::equals:
      if (impl_->usesColumn) {
        const FieldColumn* c = columns.column(impl_->field);
        // A path that passed through a list has no usable column entry, so the record is read
        // instead.
        if (c && !c->walkedList[index]) return columnEquals(c->fields[index], *impl_);
      }
      return matchesRecord(r);
    case Impl::Kind::and_:
      // Goes through matchesAt again so that each part can use its own column.
      for (const auto& f : impl_->filters) {
        if (!f.matchesAt(r, columns, index)) return false;
      }
      return true;
    default:
      return matchesRecord(r);
  }
}

std::string Filter::debugText() const {
  switch (impl_->kind) {
    case Impl::Kind::equals:
      // Dumped with replacement so that a string with invalid UTF-8 cannot make the debug text
      // throw.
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

// Sort orders play no part here: without a finder or a filter, the record matches.
bool finderMatchesFilterAndBoundaries(const Finder* finder, const ImmutableMervaskRecord& record) {
  if (!finder || !finder->filter) return true;
  return finder->filter->matchesRecord(MervaskRecordRawSnapshot(record));
}

}  // namespace korvane::mervask

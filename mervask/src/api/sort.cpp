/*
 * Defines the total order of stored values and sorts record lists by it. compareValue works on
 * whole Json values, while sortFieldOf and keyFieldOf turn a field or key of a record into a
 * compact SortField that compareSortFields can mostly compare without Json. sortRecords joins
 * them: it reads the fields, compares them order by order and settles ties by the record key. Both
 * comparisons must give the same order, so a change to ranks or number rules in one has to be
 * matched in the other.
 */
#include "mervask/src/api/sort.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "mervask/src/api/cooperator.h"

namespace korvane::mervask {

namespace {

// Numbers in all three storage forms share rank 2, so 1 and 1.0 are compared by size and not by
// type. Timestamp and Blob are both binary values, yet land on either side of texts: 3 and 5
// around 4.
int rank(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return 0;
    case Json::value_t::boolean:
      return 1;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return 2;
    case Json::value_t::string:
      return 4;
    case Json::value_t::array:
      return 6;
    case Json::value_t::object:
      return 7;
    case Json::value_t::binary:
      if (Timestamp::isValue(v)) return 3;
      if (Blob::isValue(v)) return 5;
      return 8;
    default:
      return 8;
  }
}

template <class T>
int sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Exact for every integer and double: long double holds 64 bits of mantissa.
int compareNumbers(const Json& a, const Json& b) {
  if (a.is_number_unsigned() && b.is_number_unsigned())
    return sign(a.get<std::uint64_t>(), b.get<std::uint64_t>());
  // is_number_integer also holds for unsigned values, hence the extra tests: an unsigned 2^63 read
  // as int64 would turn negative. A signed and an unsigned value meet in the last line instead.
  if (a.is_number_integer() && b.is_number_integer() && !a.is_number_unsigned() &&
      !b.is_number_unsigned())
    return sign(a.get<std::int64_t>(), b.get<std::int64_t>());
  return sign(a.get<long double>(), b.get<long double>());
}

}  // namespace

int compareValueType(const Json& a, const Json& b) {
  const int ra = rank(a);
  const int rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  // Below rank 8 an equal rank counts as equal whatever the content; kinds without an order of
  // their own are told apart by their dumped text.
  if (ra < 8) return 0;
  return compareUtf16(a.dump(), b.dump());
}

// Equal ranks go through the switch. Nulls and maps have no case there and come out as 0 from
// compareValueType, which also settles unequal ranks.
int compareValue(const Json& a, const Json& b) {
  const int ra = rank(a);
  const int rb = rank(b);
  if (ra == rb) {
    switch (ra) {
      case 1:
        return sign(a.get<bool>(), b.get<bool>());
      case 2:
        return compareNumbers(a, b);
      case 3:
        return Timestamp::fromValue(a).compareTo(Timestamp::fromValue(b));
      case 4:
        return compareUtf16(a.get_ref<const std::string&>(), b.get_ref<const std::string&>());
      case 5: {
        const int c = Blob::fromValue(a).compareTo(Blob::fromValue(b));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      }
      case 6: {
        // The first unequal element decides, then the length: [1, 9] sorts before [2], and [1]
        // before [1, 0].
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
          const int c = compareValue(a[i], b[i]);
          if (c != 0) return c;
        }
        return sign(a.size(), b.size());
      }
      default:
        break;
    }
  }
  return compareValueType(a, b);
}

std::string SortOrder::debugText() const {
  return "{" + field + ": " + (isAscending ? "asc" : "desc") + "}";
}

// A text key is not copied: setText keeps the address of the record's own string and held stays
// null, so the field is usable only while the record lives.
SortField keyFieldOf(const ImmutableMervaskRecord& r) {
  SortField f;
  if (r.key.isInt()) {
    f.kind = SortField::Kind::integer;
    f.i = r.key.asInt();
  } else {
    f.setText(r.key.asText());
  }
  return f;
}

SortField sortFieldOf(const ImmutableMervaskRecord& r, const std::string& field,
                      const std::vector<std::string>& parts, bool* walkedList) {
  if (field == "_key") return keyFieldOf(r);
  SortField f;
  std::optional<Json> found = field == "_value" ? r.value() : r.field(parts, walkedList);
  // A path that leads nowhere and a stored null both stay absent, so they compare as equal.
  if (!found || found->is_null()) return f;
  Json& v = *found;
  // Must come before is_number_integer, which is true for unsigned values as well. 2^63 - 1 still
  // fits f.i; 2^63 does not and is kept as Json.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX) {
    f.kind = SortField::Kind::other;  // beyond the inline integer
  } else if (v.is_number_integer()) {
    f.kind = SortField::Kind::integer;
    f.i = v.get<std::int64_t>();
    return f;
  } else if (v.is_number_float()) {
    f.kind = SortField::Kind::floating;
    f.d = v.get<double>();
    return f;
  } else if (v.is_string()) {
    // The text sits on the heap because a SortField is copied: ref must stay right in each copy,
    // and held keeps the text alive.
    auto text = std::make_shared<const std::string>(std::move(v.get_ref<std::string&>()));
    f.setText(*text);
    f.held = std::move(text);
    return f;
  } else {
    f.kind = SortField::Kind::other;
  }
  auto held = std::make_shared<const Json>(std::move(v));
  f.ref = held.get();
  f.held = std::move(held);
  return f;
}

// compareValue of the two fields, absent first.
int compareSortFields(const SortField& a, const SortField& b) {
  using K = SortField::Kind;
  if (a.kind == K::absent || b.kind == K::absent) {
    return a.kind == b.kind ? 0 : (a.kind == K::absent ? -1 : 1);
  }
  if (a.kind == K::text && b.kind == K::text) {
    // Unused bytes of words are zero, so "ab" falls below "abc" at the third byte. When all words
    // match and both texts fit in 24 bytes, the lengths separate "a" from "a" followed by a zero
    // byte.
    for (std::size_t w = 0; w < SortField::prefixSize / 8; ++w) {
      if (a.words[w] != b.words[w]) return a.words[w] < b.words[w] ? -1 : 1;
    }
    if (a.length <= SortField::prefixSize && b.length <= SortField::prefixSize)
      return sign(a.length, b.length);
    return compareUtf16(a.text(), b.text());
  }
  if (a.kind == K::integer && b.kind == K::integer) return sign(a.i, b.i);
  const bool an = a.kind == K::integer || a.kind == K::floating;
  const bool bn = b.kind == K::integer || b.kind == K::floating;
  if (an && bn) {
    const long double x = a.kind == K::integer ? static_cast<long double>(a.i) : a.d;
    const long double y = b.kind == K::integer ? static_cast<long double>(b.i) : b.d;
    return sign(x, y);
  }
  // Keys carry no Json: an integer key sorts before a text key.
  if (a.kind != K::other && b.kind != K::other && (a.kind == K::text) != (b.kind == K::text))
    return a.kind == K::text ? 1 : -1;
  // ref points to a Json only for Kind::other; for a text it is a std::string, so the cast has to
  // follow the kind.
  const Json* ja = a.kind == K::other ? static_cast<const Json*>(a.ref) : nullptr;
  const Json* jb = b.kind == K::other ? static_cast<const Json*>(b.ref) : nullptr;
  if (ja && jb) return compareValue(*ja, *jb);
  // One read inline, the other not: compare them as values.
  auto asJson = [](const SortField& f) {
    // Integer 5 against a Timestamp becomes Json(5) and sorts first by rank, 2 against 3.
    if (f.kind == K::integer) return Json(f.i);
    if (f.kind == K::floating) return Json(f.d);
    return Json(f.text());
  };
  return compareValue(ja ? *ja : asJson(a), jb ? *jb : asJson(b));
}

namespace {

// Rows of W fields (the sort fields, then the key), sorted in place: the
// partitions walk memory in order instead of jumping through an index.
template <std::size_t W>
void sortRows(std::vector<RecordPtr>& records, const std::vector<SortOrder>& orders,
              const std::vector<std::vector<std::string>>& parts, const CachedField& cached) {
  struct Row {
    SortField f[W];
    std::uint32_t index;
  };
  const std::size_t n = records.size();
  std::vector<Row> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j + 1 < W; ++j) {
      // All fields are read before any record moves, so i still matches the caller's numbering. A
      // null answer means reading the record itself.
      const SortField* c = cached ? cached(i, j) : nullptr;
      rows[i].f[j] = c ? *c : sortFieldOf(*records[i], orders[j].field, parts[j]);
    }
    rows[i].f[W - 1] = keyFieldOf(*records[i]);
    rows[i].index = static_cast<std::uint32_t>(i);
  }
  Cooperator& coop = globalCooperator();
  std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    coop.cooperateSometimes();
    for (std::size_t j = 0; j + 1 < W; ++j) {
      const int c = compareSortFields(a.f[j], b.f[j]);
      // Descending tests c > 0 instead of negating the ascending answer, which would put equal
      // rows each before the other.
      if (c != 0) return orders[j].isAscending ? c < 0 : c > 0;
    }
    // The key breaks ties in ascending order even when the sort orders descend.
    return compareSortFields(a.f[W - 1], b.f[W - 1]) < 0;
  });
  std::vector<RecordPtr> sorted;
  sorted.reserve(n);
  // Text keys in the rows point into the records, so these are moved out only after the sort; each
  // index occurs once.
  for (const Row& r : rows) sorted.push_back(std::move(records[r.index]));
  records = std::move(sorted);
}

}  // namespace

void sortRecords(std::vector<RecordPtr>& records, const std::vector<SortOrder>& orders,
                 const CachedField& cached) {
  if (orders.empty() || records.size() < 2) return;
  std::vector<std::vector<std::string>> parts;
  for (const auto& o : orders) parts.push_back(getFieldParts(o.field));
  // The row width is the number of orders plus one for the key.
  switch (orders.size()) {
    case 1:
      return sortRows<2>(records, orders, parts, cached);
    case 2:
      return sortRows<3>(records, orders, parts, cached);
    case 3:
      return sortRows<4>(records, orders, parts, cached);
    default:
      break;
  }
  // Longer lists are rare: fields read at each comparison.
  std::sort(records.begin(), records.end(), [&](const RecordPtr& a, const RecordPtr& b) {
    for (std::size_t j = 0; j < orders.size(); ++j) {
      const int c = compareSortFields(sortFieldOf(*a, orders[j].field, parts[j]),
                                      sortFieldOf(*b, orders[j].field, parts[j]));
      if (c != 0) return orders[j].isAscending ? c < 0 : c > 0;
    }
    return a->key.compare(b->key) < 0;
  });
}

}  // namespace korvane::mervask

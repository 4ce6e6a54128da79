#include "mervask/src/api/sort.h"

#include <algorithm>
#include <numeric>

#include "mervask/src/api/cooperator.h"

namespace korvane::mervask {

namespace {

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

int compareNumbers(const Json& a, const Json& b) {
  if (a.is_number_integer() && b.is_number_integer())
    return sign(a.get<std::int64_t>(), b.get<std::int64_t>());
  if (a.is_number_unsigned() && b.is_number_unsigned())
    return sign(a.get<std::uint64_t>(), b.get<std::uint64_t>());
  return sign(a.get<long double>(), b.get<long double>());
}

// A field of a record for sorting: the key is compared as a key.
const Json keySentinel;
const Json* const keyField = &keySentinel;

}  // namespace

int compareValueType(const Json& a, const Json& b) {
  const int ra = rank(a);
  const int rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra < 8) return 0;
  return compareUtf16(a.dump(), b.dump());
}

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

void sortRecords(std::vector<RecordPtr>& records, const std::vector<SortOrder>& orders) {
  if (orders.empty() || records.size() < 2) return;
  const std::size_t k = orders.size();
  const std::size_t n = records.size();
  std::vector<std::vector<std::string>> parts;
  for (const auto& o : orders) parts.push_back(getFieldParts(o.field));
  // Read every sort field once.
  std::vector<const Json*> fields(n * k);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& r = *records[i];
    for (std::size_t j = 0; j < k; ++j) {
      const Json* f;
      if (orders[j].field == "_key") {
        f = keyField;
      } else if (orders[j].field == "_value") {
        f = &r.value;
      } else {
        f = getPartsMapRawValue(r.value, parts[j]);
      }
      if (f && f != keyField && f->is_null()) f = nullptr;
      fields[i * k + j] = f;
    }
  }
  Cooperator& coop = globalCooperator();
  std::vector<std::size_t> idx(n);
  std::iota(idx.begin(), idx.end(), 0);
  std::sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
    coop.cooperateSometimes();
    for (std::size_t j = 0; j < k; ++j) {
      const Json* fa = fields[a * k + j];
      const Json* fb = fields[b * k + j];
      int c;
      if (fa == keyField) {
        c = records[a]->key.compare(records[b]->key);
      } else if (!fa || !fb) {
        c = (!fa && !fb) ? 0 : (!fa ? -1 : 1);
      } else {
        c = compareValue(*fa, *fb);
      }
      if (c != 0) return orders[j].isAscending ? c < 0 : c > 0;
    }
    return records[a]->key.compare(records[b]->key) < 0;
  });
  std::vector<RecordPtr> sorted;
  sorted.reserve(n);
  for (std::size_t i : idx) sorted.push_back(std::move(records[i]));
  records = std::move(sorted);
}

}  // namespace korvane::mervask

// Every record's fromJson on any JSON (the database, the sync and the API
// carry records as JSON maps; the first byte chooses the record): it fails
// only with one of the program's own errors, and what it reads is written
// and read again as the same.

#include "core/src/base/errors.h"
#include "core/src/model/article.h"
#include "core/src/model/bank_transaction.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/expense.h"
#include "core/src/model/geo_point.h"
#include "core/src/model/project.h"
#include "core/src/model/recurring_plan.h"
#include "core/src/model/sales_doc.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

namespace {

template <class T>
void readRecord(const Json& json) {
  std::optional<T> record;
  try {
    record = T::fromJson(json);
  } catch (const FormatError&) {
    return;
  } catch (const TypeError&) {
    return;
  } catch (const ArgumentError&) {
    return;
  }
  const Json written = record->toJson();
  check(T::fromJson(written).toJson() == written, "liest sich nicht zurück: " + written.dump());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Json json = Json::parse(fuzz::textOf(data + 1, size - 1), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return 0;
  switch (data[0] % 9) {
    case 0:
      readRecord<ContactRecord>(json);
      break;
    case 1:
      readRecord<Article>(json);
      break;
    case 2:
      readRecord<SalesDoc>(json);
      break;
    case 3:
      readRecord<Expense>(json);
      break;
    case 4:
      readRecord<BankTransaction>(json);
      break;
    case 5:
      readRecord<Project>(json);
      break;
    case 6:
      readRecord<CompanySettings>(json);
      break;
    case 7:
      readRecord<RecurringPlan>(json);
      break;
    default:
      readRecord<GeoPoint>(json);
  }
  return 0;
}

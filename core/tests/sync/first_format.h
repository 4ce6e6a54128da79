#pragma once

// Envelopes of the first format ("_e2e": 1, no version), written here from
// the published labels the way earlier versions of the program wrote them,
// so that the tests see what those devices left on servers.

#include <string>

#include "core/src/base/model.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sync/e2e.h"

namespace korvane::testing {

inline Json firstFormatEnvelope(const FirmKey& key, const std::string& entity,
                                const std::string& id, const Json& data) {
  const std::string place = entity + "/" + id;
  Json out{{"_e2e", 1}};
  if (entity != "documents") {
    out["c"] = key._seal(place, data);
    return out;
  }
  Json doc = SalesDoc::fromJson(data).toJson();
  Json fixed = Json::array();
  for (const char* k : {"id", "type", "date", "cancelsId", "sourceDocId"})
    fixed.push_back(field(doc, k));
  Json changing = Json::object();
  for (const char* k :
       {"payments", "reminders", "internalNote", "sentAt", "revenueAccount", "costCenter"}) {
    changing[k] = field(doc, k);
    doc.erase(k);
  }
  for (const char* k : {"id", "type", "number", "date", "finalizedAt", "cancelsId", "sourceDocId",
                        "status", "cancelledById"}) {
    out[k] = field(doc, k);
    doc.erase(k);
  }
  out["c"] = key._seal(place + std::string(e2e_labels::separator) + fixed.dump(), doc);
  out["m"] = key._seal(place + std::string(e2e_labels::mutableSuffix), changing);
  return out;
}

}  // namespace korvane::testing

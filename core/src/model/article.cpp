#include "core/src/model/article.h"

namespace korvane {

Article Article::fromJson(const Json& map) {
  Article a;
  requireField(map, "id");
  a.id = readText(map, "id");
  a.number = readText(map, "number");
  a.name = readText(map, "name");
  a.description = readText(map, "description");
  a.unitCode = readText(map, "unitCode", "C62");
  a.price = _decZ(field(map, "price"));
  a.purchasePrice = _dec(field(map, "purchasePrice"));
  a.taxKey = readTaxKey(map, "taxKey");
  a.isService = readBool(map, "isService");
  return a;
}

Json Article::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["number"] = number;
  j["name"] = name;
  j["description"] = description;
  j["unitCode"] = unitCode;
  j["price"] = decJson(price);
  j["purchasePrice"] = decJson(purchasePrice);
  j["taxKey"] = korvane::name(taxKey);
  j["isService"] = isService;
  return j;
}

}  // namespace korvane

/*
 * Turns the content of a database into one JSON map and builds a new database from such a map.
 * Export reads inside one transaction and writes the stores in a fixed order. Import checks the
 * header fields first, then replaces the database at the path and puts the records in one
 * transaction, so a bad entry leaves no part of them stored. Values are decoded with the
 * database's own codec, or with one built for the tag prefix that the map declares.
 */
#include "mervask/utils/export_import.h"

#include <algorithm>

#include "mervask/src/api/cooperator.h"

namespace korvane::mervask {

std::string debugText(MervaskExportTypeEncoding e) {
  return e == MervaskExportTypeEncoding::at ? "MervaskExportTypeEncoding.at"
                                            : "MervaskExportTypeEncoding.dollar";
}

std::string exportTypePrefix(MervaskExportTypeEncoding e) {
  return e == MervaskExportTypeEncoding::at ? "@" : "$";
}

Json exportDatabase(MervaskDatabase& db) {
  return db.transaction([&](MervaskTransaction& txn) {
    Json out = Json::object({{"mervask_export", 1}, {"version", db.version()}});
    auto stores = db.getCurrentStores();
    // Sorting by name makes the output independent of the order in which the database lists its
    // stores.
    std::sort(stores.begin(), stores.end(), [](const MervaskStore* a, const MervaskStore* b) {
      return compareUtf16(a->name(), b->name()) < 0;
    });
    Json list = Json::array();
    for (MervaskStore* s : stores) {
      // Two parallel lists: the key and the value of a record share one index, and import relies
      // on that.
      Json keys = Json::array();
      Json values = Json::array();
      for (const auto& r : s->txnFindRecords(txn.id(), nullptr)) {
        keys.push_back(r->key.toJson());
        values.push_back(db.toJsonEncodable(r->value()));
        globalCooperator().cooperateSometimes();
      }
      // An empty store leaves no trace in the export, so it is not recreated by an import.
      if (keys.empty()) continue;
      list.push_back(Json::object(
          {{"name", s->name()}, {"keys", std::move(keys)}, {"values", std::move(values)}}));
    }
    if (!list.empty()) out["stores"] = std::move(list);
    return out;
  });
}

std::shared_ptr<MervaskDatabase> importDatabase(const Json& exportMap, DatabaseFactoryIo& factory,
                                                const std::string& path,
                                                std::shared_ptr<const MervaskCodec> codec) {
  // The object test comes first because value() throws its own error on other kinds. The null
  // default makes a missing marker fail like a wrong one.
  if (!exportMap.is_object() || exportMap.value("mervask_export", Json()) != Json(1))
    throw FormatError("invalid export format");
  // Stays empty when the map declares no prefix. A prefix that is declared but unknown is an
  // error, since tags would otherwise pass as ordinary maps.
  std::optional<MervaskExportTypeEncoding> encoding;
  if (exportMap.contains("type_prefix")) {
    const Json& p = exportMap["type_prefix"];
    for (auto e : {MervaskExportTypeEncoding::at, MervaskExportTypeEncoding::dollar}) {
      if (p.is_string() && p.get<std::string>() == exportTypePrefix(e)) {
        encoding = e;
        break;
      }
    }
    if (!encoding)
      throw FormatError("Unsupported export type prefix " +
                        (p.is_string() ? p.get<std::string>() : p.dump()));
  }
  // An export without a version is opened as version 1.
  std::optional<std::int64_t> version = 1;
  if (exportMap.contains("version")) {
    const Json& v = exportMap["version"];
    if (!v.is_number_integer()) throw FormatError("invalid export format: version");
    version = v.get<std::int64_t>();
  }
  // Placed after the header checks, so a map refused by them leaves the existing database alone.
  // Errors inside "stores" come up after the old content is gone.
  factory.deleteDatabase(path);
  auto db = factory.openDatabase(path, version, DatabaseMode::empty, codec);
  // Declared outside the if because decoder may refer to it until the transaction ends. It keeps
  // the database's adapters and changes the prefix.
  std::optional<JsonEncodableCodec> prefixed;
  if (encoding) {
    prefixed.emplace(jsonEncodableCodecAdapters(&db->valueCodec()), exportTypePrefix(*encoding));
  }
  const JsonEncodableCodec& decoder = prefixed ? *prefixed : db->valueCodec();
  auto it = exportMap.find("stores");
  // Export leaves "stores" out when there are no records; the result is then an empty database
  // with the right version.
  if (it == exportMap.end()) return db;
  db->transaction([&](MervaskTransaction& txn) {
    for (const Json& entry : *it) {
      const Json& name = entry.at("name");
      if (!name.is_string()) throw FormatError("invalid export format: store name");
      const Json& keys = entry.at("keys");
      const Json& values = entry.at("values");
      // Surplus values are ignored, but with fewer values than keys, values[j] below would read
      // past the end.
      if (!keys.is_array() || !values.is_array() || values.size() < keys.size())
        throw FormatError("invalid export format: keys and values");
      StoreRef store(name.get<std::string>());
      for (std::size_t j = 0; j < keys.size(); ++j) {
        auto key = Key::fromJson(keys[j]);
        if (!key) throw FormatError("invalid export format: key " + keys[j].dump());
        // The key at position j of "keys", the value at position j of "values".
        store.record(*key).put(txn, decoder.fromJsonEncodable(values[j]));
      }
    }
  });
  return db;
}

}  // namespace korvane::mervask

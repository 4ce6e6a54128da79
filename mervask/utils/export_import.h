#pragma once

#include <memory>
#include <string>

#include "mervask/src/api/database.h"
#include "mervask/src/io/database_factory_io.h"

namespace korvane::mervask {

// The tag prefixes an imported map may declare in "type_prefix".
enum class MervaskExportTypeEncoding { at, dollar };
std::string debugText(MervaskExportTypeEncoding e);
std::string exportTypePrefix(MervaskExportTypeEncoding e);

// The whole content as one map: {"mervask_export": 1, "version", "stores"},
// stores by name, records by key, values in their tagged form; the same
// content always gives the same JSON text.
Json exportDatabase(MervaskDatabase& db);

// A new database at path (any database there is closed and deleted first)
// holding the export's stores, with the export's version and the given codec.
std::shared_ptr<MervaskDatabase> importDatabase(const Json& exportMap, DatabaseFactoryIo& factory,
                                                const std::string& path,
                                                std::shared_ptr<const MervaskCodec> codec);

}  // namespace korvane::mervask

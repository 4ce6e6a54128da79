#include "server/src/db.h"

namespace korvane::server {

std::unique_ptr<Db> openPostgres(const std::string&) {
  throw DbError("PostgreSQL wird von diesem Server noch nicht unterstützt; bitte sqlite:PFAD angeben.");
}

}  // namespace korvane::server

// Document routes.

#include "api/src/local_api.h"
#include "data/src/store.h"

namespace korvane::api {

std::vector<Route> documentRoutes() { return {}; }

}  // namespace korvane::api

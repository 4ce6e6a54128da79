#include "api/src/local_api.h"
#include "data/src/store.h"

namespace korvane::api {

std::vector<Route> evaluationRoutes() { return {}; }

}  // namespace korvane::api

#pragma once

namespace korvane {

// The repository: owns the open firm database and every cached record.
class Store;

}  // namespace korvane

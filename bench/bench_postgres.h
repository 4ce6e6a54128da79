#pragma once

// The benchmarks' own PostgreSQL, started on first use, with PostgreSQL's
// durable default settings (fsync on), as a firm would run it.

#include "server/tests/support/scratch_postgres.h"

namespace korvane::bench {

inline testing::ScratchPostgres& benchPostgres() {
  static testing::ScratchPostgres cluster(true);
  return cluster;
}

}  // namespace korvane::bench

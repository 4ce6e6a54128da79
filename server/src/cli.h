#pragma once

// The command line of korvane-sync: "serve" runs the server, "admin …" the
// administrator's steps on the same database.

#include <iosfwd>
#include <string>
#include <vector>

namespace korvane::server {

// Returns the exit code. `in` gives passwords (one line each), so that
// they appear neither in the process list nor in the shell's history.
int runCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err);

}  // namespace korvane::server

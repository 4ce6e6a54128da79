#pragma once

// Programs of the operating system that the application runs and waits for
// (the desktop mail program's draft, an installer script).

#include <QCoro/QCoroTask>
#include <string>
#include <vector>

namespace korvane {

struct ProgramResult {
  int exitCode = -1;  // -1 when the program did not start or crashed
  std::string out;
  std::string err;  // the program's error output, or why it did not start
};

// Runs `program` (looked up on PATH) with exactly these arguments, never
// through a shell, so no argument can turn into a command of its own.
QCoro::Task<ProgramResult> runProgram(std::string program, std::vector<std::string> args);

}  // namespace korvane

#pragma once

// Programs of the operating system that the application runs and waits for
// (the desktop mail program's draft), and the command that starts a
// downloaded installer and the program again once it has finished.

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

// A program and its arguments, to be started as they are (never through a
// shell that would read the arguments again).
struct ProgramCall {
  std::string program{};
  std::vector<std::string> args{};
};

// The script that waits two seconds, runs the installer silently with its
// log file and then starts the program again: "/bin/sh -c <fixed script>"
// with the four values as positional parameters, so that no path can become
// part of the script. `currentUser` chooses "--current-user" (an
// installation under the user's home) over "--all-users".
ProgramCall linuxUpdateStart(const std::string& executable, const std::string& logFile,
                             bool currentUser, const std::string& installer);

}  // namespace korvane

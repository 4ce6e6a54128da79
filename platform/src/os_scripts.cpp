#include "platform/src/os_scripts.h"

#include <QCoro/QCoroSignal>
#include <QProcess>
#include <QStringList>

namespace korvane {

QCoro::Task<ProgramResult> runProgram(std::string program, std::vector<std::string> args) {
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  QProcess process;
  process.setProgram(QString::fromStdString(program));
  process.setArguments(list);
  ProgramResult r;
  process.start();
  // Starting is a fork and exec, quick enough to wait for here.
  if (!process.waitForStarted(30000)) {
    r.err = process.errorString().toStdString();
    co_return r;
  }
  // The signal comes from the event loop, so it cannot pass before the wait.
  if (process.state() != QProcess::NotRunning) co_await qCoro(&process, &QProcess::finished);
  r.out = process.readAllStandardOutput().toStdString();
  r.err = process.readAllStandardError().toStdString();
  if (process.exitStatus() == QProcess::NormalExit)
    r.exitCode = process.exitCode();
  else if (r.err.empty())
    r.err = process.errorString().toStdString();
  co_return r;
}

ProgramCall linuxUpdateStart(const std::string& executable, const std::string& logFile,
                             bool currentUser, const std::string& installer) {
  // $0 names the script in the process list; $1 to $4 are only ever quoted.
  static const std::string script = "sleep 2; \"$1\" --silent --log=\"$2\" \"$3\"; exec \"$4\"";
  return {"/bin/sh",
          {"-c", script, "korvane-update", installer, logFile,
           currentUser ? "--current-user" : "--all-users", executable}};
}

}  // namespace korvane

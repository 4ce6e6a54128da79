#pragma once

// Runs an outside program (a Debian tool used as an oracle) through the shell
// and collects what it printed on stdout (stderr goes to the test log).

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/wait.h>

namespace korvane::testing {

struct ToolResult {
  int exitCode = -1;
  std::string output;
};

inline ToolResult runTool(const std::string& command) {
  ToolResult r;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.output.append(buf.data(), n);
  int status = pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Single-quoted for the shell.
inline std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Debian's interpreter, which carries python3-openpyxl and python3-vobject
// (a python3 earlier on the PATH may lack them).
inline std::string debianPython() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Writes bytes to a file and gives its path.
template <typename Bytes>
std::filesystem::path writeOut(const std::filesystem::path& path, const Bytes& data) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(path.c_str(), "wb"), fclose);
  if (f) fwrite(data.data(), 1, data.size(), f.get());
  return path;
}

}  // namespace korvane::testing

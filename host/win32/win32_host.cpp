/*
 * Wraps the Windows calls the host needs: a console for its output, the title bar's theme,
 * cloaking, and the command line as UTF-8. The functions share no state; the argument reader
 * converts each argument through wideToUtf8.
 */
#include "host/win32/win32_host.h"

#include <dwmapi.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

namespace korvane::win32 {
namespace {

constexpr DWORD kImmersiveDarkMode = 20;

void attachDebugConsole() {
  if (!AllocConsole()) return;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  std::ios_base::sync_with_stdio(true);
}

}  // namespace

void attachConsole() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) attachDebugConsole();
}

void applyTitleBarTheme(HWND window) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  LSTATUS status = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  // Where the value cannot be read, the title bar keeps the look it has.
  if (status != ERROR_SUCCESS) return;
  BOOL dark = value == 0 ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kImmersiveDarkMode, &dark, sizeof(dark));
}

void setCloaked(HWND window, bool cloaked) {
  BOOL value = cloaked ? TRUE : FALSE;
  DwmSetWindowAttribute(window, DWMWA_CLOAK, &value, sizeof(value));
}

std::string wideToUtf8(const wchar_t* text) {
  if (text == nullptr) return {};
  int length = static_cast<int>(wcsnlen(text, 32767));
  // The first call only measures, the second writes. The length is given, so no terminating null
  // is counted. An unpaired surrogate makes the call return 0, as empty text does, and both give
  // an empty string.
  int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr,
                                 nullptr);
  if (size == 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(), size, nullptr,
                          nullptr) == 0) {
    return {};
  }
  return out;
}

std::vector<std::string> commandLineArgumentsUtf8() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(wideToUtf8(argv[i]));
  // The array and its strings are one block, freed once after the copies are made.
  LocalFree(argv);
  return args;
}

}  // namespace korvane::win32

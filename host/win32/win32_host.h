#pragma once

// What only the Windows build of the host does; Qt covers the rest.

#include <windows.h>

#include <string>
#include <vector>

namespace korvane::win32 {

// Output goes to the parent console; under a debugger without one, to a new console.
void attachConsole();
// Dark title bar when the user's apps use the dark theme (registry
// AppsUseLightTheme = 0); set in both directions.
void applyTitleBarTheme(HWND window);
// A cloaked window is composed but not shown, so it can draw its first frame
// before the user sees it, without a white flash.
void setCloaked(HWND window, bool cloaked);
// The command line without the program path, as UTF-8; an argument that is
// not valid UTF-16 becomes empty and keeps its place.
std::vector<std::string> commandLineArgumentsUtf8();
std::string wideToUtf8(const wchar_t* text);
// True for the message after which the title bar theme is applied again.
inline bool isColorizationChange(UINT message) { return message == WM_DWMCOLORIZATIONCOLORCHANGED; }

}  // namespace korvane::win32

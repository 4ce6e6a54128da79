#pragma once

namespace korvane::host {

// Sets up the platform services the application reaches, before the
// application library starts.
void registerNativePlugins();

}  // namespace korvane::host

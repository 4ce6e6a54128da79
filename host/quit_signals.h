#pragma once

namespace korvane::host {

// SIGTERM and SIGINT end the program as closing its window does: the event
// loop quits, so the local API stops and removes its info file instead of
// leaving a dead token behind. Needs the application object. POSIX only;
// elsewhere nothing changes.
void quitOnSignals();

}  // namespace korvane::host

#pragma once

namespace korvane::host {

// A core file of the running program would hold the local API's token, the
// database key and the firm's data: dumps are switched off for this process
// at start, unless the developer setting KORVANE_KERNDUMP=1 in the
// environment asks for them. Gives whether dumps stay allowed. Linux only;
// elsewhere nothing changes.
bool restrictCoreDumps();

}  // namespace korvane::host

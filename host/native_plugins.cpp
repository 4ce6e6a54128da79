#include "host/native_plugins.h"

namespace korvane::host {

void registerNativePlugins() {
  // The seven platform services, in this order; none needs a registration here.
  // 1. file drop: files dropped on the window; Qt Quick's DropArea hands their
  //    URLs to the page (the expenses page takes receipt files so).
  // 2. file selector: open and save dialogs; the application library uses
  //    Qt Quick's file dialog, which needs no registration.
  // 3. secure storage: the credential store; the application library opens
  //    it itself (defaultCredentialStore).
  // 4. geolocation: the device's position; the application library asks
  //    Qt Positioning itself (platform/src/geolocation), whose plugins serve
  //    the system's location service.
  // 5. printing: print dialog and PDF printing; the application library
  //    installs its print dialog handler at start.
  // 6. URL launcher: links and files opened with their programs; the
  //    application library calls the system's launcher itself
  //    (platform/src/url_launcher), never a shell.
  // 7. video player: video playback over Qt Multimedia
  //    (platform/src/video_player), which loads its media backend itself.
}

}  // namespace korvane::host

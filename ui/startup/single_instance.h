#pragma once

// One running program per data folder. A later start on the same folder asks
// the running one, over a local socket named after the folder, to bring its
// window to the front, and ends; it never opens the database beside it.

#include <QObject>
#include <QString>
#include <functional>
#include <string>

class QLocalServer;
class QWindow;

namespace korvane::ui {

// "korvane-" and the start of the SHA-256 of the folder's path.
QString instanceSocketName(const std::string& dataDir);

// True once a program of this user running on that folder said it shows its
// window; false when none listens or none answers within a few seconds.
bool handOverToRunning(const std::string& dataDir);

// The running window as a later start brings it to the front: out of the
// task bar where it was minimised, raised and given the keyboard. Its size
// stays as the user left it, maximised or full screen included.
void bringToFront(QWindow& window);

// Answers the later starts on that folder: `show` runs for each, then the
// start is told. The socket goes with the object.
class InstanceListener : public QObject {
 public:
  InstanceListener(const std::string& dataDir, std::function<void()> show,
                   QObject* parent = nullptr);

 private:
  void answer();
  QLocalServer* server_;
  std::function<void()> show_;
};

}  // namespace korvane::ui

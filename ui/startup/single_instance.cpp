#include "ui/startup/single_instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWindow>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace korvane::ui {

namespace {

constexpr const char* kAsk = "zeigen\n";
constexpr const char* kDone = "gezeigt\n";
constexpr int kWaitMs = 5000;

// On Linux in the abstract namespace: no file in a folder whose path may be
// too long for a socket, and nothing left behind by a program that was
// killed. Anyone on the machine may use a name there, so each side checks
// that the other runs as this user.
#ifdef Q_OS_LINUX
constexpr auto kServerOptions = QLocalServer::AbstractNamespaceOption;
constexpr auto kSocketOptions = QLocalSocket::AbstractNamespaceOption;
#else
constexpr auto kServerOptions = QLocalServer::UserAccessOption;
constexpr auto kSocketOptions = QLocalSocket::NoOptions;
#endif

bool ownPeer([[maybe_unused]] const QLocalSocket& socket) {
#ifdef Q_OS_LINUX
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                   &size) != 0)
    return false;
  return peer.uid == ::getuid();
#else
  return true;
#endif
}

}  // namespace

QString instanceSocketName(const std::string& dataDir) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(dataDir), QCryptographicHash::Sha256);
  return QStringLiteral("korvane-") + QString::fromLatin1(digest.toHex().left(24));
}

bool handOverToRunning(const std::string& dataDir) {
  QLocalSocket socket;
  socket.setSocketOptions(kSocketOptions);
  socket.connectToServer(instanceSocketName(dataDir));
  if (!socket.waitForConnected(kWaitMs) || !ownPeer(socket)) return false;
  socket.write(kAsk);
  if (!socket.waitForBytesWritten(kWaitMs)) return false;
  QByteArray reply;
  while (!reply.contains('\n') && socket.waitForReadyRead(kWaitMs)) reply += socket.readAll();
  return reply == kDone;
}

void bringToFront(QWindow& window) {
  // QWindow::show() gives a maximised window its normal size again: only a
  // hidden one is shown.
  if (!window.isVisible()) window.setVisible(true);
  const Qt::WindowStates states = window.windowStates();
  if (states.testFlag(Qt::WindowMinimized)) window.setWindowStates(states & ~Qt::WindowMinimized);
  window.raise();
  window.requestActivate();
}

InstanceListener::InstanceListener(const std::string& dataDir, std::function<void()> show,
                                   QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), show_(std::move(show)) {
  server_->setSocketOptions(kServerOptions);
  const QString name = instanceSocketName(dataDir);
  // Nobody answered on it: a socket file is what a program that ended without
  // closing it left. A name taken in the abstract namespace stays taken; the
  // database's lock still keeps a later start away from the file.
  if (!server_->listen(name) && server_->serverError() == QAbstractSocket::AddressInUseError &&
      kServerOptions != QLocalServer::AbstractNamespaceOption) {
    QLocalServer::removeServer(name);
    server_->listen(name);
  }
  connect(server_, &QLocalServer::newConnection, this, &InstanceListener::answer);
}

void InstanceListener::answer() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!ownPeer(*socket)) {
      socket->disconnectFromServer();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      if (socket->readLine() == kAsk) {
        if (show_) show_();
        socket->write(kDone);
      }
      socket->disconnectFromServer();
    });
  }
}

}  // namespace korvane::ui

/*
 * Keeps one console per program file by means of a local socket whose name is derived from the
 * program file's path. A new start calls RaiseRunningInstance first: when it connects, the request
 * to show has been sent and the caller can end. Otherwise Listen takes the socket, and any later
 * start that sends the request makes showRequested fire.
 */
#include "console/ui/single_instance.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalSocket>

#include "platform/object_dir.h"

namespace tolmara::console::ui {
namespace {

// The listener looks only for this text inside whatever a single read returns.
constexpr char kShowRequest[] = "show\n";
// Bounds both the connect and the write wait, so a start waits no longer than this for a console
// that does not answer.
constexpr int kConnectTimeoutMs = 1000;

}  // namespace

QString InstanceSocketPath(const QString& program) {
  // canonicalFilePath resolves links and is empty for a file that does not exist; the absolute
  // path is then used, so a name is still formed.
  QString canonical = QFileInfo(program).canonicalFilePath();
  if (canonical.isEmpty()) canonical = QFileInfo(program).absoluteFilePath();
  // Hashing gives a name of fixed length whatever the path; the first 24 hex digits of the SHA-1
  // are used.
  const QByteArray digest = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QString::fromStdString(platform::ObjectDirectory()) + QStringLiteral("/TolmaraConf-") +
         QString::fromLatin1(digest.left(24)) + QStringLiteral(".console");
}

SingleInstance::SingleInstance(const QString& program) : socket_path_(InstanceSocketPath(program)) {
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    // One newConnection signal can stand for several waiting peers, so all of them are taken.
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (peer->readAll().contains(kShowRequest)) emit showRequested();
      });
      // Each peer is deleted once it disconnects.
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
  });
}

bool SingleInstance::RaiseRunningInstance() {
  QLocalSocket first;
  first.connectToServer(socket_path_);
  // False means nothing listens on the socket, and the caller goes on to Listen.
  if (!first.waitForConnected(kConnectTimeoutMs)) return false;
  first.write(kShowRequest);
  first.waitForBytesWritten(kConnectTimeoutMs);
  first.disconnectFromServer();
  return true;
}

bool SingleInstance::Listen() {
  std::string error;
  // A failure here shows up as a failed listen below.
  platform::EnsureObjectDirectory(&error);
  // Only the same user can connect to the socket.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (server_.listen(socket_path_)) return true;
  // Nobody answered on it a moment ago: a socket left by a console that died.
  QLocalServer::removeServer(socket_path_);
  return server_.listen(socket_path_);
}

}  // namespace tolmara::console::ui

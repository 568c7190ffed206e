// One console per program file: the first start listens on a local socket named
// from the program file's canonical path; a later start asks it to show its
// window and ends. A copy in another directory has another name.
#pragma once
#include <QLocalServer>
#include <QString>

namespace tolmara::console::ui {

// The socket's path in the object directory, for the program file PROGRAM.
QString InstanceSocketPath(const QString& program);

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(const QString& program);
  // True when another console of the same program file runs; it has been asked to show itself.
  bool RaiseRunningInstance();
  // Listens for later starts; false when the socket cannot be made.
  bool Listen();

 signals:
  void showRequested();

 private:
  QString socket_path_;
  QLocalServer server_;
};

}  // namespace tolmara::console::ui

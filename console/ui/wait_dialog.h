// The modal wait around every start and stop: shows the rule's text and ticks
// ServerWait with its timers 500 (poll) and 501 (time-out).
#pragma once
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include "console/server_wait.h"
#include "console/ui/dialog_units.h"

namespace tolmara::console::ui {

class CServerWaitDlg : public QDialog {
  Q_OBJECT

 public:
  CServerWaitDlg(int mode, ServerControl& server, MessageBoxes& boxes, QWidget* owner);
  // Launches or signals, then waits modally; the modal result of the rules.
  int Run();

  void accept() override {}  // Enter does not close it
  void reject() override {}  // nor does Escape

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Tick(int timer_id);

  ServerWait wait_;
  QLabel* text_;
  QTimer poll_, timeout_;
};

// Runs the wait dialogs of the sequences, owned by the sheet.
class QtWaitDialogRunner : public WaitDialogRunner {
 public:
  QtWaitDialogRunner(ServerControl& server, MessageBoxes& boxes) : server_(server), boxes_(boxes) {}
  void set_owner(QWidget* owner) { owner_ = owner; }
  int RunWaitDialog(int mode) override;

 private:
  ServerControl& server_;
  MessageBoxes& boxes_;
  QWidget* owner_ = nullptr;
};

}  // namespace tolmara::console::ui

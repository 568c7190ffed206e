/*
 * Shows a fixed-size modal dialog while ServerWait runs one start or stop. Run begins the wait,
 * then feeds ticks from a poll timer and a time-out timer into it until it reports ended, and the
 * dialog closes with the wait's result. Close requests are ignored, so only the wait itself can
 * end the dialog.
 */
#include "console/ui/wait_dialog.h"

#include <QCloseEvent>

#include "console/page_layouts.h"

namespace tolmara::console::ui {

CServerWaitDlg::CServerWaitDlg(int mode, ServerControl& server, MessageBoxes& boxes, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), wait_(mode, server, boxes) {
  setObjectName(QString::number(kWaitDialogId));
  setWindowTitle(QString());
  setModal(true);
  setFont(DialogFont());
  const DialogUnits units(font());
  setFixedSize(units.Size(kWaitWidth, kWaitHeight));
  const ControlSpec& spec = WaitTextControl();
  text_ = new QLabel(QString::fromUtf8(spec.text), this);
  text_->setObjectName(QString::number(spec.id));
  text_->setGeometry(units.Rect(spec.x, spec.y, spec.width, spec.height));
  poll_.setInterval(ServerWait::kPollInterval);
  timeout_.setInterval(ServerWait::kTimeoutInterval);
  timeout_.setTimerType(Qt::PreciseTimer);  // a coarse timer may give up 5% early
  connect(&poll_, &QTimer::timeout, this, [this] { Tick(ServerWait::kPollTimer); });
  connect(&timeout_, &QTimer::timeout, this, [this] { Tick(ServerWait::kTimeoutTimer); });
}

int CServerWaitDlg::Run() {
  wait_.Begin();
  // When Begin has already ended the wait, no timer starts and the dialog is never shown.
  if (wait_.ended()) return wait_.result();  // failed at once; its message is shown
  text_->setText(QString::fromStdString(wait_.text()));
  poll_.start();
  timeout_.start();
  exec();
  return wait_.result();
}

void CServerWaitDlg::Tick(int timer_id) {
  if (timer_id == ServerWait::kTimeoutTimer) {
    // Both stop before the message, so no tick arrives while it is up.
    poll_.stop();
    timeout_.stop();
  }
  wait_.OnTimer(timer_id);
  if (!wait_.ended()) return;
  // Reached on a poll tick too, so both timers are stopped here as well.
  poll_.stop();
  timeout_.stop();
  done(wait_.result());
}

// Ignoring the close keeps a window-manager close from ending the wait early.
void CServerWaitDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

int QtWaitDialogRunner::RunWaitDialog(int mode) {
  // A fresh dialog for each wait; with no owner set it has no parent.
  CServerWaitDlg dialog(mode, server_, boxes_, owner_);
  return dialog.Run();
}

}  // namespace tolmara::console::ui

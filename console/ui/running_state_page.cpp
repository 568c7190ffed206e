/*
 * Adds to the running-state page a timer that asks the server every kPollInterval whether it runs,
 * and shows the matching state text and button caption. The start/stop button acts on the state
 * seen at the last poll. Starting reads the port from the saved settings file. The log button
 * opens today's log with the desktop's file handler.
 */
#include "console/ui/running_state_page.h"

#include <QLabel>
#include <QPushButton>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/settings_keys.h"
#include "common/tolmara_names.h"
#include "console/console_texts.h"
#include "console/ini_document.h"
#include "console/today_log.h"
#include "platform/run_program.h"

namespace tolmara::console::ui {
namespace {

struct StateLabels {
  const char* state;
  const char* button;
};
// Index 0 is stopped and 1 is running, matching the 0 or 1 that Poll stores in running_.
constexpr StateLabels kLabels[] = {{texts::kStateStopped, texts::kButtonStart},
                                   {texts::kStateRunning, texts::kButtonStop}};

// The desktop's handler for a file, the counterpart of Notepad.
constexpr char kLogViewer[] = "xdg-open";

}  // namespace

CRunningStatePage::CRunningStatePage(SettingsPages& values, const DialogUnits& units, PageHost& host,
                                     ServerControl& server, ServerSequences& sequences, std::string install_dir,
                                     QWidget* parent)
    : CPropertyPage(LayoutOf(Page::kRunningState), values, units, host, parent),
      server_(server),
      sequences_(sequences),
      install_dir_(std::move(install_dir)) {
  connect(ControlAs<QPushButton>(control::kStartStop), &QPushButton::clicked, this, [this] { OnStartStop(); });
  connect(ControlAs<QPushButton>(control::kViewLog), &QPushButton::clicked, this, [this] { OnViewLog(); });
  poll_.setInterval(kPollInterval);
  connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
  poll_.start();
}

void CRunningStatePage::Poll() {
  running_ = server_.IsServerRunning() ? 1 : 0;
  ControlAs<QLabel>(control::kStateLabel)->setText(QString::fromUtf8(kLabels[running_].state));
  ControlAs<QPushButton>(control::kStartStop)->setText(QString::fromUtf8(kLabels[running_].button));
}

void CRunningStatePage::OnStartStop() {
  // running_ is from the last poll, so the button stops a server that was running at that time.
  if (running_ != 0) return sequences_.Stop();
  // The saved file counts, not the values being edited.
  CIniDocument stored;
  stored.SetPath(install_dir_ + "/" + names::kSettingsFile);
  if (!stored.Load()) {
    host().Boxes().Show(texts::kSettingsUnreadable, texts::kCaptionError, Buttons::kOk);
    // An unreadable file ends the console with code 1, as it does at startup.
    emit quitRequested(1);
    return;
  }
  const int port = static_cast<int>(stored.GetInt(settings::kRadius, settings::radius::kPort));
  char message[256];
  std::snprintf(message, sizeof message, texts::kPortTakenAfterSave, port);
  sequences_.Start(port, message);
}

void CRunningStatePage::OnViewLog() {
  // The log file is named from the current time, so the path changes with the day.
  const std::string path = DayLogPath(install_dir_, std::time(nullptr));
  std::error_code error;
  // This form of exists reports errors through error instead of throwing; an error counts as no
  // log today.
  if (!std::filesystem::exists(path, error)) {
    host().Boxes().Show(texts::kNoLogToday, "", Buttons::kOk);
    return;
  }
  // Started on its own, to outlive the console; a desktop without it is told so.
  if (platform::RunProgram(kLogViewer, ShellQuoted(path), 1)) return;
  // The buffer leaves room for the whole path inside the message.
  char message[4352];
  std::snprintf(message, sizeof message, texts::kNoLogViewer, path.c_str());
  host().Boxes().Show(message, "", Buttons::kOk);
}

}  // namespace tolmara::console::ui

// The first tab: whether the server runs (polled every 500 ms, also while the
// sheet is hidden), starting or stopping it, autostart and today's log.
#pragma once
#include <QTimer>
#include <functional>
#include <string>

#include "console/server_control.h"
#include "console/server_sequences.h"
#include "console/ui/property_page.h"

namespace tolmara::console::ui {

class CRunningStatePage : public CPropertyPage {
  Q_OBJECT

 public:
  static constexpr int kPollTimer = 500;
  static constexpr int kPollInterval = 500;  // ms

  CRunningStatePage(SettingsPages& values, const DialogUnits& units, PageHost& host, ServerControl& server,
                    ServerSequences& sequences, std::string install_dir, QWidget* parent = nullptr);

  int running() const { return running_; }
  void Poll();
  void OnStartStop();
  void OnViewLog();

 signals:
  // The settings file could not be read for a start: the console ends with CODE.
  void quitRequested(int code);

 private:
  ServerControl& server_;
  ServerSequences& sequences_;
  std::string install_dir_;
  QTimer poll_;
  int running_ = 0;
};

}  // namespace tolmara::console::ui

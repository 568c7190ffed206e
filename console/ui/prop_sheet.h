// The console's only window: the property sheet with its seven pages, OK, Cancel
// and Apply, the tray icon with its menu, and the exit sequence.
#pragma once
#include <QDialog>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <string>
#include <vector>

#include "console/autostart.h"
#include "console/ini_document.h"
#include "console/server_sequences.h"
#include "console/settings_keys.h"
#include "console/ui/advanced_page.h"
#include "console/ui/db_conn_page.h"
#include "console/ui/running_state_page.h"
#include "console/ui/wait_dialog.h"

class QPushButton;

namespace tolmara::console::ui {

// What the sheet works with: the real things in the program, stand-ins in tests.
struct SheetEnvironment {
  std::string install_dir;
  ServerControl& server;
  MessageBoxes& boxes;
  ado::ObjectFactory& factory;
  // Without a tray, hiding would leave no way back: the sheet minimises instead.
  bool tray_available;
};

class CPropSheet : public QDialog, public PageHost, public SheetNavigator {
  Q_OBJECT

 public:
  static constexpr int kApplyId = 0x3021;
  static constexpr int kTrayIconId = 138;
  static constexpr int kTrayShowId = 32771;
  static constexpr int kTrayExitId = 32773;

  explicit CPropSheet(const SheetEnvironment& environment);
  ~CPropSheet() override;

  // Loads the settings, reads autostart, starts the server and puts up the tray
  // icon; shows the window unless HIDE. False when the settings cannot be read:
  // the console must then end with code 1.
  bool Initialize(bool hide);

  // A tray click, "显示窗口" or a second start: shows the window, at the first
  // rectangle when RESTORE_RECT or when it was never shown.
  void ShowWindow(bool restore_rect);
  void HideToTray();
  // Every page shows the saved values again, Apply disabled.
  void DiscardEdits();
  void ExitFromTray();
  // The Apply command: false when a value was refused and Apply stays pending.
  bool OnApply();

  CPropertyPage* PageOf(Page page) const;
  CRunningStatePage* running_page() const { return running_page_; }
  CDbConnPage* db_page() const { return db_page_; }
  CAdvancedPage* advanced_page() const { return advanced_page_; }
  QPushButton* apply_button() const { return apply_; }
  QMenu* tray_menu() { return &tray_menu_; }
  QSystemTrayIcon* tray() { return &tray_; }
  const QRect& saved_rect() const { return saved_rect_; }

  // PageHost
  void SettingChanged() override;
  MessageBoxes& Boxes() override { return boxes_; }
  // SheetNavigator
  void ActivatePage(Page page) override;
  void FocusControl(int control_id) override;

  void accept() override;  // OK and Enter: hide, then apply
  void reject() override;  // Cancel and Escape: discard the edits, then hide

 signals:
  void quitRequested(int code);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildPages();
  void BuildButtons();
  void BuildTray();
  void OnTabChanged(int index);
  void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);

  std::string install_dir_;
  ServerControl& server_;
  MessageBoxes& boxes_;
  ado::ObjectFactory& factory_;
  bool tray_available_;

  CIniDocument document_;
  SettingsPages values_;
  Autostart autostart_;
  QtWaitDialogRunner waits_;
  ServerSequences sequences_;
  SettingsKeys keys_;
  DialogUnits units_;

  QTabWidget* tabs_ = nullptr;
  std::vector<CPropertyPage*> pages_;
  CRunningStatePage* running_page_ = nullptr;
  CDbConnPage* db_page_ = nullptr;
  CAdvancedPage* advanced_page_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* apply_ = nullptr;
  int current_tab_ = 0;

  QSystemTrayIcon tray_;
  QMenu tray_menu_;
  QRect saved_rect_;
  bool ever_shown_ = false;
};

}  // namespace tolmara::console::ui

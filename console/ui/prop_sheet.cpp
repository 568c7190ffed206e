/*
 * Builds the console window from an environment: one page per entry of SheetPages() in a tab
 * widget, OK, Cancel and Apply below, and a tray icon with a two-item menu. The constructor only
 * builds the widgets; Initialize must then load the settings file into the shared values, refill
 * every page and start the server. OK applies after hiding; Cancel, Escape and the close box
 * reload the file so that edits are dropped. The sheet reads the current page's controls when the
 * tab changes and on Apply, so values_ holds every page's edits.
 */
#include "console/ui/prop_sheet.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cstdio>

#include "common/settings_keys.h"
#include "common/tolmara_names.h"
#include "console/console_texts.h"
#include "console/ui/app_icon.h"

namespace tolmara::console::ui {
namespace {

// Converts the UTF-8 caption and text literals.
QString Q(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// Members are built in their declaration order, so document_, values_, autostart_, waits_ and
// sequences_ already exist when keys_ takes references to them.
CPropSheet::CPropSheet(const SheetEnvironment& environment)
    : QDialog(nullptr),
      install_dir_(environment.install_dir),
      server_(environment.server),
      boxes_(environment.boxes),
      factory_(environment.factory),
      tray_available_(environment.tray_available),
      autostart_(install_dir_),
      waits_(server_, boxes_),
      sequences_(server_, waits_, boxes_),
      keys_(document_, values_, autostart_, boxes_, *this, sequences_),
      units_(DialogFont()) {
  setWindowTitle(Q(texts::kSheetCaption));
  setWindowIcon(ConsoleIcon());
  setFont(DialogFont());
  waits_.set_owner(this);
  BuildPages();
  BuildButtons();
  BuildTray();
  // Taken after the pages and buttons exist, so the size comes from their layout; Initialize later
  // centres the window at this size.
  setFixedSize(sizeHint());
}

CPropSheet::~CPropSheet() = default;

void CPropSheet::BuildPages() {
  tabs_ = new QTabWidget(this);
  // All seven tabs stay in sight, as the system's sheet shows them, rather than behind scroll arrows.
  tabs_->setUsesScrollButtons(false);
  tabs_->setElideMode(Qt::ElideNone);
  // The three pages with their own behaviour get their own classes, and their pointers are kept
  // for the accessors; every other page is the generic page built from its layout.
  for (const PageLayout& layout : SheetPages()) {
    CPropertyPage* page = nullptr;
    if (layout.page == Page::kRunningState) {
      page = running_page_ = new CRunningStatePage(values_, units_, *this, server_, sequences_, install_dir_);
      // The running page's request to quit, sent when the saved settings cannot be read, leaves
      // through the sheet's own signal, which main turns into the exit code.
      connect(running_page_, &CRunningStatePage::quitRequested, this, &CPropSheet::quitRequested);
    } else if (layout.page == Page::kDbConn) {
      page = db_page_ = new CDbConnPage(values_, units_, *this, factory_, install_dir_);
    } else if (layout.page == Page::kAdvanced) {
      page = advanced_page_ = new CAdvancedPage(values_, units_, *this);
    } else {
      page = new CPropertyPage(layout, values_, units_, *this);
    }
    pages_.push_back(page);
    tabs_->addTab(page, Q(layout.caption));
  }
  connect(tabs_, &QTabWidget::currentChanged, this, &CPropSheet::OnTabChanged);
}

void CPropSheet::BuildButtons() {
  ok_ = new QPushButton(Q("确定"), this);
  cancel_ = new QPushButton(Q("取消"), this);
  apply_ = new QPushButton(Q("应用(&A)"), this);
  // As on the pages, each button's object name is its numeric id, so it can be found by id.
  ok_->setObjectName(QStringLiteral("1"));
  cancel_->setObjectName(QStringLiteral("2"));
  apply_->setObjectName(QString::number(kApplyId));
  // Fifty by fourteen dialog units: with a base of 7 by 16 pixels, this is 87 by 28.
  const QSize button_size = units_.Size(50, 14);
  for (QPushButton* button : {ok_, cancel_, apply_}) button->setFixedSize(button_size);
  ok_->setDefault(true);
  // Stays off until SettingChanged finds the values differ from what is stored.
  apply_->setEnabled(false);
  // accept and reject are overridden, so these buttons hide or apply and never end the dialog.
  connect(ok_, &QPushButton::clicked, this, &CPropSheet::accept);
  connect(cancel_, &QPushButton::clicked, this, &CPropSheet::reject);
  connect(apply_, &QPushButton::clicked, this, [this] { OnApply(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* button : {ok_, cancel_, apply_}) buttons->addWidget(button);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addLayout(buttons);
  // The dialog keeps the size its layout asks for and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CPropSheet::BuildTray() {
  // The menu item restores the first rectangle; a single tray click keeps the window where it was.
  QAction* show = tray_menu_.addAction(Q(texts::kTrayShow), this, [this] { ShowWindow(true); });
  QAction* exit = tray_menu_.addAction(Q(texts::kTrayExit), this, [this] { ExitFromTray(); });
  show->setObjectName(QString::number(kTrayShowId));
  exit->setObjectName(QString::number(kTrayExitId));
  QFont bold = show->font();
  bold.setBold(true);
  show->setFont(bold);  // the default item
  tray_menu_.setDefaultAction(show);
  tray_.setIcon(ConsoleIcon());
  tray_.setToolTip(Q(texts::kTrayTip));
  tray_.setContextMenu(&tray_menu_);
  connect(&tray_, &QSystemTrayIcon::activated, this, &CPropSheet::OnTrayActivated);
}

bool CPropSheet::Initialize(bool hide) {
  document_.SetPath(install_dir_ + "/" + names::kSettingsFile);
  if (!document_.Load()) {
    boxes_.Show(texts::kSettingsUnreadable, texts::kCaptionError, Buttons::kOk);
    // When the file cannot be read, a running server is stopped before the failure is reported, so
    // the console does not end and leave it running.
    if (server_.IsServerRunning()) sequences_.Stop();
    return false;
  }
  // Autostart is read from autostart_, not from the settings file, and is stored as 1 or 0.
  values_.running.autostart = autostart_.GetAutoStartState() ? 1 : 0;
  keys_.LoadSettings();
  // The pages filled their controls in their constructors, before anything was loaded; they are
  // refilled here from the loaded values, and the enable rules follow the check boxes.
  for (CPropertyPage* page : pages_) {
    page->FillControls();
    page->ApplyEnableRules();
  }
  const int port = static_cast<int>(document_.GetInt(settings::kRadius, settings::radius::kPort));
  char message[256];
  std::snprintf(message, sizeof message, texts::kPortTakenAtStart, port);
  // The port comes from the file just loaded and is formatted into the message passed to Start;
  // snprintf cuts the message at 255 characters.
  sequences_.Start(port, message);
  if (tray_available_) tray_.show();

  // The first layout's rectangle, centred as a dialog first comes up; the tray brings it back there.
  saved_rect_ = QRect(QPoint(), size());
  if (QScreen* screen = QGuiApplication::primaryScreen())
    saved_rect_.moveCenter(screen->availableGeometry().center());
  // Hidden with a tray, nothing is shown and ever_shown_ stays false, so the first ShowWindow
  // still places the window at saved_rect_; without a tray, the window starts minimised at that
  // rectangle instead.
  if (!hide) ShowWindow(true);
  else if (!tray_available_) {
    setGeometry(saved_rect_);
    showMinimized();
    ever_shown_ = true;
  }
  return true;
}

void CPropSheet::ShowWindow(bool restore_rect) {
  // A console started hidden has never been laid out on the screen: it comes up at its first rectangle.
  if (restore_rect || !ever_shown_) setGeometry(saved_rect_);
  ever_shown_ = true;
  // A minimised window must be restored with showNormal; show alone would leave it minimised.
  if (isMinimized()) showNormal();
  else show();
  raise();
  activateWindow();
}

void CPropSheet::HideToTray() {
  if (tray_available_) {
    tray_.show();
    hide();
  } else {
    showMinimized();
  }
}

void CPropSheet::accept() {
  // The window hides first, so an OK with nothing to apply just puts the console back in the tray.
  HideToTray();
  OnApply();
}

// An edit that Cancel, Escape or the close box leaves behind must not ride along
// with a later OK for something else.
void CPropSheet::DiscardEdits() {
  // From the file itself: an Apply whose save failed has written its values into
  // the document, and they were never saved.
  document_.Load();
  values_.running.autostart = autostart_.GetAutoStartState() ? 1 : 0;
  keys_.LoadSettings();
  for (CPropertyPage* page : pages_) {
    page->FillControls();
    page->ApplyEnableRules();
  }
  apply_->setEnabled(false);
}

void CPropSheet::reject() {
  DiscardEdits();
  HideToTray();
}

void CPropSheet::closeEvent(QCloseEvent* event) {
  // The close box never closes the dialog: quitting only goes through ExitFromTray and
  // quitRequested.
  event->ignore();
  DiscardEdits();
  HideToTray();
}

bool CPropSheet::OnApply() {
  // Only the current page is read, because the other pages were read when the operator left them
  // (see OnTabChanged).
  if (!pages_[current_tab_]->ReadControls()) return false;
  if (!keys_.ApplySettings()) return false;
  // Apply turns off only after the controls were read and the settings applied.
  apply_->setEnabled(false);
  return true;
}

void CPropSheet::ExitFromTray() {
  if (server_.IsServerRunning()) {
    // With the server running, Cancel keeps the console open; OK stops the server before the
    // console quits.
    if (boxes_.Show(texts::kExitQuestion, texts::kCaptionQuestion, Buttons::kOkCancel) != kIdOk) return;
    sequences_.Stop();
  }
  tray_.hide();
  // main connects this with a queued connection, so the exit happens after this handler returns.
  emit quitRequested(0);
}

void CPropSheet::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
  // A single click shows the window where it was; a double click puts it back at the first
  // rectangle.
  if (reason == QSystemTrayIcon::Trigger) ShowWindow(false);
  else if (reason == QSystemTrayIcon::DoubleClick) ShowWindow(true);
}

void CPropSheet::SettingChanged() { apply_->setEnabled(keys_.IsSettingsModified()); }

CPropertyPage* CPropSheet::PageOf(Page page) const {
  for (CPropertyPage* candidate : pages_)
    if (candidate->layout().page == page) return candidate;
  return nullptr;
}

void CPropSheet::ActivatePage(Page page) {
  // Every page whose layout matches gets selected in turn, so the last match ends up as the
  // current tab.
  for (size_t n = 0; n < pages_.size(); ++n)
    if (pages_[n]->layout().page == page) tabs_->setCurrentIndex(static_cast<int>(n));
}

void CPropSheet::FocusControl(int control_id) {
  // Only the current page's controls are searched for the id.
  if (QWidget* control = pages_[current_tab_]->Control(control_id)) control->setFocus();
}

// A page whose texts cannot be read (one over its limit) keeps the operator on it.
void CPropSheet::OnTabChanged(int index) {
  // Setting the index that is already current brings nothing to do.
  if (index == current_tab_) return;
  if (!pages_[current_tab_]->ReadControls()) {
    // Blocks currentChanged while the tab goes back, so this handler is not entered again by its
    // own change.
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentIndex(current_tab_);
    return;
  }
  current_tab_ = index;
}

}  // namespace tolmara::console::ui

// 高级设置: the settings only the daemon reads, with the [Clients] list. Each
// client is added or edited in a small dialog that refuses what the daemon would
// leave out, with the daemon's words; the list's changes count like any edit.
#pragma once
#include <QDialog>
#include <functional>
#include <string>

#include "console/ui/property_page.h"

class QLineEdit;
class QTreeWidget;

namespace tolmara::console::ui {

class CAdvancedPage : public CPropertyPage {
  Q_OBJECT

 public:
  CAdvancedPage(SettingsPages& values, const DialogUnits& units, PageHost& host, QWidget* parent = nullptr);

  void FillControls() override;

  // Puts ENTRY at the end of the list, or at INDEX in place of what stands there;
  // false, after telling the operator why, when the daemon could not use it.
  bool AddClient(const ClientEntry& entry) { return PutClient(-1, entry); }
  bool EditClient(int index, const ClientEntry& entry) { return PutClient(index, entry); }
  void RemoveClient(int index);
  QTreeWidget* client_list() const;

 private:
  bool PutClient(int index, const ClientEntry& entry);
  void OnAdd();
  void OnEdit();
  void OnRemove();
  void ClientsChanged();
  int SelectedClient() const;
  // What the entry dialog asks of an entry meant for INDEX (-1: a new one).
  std::function<std::string(const ClientEntry&)> RefusalFor(int index);

  const DialogUnits& units_;
};

// The dialog for one client: its name and its address or range. OK keeps it
// open, with the reason in a message box, until ACCEPTABLE finds nothing wrong.
class ClientEntryDialog : public QDialog {
  Q_OBJECT

 public:
  ClientEntryDialog(const QString& title, const ClientEntry& initial, const DialogUnits& units,
                    std::function<std::string(const ClientEntry&)> refusal, MessageBoxes& boxes,
                    QWidget* parent = nullptr);
  ClientEntry entry() const;
  void accept() override;

 private:
  QLineEdit* name_;
  QLineEdit* address_;
  std::function<std::string(const ClientEntry&)> refusal_;
  MessageBoxes& boxes_;
};

}  // namespace tolmara::console::ui

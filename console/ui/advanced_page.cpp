/*
 * Runs the advanced page's client list and the dialog that adds or edits one client. The page's
 * only copy of the list is values().advanced.clients. Every add, edit or remove changes that
 * vector, then ClientsChanged refills the tree from it and tells the host a setting changed.
 * Entries are trimmed before ClientEntryRefusal judges them, both when the dialog's OK is pressed
 * and again when the page stores them, so a refused entry never enters the list. The dialog builds
 * its controls from ClientDialogControls and finds its two edits by control id.
 */
#include "console/ui/advanced_page.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "console/client_list_rules.h"
#include "console/console_texts.h"
#include "console/ui/limit_validator.h"

namespace tolmara::console::ui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Q(const char* text) { return QString::fromUtf8(text); }

// Trimmed, as the settings file reads a key and a value.
ClientEntry Trimmed(const ClientEntry& entry) {
  // Both parts are trimmed with Qt's whitespace rules, so the refusal check and the stored list
  // see the same text.
  return {QString::fromStdString(entry.name).trimmed().toStdString(),
          QString::fromStdString(entry.address).trimmed().toStdString()};
}

}  // namespace

CAdvancedPage::CAdvancedPage(SettingsPages& values, const DialogUnits& units, PageHost& host, QWidget* parent)
    : CPropertyPage(LayoutOf(Page::kAdvanced), values, units, host, parent), units_(units) {
  connect(ControlAs<QPushButton>(control::kClientAdd), &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(ControlAs<QPushButton>(control::kClientEdit), &QPushButton::clicked, this, [this] { OnEdit(); });
  connect(ControlAs<QPushButton>(control::kClientRemove), &QPushButton::clicked, this, [this] { OnRemove(); });
  connect(client_list(), &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
  FillControls();
}

QTreeWidget* CAdvancedPage::client_list() const { return ControlAs<QTreeWidget>(control::kClientList); }

void CAdvancedPage::FillControls() {
  CPropertyPage::FillControls();
  QTreeWidget* list = client_list();
  // Signals are blocked while the tree is cleared and refilled, so rebuilding raises no item or
  // selection signals.
  const QSignalBlocker quiet(list);
  list->clear();
  for (const ClientEntry& client : values().advanced.clients)
    list->addTopLevelItem(new QTreeWidgetItem({Q(client.name), Q(client.address)}));
  ControlAs<QLabel>(control::kClientListNote)->setText(Q(ClientListNote(values().advanced)));
}

bool CAdvancedPage::PutClient(int index, const ClientEntry& entry) {
  const ClientEntry trimmed = Trimmed(entry);
  auto& clients = values().advanced.clients;
  const std::string refusal = ClientEntryRefusal(clients, index, trimmed);
  if (!refusal.empty()) {
    host().Boxes().Show(refusal, "", Buttons::kOk, Icon::kWarning);
    return false;
  }
  // An index of -1, as AddClient passes, appends; any other index replaces the entry stored there.
  if (index < 0) clients.push_back(trimmed);
  else clients[static_cast<size_t>(index)] = trimmed;
  ClientsChanged();
  return true;
}

void CAdvancedPage::RemoveClient(int index) {
  auto& clients = values().advanced.clients;
  // An out-of-range index, including -1 when no row is selected, removes nothing and reports no
  // change.
  if (index < 0 || index >= static_cast<int>(clients.size())) return;
  clients.erase(clients.begin() + index);
  ClientsChanged();
}

void CAdvancedPage::ClientsChanged() {
  FillControls();
  host().SettingChanged();
}

int CAdvancedPage::SelectedClient() const {
  QTreeWidgetItem* item = client_list()->currentItem();
  // The row's position matches its index in clients, because FillControls adds the rows in list
  // order.
  return item == nullptr ? -1 : client_list()->indexOfTopLevelItem(item);
}

std::function<std::string(const ClientEntry&)> CAdvancedPage::RefusalFor(int index) {
  // The list is read when OK is pressed, not when the dialog opens, so the check sees the list as
  // it is at that moment.
  return [this, index](const ClientEntry& entry) {
    return ClientEntryRefusal(values().advanced.clients, index, Trimmed(entry));
  };
}

void CAdvancedPage::OnAdd() {
  ClientEntryDialog dialog(Q(texts::kClientDialogAdd), {}, units_, RefusalFor(-1), host().Boxes(), this);
  if (dialog.exec() == QDialog::Accepted) AddClient(dialog.entry());
}

void CAdvancedPage::OnEdit() {
  const int index = SelectedClient();
  // With no row selected, no dialog opens.
  if (index < 0) return;
  ClientEntryDialog dialog(Q(texts::kClientDialogEdit), values().advanced.clients[static_cast<size_t>(index)], units_,
                           RefusalFor(index), host().Boxes(), this);
  if (dialog.exec() == QDialog::Accepted) EditClient(index, dialog.entry());
}

void CAdvancedPage::OnRemove() { RemoveClient(SelectedClient()); }

ClientEntryDialog::ClientEntryDialog(const QString& title, const ClientEntry& initial, const DialogUnits& units,
                                     std::function<std::string(const ClientEntry&)> refusal, MessageBoxes& boxes,
                                     QWidget* parent)
    : QDialog(parent), refusal_(std::move(refusal)), boxes_(boxes) {
  setWindowTitle(title);
  auto* body = new QWidget(this);
  body->setFixedSize(units.Size(kClientDialogWidth, kClientDialogHeight - 22));
  for (const ControlSpec& spec : ClientDialogControls()) {
    QWidget* widget = nullptr;
    if (spec.kind == ControlKind::kLabel) {
      widget = new QLabel(Q(spec.text), body);
    } else {
      auto* edit = new QLineEdit(body);
      edit->setValidator(new LimitValidator(edit, spec.limit, false));
      // Naming each edit by its control id lets findChild fetch the name and address edits below.
      edit->setObjectName(QString::number(spec.id));
      widget = edit;
    }
    widget->setGeometry(units.Rect(spec.x, spec.y, spec.width, spec.height));
  }
  name_ = body->findChild<QLineEdit*>(QString::number(control::kClientName));
  address_ = body->findChild<QLineEdit*>(QString::number(control::kClientAddress));
  name_->setText(Q(initial.name));
  address_->setText(Q(initial.address));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &ClientEntryDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ClientEntryDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(body);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

ClientEntry ClientEntryDialog::entry() const { return {name_->text().toStdString(), address_->text().toStdString()}; }

void ClientEntryDialog::accept() {
  const std::string refusal = refusal_(entry());
  if (refusal.empty()) return QDialog::accept();
  boxes_.Show(refusal, "", Buttons::kOk, Icon::kWarning);
  (refusal.rfind("Clients/", 0) == 0 ? address_ : name_)->setFocus();
}

}  // namespace tolmara::console::ui

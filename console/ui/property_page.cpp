/*
 * Builds one page from a PageLayout: Build makes each control at its pixel rectangle, and controls
 * with an id are kept in controls_ under that id. Wire connects the bound edits, check boxes and
 * index combos to OnSettingChanged, which reads every binding into the shared SettingsPages and
 * then lets the host re-evaluate Apply. FillControls writes those values back with signals
 * blocked, so refilling never counts as an edit. Edits listed in trimmed_on_focus_out are trimmed
 * when they lose focus.
 */
#include "console/ui/property_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <cstdio>

#include "console/console_texts.h"
#include "console/page_rules.h"
#include "console/ui/limit_validator.h"

namespace tolmara::console::ui {
namespace {

// Two overloads: std::string values from the settings, and UTF-8 literals.
QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Q(const char* text) { return QString::fromUtf8(text); }

// A linear search of the layout; null when no control there has the id.
const ControlSpec* SpecOf(const PageLayout& layout, int id) {
  for (const ControlSpec& spec : layout.controls)
    if (spec.id == id) return &spec;
  return nullptr;
}

}  // namespace

CPropertyPage::CPropertyPage(const PageLayout& layout, SettingsPages& values, const DialogUnits& units,
                             PageHost& host, QWidget* parent)
    : QWidget(parent), layout_(layout), values_(values), host_(host) {
  setObjectName(QString::number(layout.dialog_id));
  setFixedSize(units.Size(kPageWidth, kPageHeight));
  for (const ControlSpec& spec : layout.controls) {
    QWidget* widget = Build(spec, units);
    // Controls without an id, such as fixed labels, are built but never registered, so Control
    // cannot reach them.
    if (spec.id != kNoId) {
      widget->setObjectName(QString::number(spec.id));
      controls_[spec.id] = widget;
    }
  }
  for (const Binding& binding : layout.bindings) Wire(binding);
  // Only works after the registration above, since Control looks the id up in controls_.
  for (int id : layout.trimmed_on_focus_out) Control(id)->installEventFilter(this);
  // Fills from the values as they are at construction; the sheet refills once the settings are
  // loaded.
  FillControls();
  ApplyEnableRules();
}

QWidget* CPropertyPage::Build(const ControlSpec& spec, const DialogUnits& units) {
  QWidget* widget = nullptr;
  QRect rect = units.Rect(spec.x, spec.y, spec.width, spec.height);
  switch (spec.kind) {
    case ControlKind::kLabel:
      widget = new QLabel(Q(spec.text), this);
      break;
    case ControlKind::kGroup:
      widget = new QGroupBox(Q(spec.text), this);
      break;
    case ControlKind::kEdit: {
      auto* edit = new QLineEdit(this);
      // The validator is parented to the edit; digits-only is the style bit converted to bool.
      edit->setValidator(new LimitValidator(edit, spec.limit, spec.style & kStyleDigits));
      edit->setProperty("limit", spec.limit);
      if (spec.style & kStylePassword) edit->setEchoMode(QLineEdit::Password);
      widget = edit;
      break;
    }
    case ControlKind::kCombo: {
      auto* combo = new QComboBox(this);
      for (const char* item : spec.items) combo->addItem(Q(item));
      // Starts with no selection until FillControls sets an index.
      combo->setCurrentIndex(-1);
      // The template's height includes the dropped list; the closed box is one line.
      rect.setHeight(combo->sizeHint().height());
      widget = combo;
      break;
    }
    case ControlKind::kCheck:
      widget = new QCheckBox(Q(spec.text), this);
      break;
    case ControlKind::kButton:
      widget = new QPushButton(Q(spec.text), this);
      break;
    case ControlKind::kList: {
      auto* list = new QTreeWidget(this);
      list->setColumnCount(2);
      list->setHeaderLabels({Q("名称"), Q("地址或网段")});
      list->setRootIsDecorated(false);
      list->header()->setStretchLastSection(true);
      // The name column is 50 dialog units wide, 87 pixels at a base width of 7; the address
      // column takes the rest.
      list->setColumnWidth(0, units.Size(50, 0).width());
      widget = list;
      break;
    }
  }
  widget->setGeometry(rect);
  return widget;
}

void CPropertyPage::Wire(const Binding& binding) {
  QWidget* widget = Control(binding.id);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // textChanged also fires on programmatic setText, which is why FillControls blocks signals.
    connect(edit, &QLineEdit::textChanged, this, [this] { OnSettingChanged(); });
  } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
    // clicked fires only on the operator's click, not on setChecked; the enable rules are applied
    // before the values are read.
    connect(check, &QCheckBox::clicked, this, [this] {
      ApplyEnableRules();
      OnSettingChanged();
    });
  } else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && binding.exchange == Exchange::kIndex) {
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { OnSettingChanged(); });
  }
  // A combo exchanged by item text is the template choice, which its page handles.
}

QWidget* CPropertyPage::Control(int id) const {
  auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

bool CPropertyPage::ReadControls() {
  for (const Binding& binding : layout_.bindings) {
    QWidget* widget = Control(binding.id);
    switch (binding.exchange) {
      case Exchange::kText: {
        auto* edit = qobject_cast<QLineEdit*>(widget);
        const int limit = SpecOf(layout_, binding.id)->limit;
        // The validator lets a text loaded longer than its limit be shortened but not grow, so a
        // 40-character text with a limit of 32 can still stay here; it is refused with a message
        // and selected for correction.
        if (limit > 0 && edit->text().size() > limit) {
          char message[128];
          std::snprintf(message, sizeof message, texts::kTextTooLong, limit);
          // An empty caption makes the box show the application title.
          host_.Boxes().Show(message, "", Buttons::kOk);
          edit->setFocus();
          edit->selectAll();
          return false;
        }
        // Converts from QString to std::string, so the stored text is UTF-8.
        binding.text(values_) = edit->text().toStdString();
        break;
      }
      case Exchange::kSwitch:
        binding.number(values_) = qobject_cast<QCheckBox*>(widget)->isChecked() ? 1 : 0;
        break;
      case Exchange::kIndex:
        binding.number(values_) = qobject_cast<QComboBox*>(widget)->currentIndex();
        break;
      case Exchange::kItemText:
        binding.text(values_) = qobject_cast<QComboBox*>(widget)->currentText().toStdString();
        break;
    }
  }
  return true;
}

void CPropertyPage::FillControls() {
  for (const Binding& binding : layout_.bindings) {
    QWidget* widget = Control(binding.id);
    // Each widget is silenced only while it is written, so the fill raises no change
    // notifications.
    const QSignalBlocker quiet(widget);
    switch (binding.exchange) {
      case Exchange::kText:
        qobject_cast<QLineEdit*>(widget)->setText(Q(binding.text(values_)));
        break;
      case Exchange::kSwitch:
        qobject_cast<QCheckBox*>(widget)->setChecked(binding.number(values_) != 0);
        break;
      case Exchange::kIndex:
        // An index of -1 leaves the combo with no selection.
        qobject_cast<QComboBox*>(widget)->setCurrentIndex(binding.number(values_));
        break;
      case Exchange::kItemText:
        qobject_cast<QComboBox*>(widget)->setCurrentIndex(
            TemplateItemIndex(SpecOf(layout_, binding.id)->items, binding.text(values_)));
        break;
    }
  }
}

void CPropertyPage::ApplyEnableRules() {
  for (const EnableRule& rule : layout_.enable_rules) {
    // Each rule follows one check box: its dependents are enabled exactly while it is checked.
    const bool on = ControlAs<QCheckBox>(rule.check_id)->isChecked();
    for (int id : rule.dependents) Control(id)->setEnabled(on);
  }
}

void CPropertyPage::OnSettingChanged() {
  // When a text is over its limit, the host is not asked, so Apply keeps the state it had.
  if (!ReadControls()) return;
  host_.SettingChanged();
}

void CPropertyPage::TrimField(int id) {
  // Every control is read first, so the value that is trimmed is the one the edit shows.
  if (!ReadControls()) return;
  for (const Binding& binding : layout_.bindings)
    if (binding.id == id) binding.text(values_) = TrimWhiteSpace(binding.text(values_));
  FillControls();
  host_.SettingChanged();
}

bool CPropertyPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    // The id is the object name given to the control at construction.
    const int id = watched->objectName().toInt();
    TrimField(id);
  }
  // Returns the base class's answer, so the focus-out still reaches the edit.
  return QWidget::eventFilter(watched, event);
}

}  // namespace tolmara::console::ui

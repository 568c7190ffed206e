// One page of the sheet, built from its dialog template: each control at its
// dialog-unit rectangle with its id as object name, exchanging its values with
// the page's plain members in both directions.
#pragma once
#include <QWidget>
#include <map>

#include "console/message_boxes.h"
#include "console/page_layouts.h"
#include "console/ui/dialog_units.h"

namespace tolmara::console::ui {

// What a page needs of its sheet.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // Asks whether anything differs from what is stored and switches Apply accordingly.
  virtual void SettingChanged() = 0;
  virtual MessageBoxes& Boxes() = 0;
};

class CPropertyPage : public QWidget {
  Q_OBJECT

 public:
  CPropertyPage(const PageLayout& layout, SettingsPages& values, const DialogUnits& units, PageHost& host,
                QWidget* parent = nullptr);

  const PageLayout& layout() const { return layout_; }
  QWidget* Control(int id) const;
  template <typename T>
  T* ControlAs(int id) const {
    return qobject_cast<T*>(Control(id));
  }

  // Controls into members; false, after telling the operator, when a text is over its limit.
  bool ReadControls();
  // Members into controls, without raising change notifications.
  virtual void FillControls();
  void ApplyEnableRules();
  // The handler every change runs: read the controls, then ask the sheet.
  void OnSettingChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  PageHost& host() { return host_; }
  SettingsPages& values() { return values_; }

 private:
  QWidget* Build(const ControlSpec& spec, const DialogUnits& units);
  void Wire(const Binding& binding);
  void TrimField(int id);

  const PageLayout& layout_;
  SettingsPages& values_;
  PageHost& host_;
  std::map<int, QWidget*> controls_;
};

}  // namespace tolmara::console::ui

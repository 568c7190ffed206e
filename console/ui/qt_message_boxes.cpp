/*
 * Shows the console's message boxes as modal QMessageBox windows. RowsOf turns a Buttons choice
 * into button texts, roles and result ids; Show adds those buttons, runs the box, and maps the
 * clicked button back to its id.
 */
#include "console/ui/qt_message_boxes.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "console/ui/dialog_units.h"

namespace tolmara::console::ui {
namespace {

struct ButtonRow {
  const char* text;
  QMessageBox::ButtonRole role;
  int result;
};

// kOk, and any value not listed, gives the single OK row.
std::vector<ButtonRow> RowsOf(Buttons buttons) {
  switch (buttons) {
    case Buttons::kOkCancel:
      return {{"确定", QMessageBox::AcceptRole, kIdOk}, {"取消", QMessageBox::RejectRole, kIdCancel}};
    case Buttons::kYesNo:
      return {{"是(&Y)", QMessageBox::YesRole, kIdYes}, {"否(&N)", QMessageBox::NoRole, kIdNo}};
    case Buttons::kOk:
      break;
  }
  return {{"确定", QMessageBox::AcceptRole, kIdOk}};
}

}  // namespace

int QtMessageBoxes::Show(const std::string& text, const std::string& caption, Buttons buttons, Icon icon) {
  QMessageBox box;
  box.setFont(DialogFont());
  box.setWindowTitle(caption.empty() ? QCoreApplication::applicationName() : QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  // An OK-only box with no icon of its own shows a warning; boxes with two buttons show a
  // question.
  if (icon == Icon::kInformation) box.setIcon(QMessageBox::Information);
  else if (icon == Icon::kWarning || buttons == Buttons::kOk) box.setIcon(QMessageBox::Warning);
  else box.setIcon(QMessageBox::Question);
  const std::vector<ButtonRow> rows = RowsOf(buttons);
  std::vector<QPushButton*> added;
  for (const ButtonRow& row : rows) added.push_back(box.addButton(QString::fromUtf8(row.text), row.role));
  // The first button is the default and the last answers Escape; with OK alone, both are OK.
  box.setDefaultButton(added.front());
  box.setEscapeButton(added.back());
  box.exec();
  for (size_t n = 0; n < rows.size(); ++n)
    if (box.clickedButton() == added[n]) return rows[n].result;
  // A box that closes without a click matching a row returns the last row's id: Cancel, No, or OK.
  return rows.back().result;
}

}  // namespace tolmara::console::ui

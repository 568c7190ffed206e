// Dialog units to pixels, as a dialog template is laid out: x by the dialog
// font's average character width / 4, y by its character height / 8.
#pragma once
#include <QFont>
#include <QRect>
#include <QSize>

namespace tolmara::console::ui {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  QRect Rect(int x, int y, int width, int height) const;
  QSize Size(int width, int height) const { return Rect(0, 0, width, height).size(); }
  int base_width() const { return base_width_; }
  int base_height() const { return base_height_; }

 private:
  int base_width_;
  int base_height_;
};

// The font every page and dialog of the console is laid out with.
QFont DialogFont();

}  // namespace tolmara::console::ui

/*
 * Converts dialog-template units to pixels from the dialog font's letter widths and line height,
 * and supplies the console's common font.
 */
#include "console/ui/dialog_units.h"

#include <QFontMetrics>
#include <QStringList>

namespace tolmara::console::ui {

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // The average width over the 52 Latin letters, rounded, as the system measures it.
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // letters / 26 is twice the average width, so adding 1 and halving rounds it: a total of 390
  // gives 15 and then 8 (average 7.5), and 377 gives 14 and then 7.
  base_width_ = (letters / 26 + 1) / 2;
  base_height_ = metrics.height();
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  const int left = x * base_width_ / 4, top = y * base_height_ / 8;
  // Both edges are scaled from the origin and then subtracted, so neighbouring rectangles share an
  // edge; with base width 7, x 10 and width 50 give left 17, right 105 and width 88.
  const int right = (x + width) * base_width_ / 4, bottom = (y + height) * base_height_ / 8;
  return QRect(left, top, right - left, bottom - top);
}

QFont DialogFont() {
  QFont font;
  QStringList families;
  families << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("Noto Sans") << QStringLiteral("Sans Serif");
  font.setFamilies(families);
  font.setPointSize(9);
  return font;
}

}  // namespace tolmara::console::ui

/*
 * Draws the console icon at 16, 32 and 48 pixels into one QIcon, so Qt can pick the nearest size
 * for the window or the tray.
 */
#include "console/ui/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace tolmara::console::ui {

// Drawn rather than shipped: a white "T" on a blue rounded square.
QIcon ConsoleIcon() {
  QIcon icon;
  for (int side : {16, 32, 48}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x5f, 0xb0));
    painter.setPen(Qt::NoPen);
    // The corner radius is a fifth of the side, 6.4 at 32 pixels.
    painter.drawRoundedRect(QRectF(0, 0, side, side), side / 5.0, side / 5.0);
    QFont font;
    font.setBold(true);
    // The letter is three quarters of the side: 12, 24 or 36 pixels.
    font.setPixelSize(side * 3 / 4);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, QStringLiteral("T"));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace tolmara::console::ui

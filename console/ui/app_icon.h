// The console's icon, for its window and the tray.
#pragma once
#include <QIcon>

namespace tolmara::console::ui {

QIcon ConsoleIcon();

}  // namespace tolmara::console::ui

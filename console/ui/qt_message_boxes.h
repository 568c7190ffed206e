// The console's message boxes on the screen; an empty caption shows the
// application title, the program file's name without extension.
#pragma once
#include "console/message_boxes.h"

namespace tolmara::console::ui {

class QtMessageBoxes : public MessageBoxes {
 public:
  int Show(const std::string& text, const std::string& caption, Buttons buttons,
           Icon icon = Icon::kAsButtons) override;
};

}  // namespace tolmara::console::ui

// Every message box of the console goes through this, so rules can be driven
// without a screen and the Qt console shows them for real.
#pragma once
#include <string>

namespace tolmara::console {

enum class Buttons { kOk, kOkCancel, kYesNo };
// kAsButtons: a warning with OK alone, a question with two buttons.
enum class Icon { kAsButtons, kInformation, kWarning };
enum MessageResult { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // An empty caption stands for the application title.
  virtual int Show(const std::string& text, const std::string& caption, Buttons buttons,
                   Icon icon = Icon::kAsButtons) = 0;
};

}  // namespace tolmara::console

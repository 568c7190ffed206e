#include "console/ui/limit_validator.h"

namespace tolmara::console::ui {

QValidator::State LimitValidator::validate(QString& input, int&) const {
  if (digits_only_) {
    for (QChar c : input)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
  }
  // validate() sees the text as it would become; the edit still holds the old one.
  if (limit_ > 0 && input.size() > limit_ && input.size() >= edit_->text().size()) return Invalid;
  return Acceptable;
}

}  // namespace tolmara::console::ui

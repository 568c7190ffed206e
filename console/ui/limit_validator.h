// An edit's limit and digits-only style while typing: a text that would grow
// beyond the limit is refused, while one loaded longer can still be shortened.
#pragma once
#include <QLineEdit>
#include <QValidator>

namespace tolmara::console::ui {

class LimitValidator : public QValidator {
 public:
  LimitValidator(QLineEdit* edit, int limit, bool digits_only)
      : QValidator(edit), edit_(edit), limit_(limit), digits_only_(digits_only) {}
  State validate(QString& input, int& position) const override;

 private:
  QLineEdit* edit_;
  int limit_;
  bool digits_only_;
};

}  // namespace tolmara::console::ui

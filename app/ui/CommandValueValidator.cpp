#include "app/ui/CommandValueValidator.h"

namespace quillon {

QValidator::State CommandValueValidator::validate(QString& input, int& /*pos*/) const {
  const std::string value = input.toStdString();
  return cmd::CommandValueProblem(what_, value, line_(value)).empty() ? Acceptable : Invalid;
}

}  // namespace quillon

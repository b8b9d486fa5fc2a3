/*
 * Judges the text by the command line it would produce and keeps the reason for the last refusal.
 */
#include "app/ui/CommandValueValidator.h"

#include <algorithm>

#include "app/ui/AppTexts.h"

namespace quillon {

QValidator::State CommandValueValidator::validate(QString& input, int& /*pos*/) const {
  const std::string value = input.toStdString();
  const std::string problem = cmd::CommandValueProblem(what_, value, line_(value));
  if (problem.empty()) return Acceptable;
  const bool control =
      std::any_of(input.begin(), input.end(), [](QChar ch) { return ch.category() == QChar::Other_Control; });
  lastRefusal_ = control ? QString::fromUtf8(texts::kLineBreakRefused) : QString::fromStdString(problem);
  // Invalid rather than Intermediate makes the text box drop the edit and emit inputRejected.
  return Invalid;
}

}  // namespace quillon

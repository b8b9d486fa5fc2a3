#pragma once
// Keeps a text box to what its command line can carry: no control characters (typed, pasted
// or dropped) and no more bytes than the line has room for. The transaction checks the value
// again before it sends anything; this only stops the mistake where it is made.
#include <QValidator>

#include "protocol/CommandValue.h"

namespace quillon {

class CommandValueValidator : public QValidator {
 public:
  // Builds the command line around a value, as the sender does.
  using LineBuilder = std::string (*)(std::string_view value);

  CommandValueValidator(const cmd::CommandValue& what, LineBuilder line, QObject* parent)
      : QValidator(parent), what_(what), line_(line) {}

  State validate(QString& input, int& pos) const override;
  // Why the last refused text was refused; empty while nothing was.
  const QString& LastRefusal() const { return lastRefusal_; }

 private:
  cmd::CommandValue what_;
  LineBuilder line_;
  mutable QString lastRefusal_;
};

}  // namespace quillon

#include "download/ui/WrappedLabel.h"

#include <algorithm>

namespace quillon {

WrappedLabel::WrappedLabel(int lines, QWidget* parent) : QLabel(parent), lines_(lines) {
  setWordWrap(true);
  // A short text sits at the top of its room, where the eye looks after the line above.
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

int WrappedLabel::heightForWidth(int width) const {
  const int reserved = lines_ * fontMetrics().lineSpacing() + 2 * (frameWidth() + margin());
  return std::max(QLabel::heightForWidth(width), reserved);
}

QSize WrappedLabel::minimumSizeHint() const {
  const QSize least = QLabel::minimumSizeHint();
  return {least.width(), std::max(least.height(), heightForWidth(width() > 0 ? width() : least.width()))};
}

void WrappedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  // A new width may need another number of lines: the layout has to ask again.
  const int height = minimumSizeHint().height();
  if (height != askedHeight_) {
    askedHeight_ = height;
    updateGeometry();
  }
}

}  // namespace quillon

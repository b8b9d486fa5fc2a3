#include "download/ui/WrappedLabel.h"

#include <algorithm>

namespace quillon {

WrappedLabel::WrappedLabel(int lines, QWidget* parent) : QLabel(parent), lines_(lines) { setWordWrap(true); }

QSize WrappedLabel::minimumSizeHint() const {
  const QSize least = QLabel::minimumSizeHint();
  const int frame = 2 * (frameWidth() + margin());
  const int reserved = lines_ * fontMetrics().lineSpacing() + frame;
  const int needed = width() > 0 ? heightForWidth(width()) : least.height();
  return {least.width(), std::max({least.height(), reserved, needed})};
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

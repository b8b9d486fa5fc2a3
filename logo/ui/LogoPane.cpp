#include "logo/ui/LogoPane.h"

#include <QPainter>

namespace quillon {

CLogoPane::CLogoPane(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  const int frame = 2 * frameWidth();
  setFixedSize(kWidth + frame, kHeight + frame);
}

void CLogoPane::SetImage(QImage image) {
  m_image = std::move(image);
  update();
}

void CLogoPane::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (m_image.isNull()) return;
  QPainter painter(this);
  const QRect area = contentsRect();
  painter.setClipRect(area);
  painter.drawImage(area.topLeft(), m_image);
}

}  // namespace quillon

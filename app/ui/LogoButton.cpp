/*
 * Prepares a picture for the logo and paints it. LoadPicture takes the file's image, or the drawn
 * built-in one when loading fails, and hands it to SetPicture, which clears the key colour, limits
 * the size and stores a pixmap. paintEvent and sizeHint then work from that pixmap.
 */
#include "app/ui/LogoButton.h"

#include <QFont>
#include <QPainter>

namespace quillon {

QImage BuiltInLogoImage() {
  QImage image(134, 18, QImage::Format_RGB888);
  image.fill(QColor::fromRgb(kLogoTransparentColour));
  QPainter p(&image);
  // Smoothed edges would blend the ink with the key colour, and such pixels would no longer match
  // it exactly in WithTransparentKey.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  const QColor ink(0x1f, 0x3a, 0x68);
  // A small receipt coming out of a printer, then the name.
  p.fillRect(1, 7, 16, 9, ink);
  p.fillRect(4, 1, 10, 7, Qt::white);
  p.setPen(ink);
  p.drawRect(4, 1, 9, 6);
  p.drawLine(6, 3, 11, 3);
  p.drawLine(6, 5, 10, 5);
  p.fillRect(4, 11, 10, 2, Qt::white);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(14);
  font.setBold(true);
  font.setStyleStrategy(QFont::NoAntialias);
  p.setFont(font);
  p.drawText(QRect(22, 0, 112, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillon"));
  p.end();
  return image;
}

QImage WithTransparentKey(const QImage& picture) {
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((row[x] & 0x00FFFFFF) == (kLogoTransparentColour & 0x00FFFFFF)) row[x] = 0;
  }
  return out;
}

CLogoButton::CLogoButton(QWidget* parent) : QAbstractButton(parent) {
  setEnabled(false);
  setFocusPolicy(Qt::NoFocus);
}

void CLogoButton::LoadPicture(const QString& bitmapPath) {
  QImage picture;
  if (!bitmapPath.isEmpty()) picture.load(bitmapPath);
  SetPicture(picture.isNull() ? BuiltInLogoImage() : picture);
}

void CLogoButton::SetPicture(const QImage& picture) {
  // Keyed before scaling: smooth scaling mixes neighbouring pixels, and a mixed key colour would
  // stay visible. An 800 x 100 picture ends as 400 x 50.
  QImage shown = WithTransparentKey(picture);
  // A logo.bmp of any size must leave the window on the screen: a larger one is shown smaller.
  if (shown.width() > kMaxSize.width() || shown.height() > kMaxSize.height())
    shown = shown.scaled(kMaxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  picture_ = QPixmap::fromImage(shown);
  updateGeometry();
  update();
}

QSize CLogoButton::sizeHint() const { return picture_.isNull() ? QSize(134, 18) : picture_.size(); }

void CLogoButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Left-aligned and centred in height: an 18-pixel picture in a 64-pixel button starts at 23.
  p.drawPixmap(0, (height() - picture_.height()) / 2, picture_);
}

}  // namespace quillon

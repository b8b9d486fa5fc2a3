#pragma once
// A framed picture area that shows an image at 1:1, one screen pixel per dot, from its
// top-left corner; a picture larger than the area scrolls. It keeps the image, so the
// picture survives being covered or moved.
#include <QImage>
#include <QScrollArea>

namespace quillon {

class CLogoPane : public QScrollArea {
  Q_OBJECT

 public:
  explicit CLogoPane(QWidget* parent = nullptr);

  void SetImage(QImage image);
  const QImage& Image() const { return picture_; }

  // The area it asks for: a 384-dot logo, the common size, shown whole.
  static constexpr int kWidth = 384;
  static constexpr int kHeight = 240;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  QImage picture_;
};

}  // namespace quillon

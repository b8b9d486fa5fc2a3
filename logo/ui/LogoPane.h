#pragma once
// A framed picture area that shows an image at 1:1 from its top-left corner, clipped at its
// edge. It keeps the image, so the picture survives being covered or moved.
#include <QFrame>
#include <QImage>

namespace quillon {

class CLogoPane : public QFrame {
  Q_OBJECT

 public:
  explicit CLogoPane(QWidget* parent = nullptr);

  void SetImage(QImage image);
  const QImage& Image() const { return m_image; }

  // The visible area: wide enough for a 384-dot logo, which is the common size.
  static constexpr int kWidth = 384;
  static constexpr int kHeight = 240;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_image;
};

}  // namespace quillon

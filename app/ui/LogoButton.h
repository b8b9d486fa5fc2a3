#pragma once
// The main window's logo: a disabled button that shows a picture with one colour
// (red 144, green 255, blue 0) transparent, in its normal colours.
#include <QAbstractButton>
#include <QImage>
#include <QPixmap>

namespace quillon {

inline constexpr QRgb kLogoTransparentColour = 0xFF90FF00;  // red 144, green 255, blue 0

// The program's own 134 x 18 picture, used when there is no logo.bmp.
QImage BuiltInLogoImage();
// The picture with every pixel of the transparent colour made transparent.
QImage WithTransparentKey(const QImage& picture);

class CLogoButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CLogoButton(QWidget* parent = nullptr);

  // The file's picture when it can be read, else the built-in one.
  void LoadPicture(const QString& bitmapPath);
  void SetPicture(const QImage& picture);
  const QPixmap& Picture() const { return picture_; }

  // The most room the picture takes; a larger one is scaled down to fit, shape kept.
  static constexpr QSize kMaxSize{400, 64};

  QSize sizeHint() const override;

 protected:
  // Drawn by hand: a disabled button would otherwise grey its picture out.
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
};

}  // namespace quillon

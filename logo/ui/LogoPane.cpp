/*
 * Shows an image unscaled inside a scroll area. The pane owns the image and the inner view only
 * refers to it, so a new image is assigned in place, and the view is then resized and repainted.
 */
#include "logo/ui/LogoPane.h"

#include <QPainter>
#include <QScrollBar>

namespace quillon {
namespace {

// The picture itself, as large as it is; the scroll area around it shows what fits.
class PictureView final : public QWidget {
 public:
  PictureView(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
  }

 private:
  const QImage& image_;
};

}  // namespace

CLogoPane::CLogoPane(QWidget* parent) : QScrollArea(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setBackgroundRole(QPalette::Window);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Otherwise the scroll area could resize the view itself, and its size would no longer follow
  // the image.
  setWidgetResizable(false);
  auto* view = new PictureView(picture_, this);
  view->resize(0, 0);
  setWidget(view);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CLogoPane::SetImage(QImage image) {
  picture_ = std::move(image);
  widget()->resize(picture_.isNull() ? QSize(0, 0) : picture_.size());
  // An image of the same size causes no resize, so the repaint is asked for explicitly.
  widget()->update();
}

QSize CLogoPane::sizeHint() const {
  const int frame = 2 * frameWidth();
  // With the one-pixel frame the width is 384 + 2 = 386.
  return {kWidth + frame, kHeight + frame + horizontalScrollBar()->sizeHint().height()};
}

QSize CLogoPane::minimumSizeHint() const {
  const int frame = 2 * frameWidth();
  return {kWidth / 4 + frame, kHeight / 4 + frame};
}

}  // namespace quillon

#pragma once
// A word-wrapped label that keeps the room its text needs at its present width, and at least
// `lines` lines. A tab sheet does not pass on the height a wrapped text needs, so a page
// squeezed into a small window would cut such a text off; this one asks for its height.
#include <QLabel>

namespace quillon {

class WrappedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit WrappedLabel(int lines, QWidget* parent = nullptr);

  int heightForWidth(int width) const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int lines_;
  int askedHeight_ = -1;
};

}  // namespace quillon

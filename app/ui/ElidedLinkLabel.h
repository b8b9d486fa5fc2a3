#pragma once
// A one-line link that shows as much of its text as its place allows and elides the rest,
// so that a long configured value cannot widen the window. Once the text is cut, the
// tooltip carries all of it.
#include <QLabel>

namespace quillon {

class CElidedLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit CElidedLinkLabel(QWidget* parent = nullptr);

  // The text is shown as written (never read as markup); `toolTip` is shown while it fits.
  void SetLink(const QString& text, const QString& toolTip);
  void ClearLink();
  const QString& FullText() const { return full_; }
  bool IsElided() const { return elided_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Longest line of the tooltip that shows a cut text whole.
  static constexpr int kToolTipLineLength = 80;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Fit();

  QString full_;
  QString toolTip_;
  bool elided_ = false;
};

}  // namespace quillon

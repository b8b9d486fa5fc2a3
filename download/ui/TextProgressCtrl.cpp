/*
 * Draws a progress bar and lets worker threads move it. A setter called on the widget's own thread
 * changes the numbers at once; from another thread it goes through the handle, which posts it to
 * the relay, and the posted call enters the same setter again on the widget's thread. The range
 * and position are therefore written on that one thread and need no lock.
 */
#include "download/ui/TextProgressCtrl.h"

#include <QPainter>
#include <QThread>
#include <algorithm>

#include "base/ui/UiThreadRelay.h"

namespace quillon {
namespace {

class RelayedProgress final : public ProgressBar {
 public:
  RelayedProgress(std::shared_ptr<UiThreadRelay> relay, CTextProgressCtrl* ctrl)
      : relay_(std::move(relay)), ctrl_(ctrl) {}
  // The relay only runs these while the control is alive, on its thread.
  void SetRange(int lo, int hi) override {
    // Captures a copy of the control's pointer, not `this`: the handle itself may be gone by the
    // time the posted call runs.
    relay_->Post([ctrl = ctrl_, lo, hi] { ctrl->SetRange(lo, hi); });
  }
  void SetPos(int pos) override {
    relay_->Post([ctrl = ctrl_, pos] { ctrl->SetPos(pos); });
  }

 private:
  std::shared_ptr<UiThreadRelay> relay_;
  CTextProgressCtrl* ctrl_;
};

}  // namespace

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent) : QWidget(parent), relay_(std::make_shared<UiThreadRelay>(this)) {
  // The handle shares ownership of the relay but holds the control by bare pointer, so a job that
  // keeps the handle does not keep the widget alive.
  handle_ = std::make_shared<RelayedProgress>(relay_, this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Detaching comes first, while the members and the QWidget base still exist, so no posted call
// meets a half-destroyed control.
CTextProgressCtrl::~CTextProgressCtrl() { relay_->Detach(); }

std::shared_ptr<ProgressBar> CTextProgressCtrl::WorkerHandle() { return handle_; }

bool CTextProgressCtrl::OnOwnThread() const { return QThread::currentThread() == thread(); }

void CTextProgressCtrl::SetRange(int lo, int hi) {
  if (OnOwnThread()) ApplyRange(lo, hi);
  else handle_->SetRange(lo, hi);
}

void CTextProgressCtrl::SetPos(int pos) {
  if (OnOwnThread()) ApplyPos(pos);
  else handle_->SetPos(pos);
}

void CTextProgressCtrl::ApplyRange(int lo, int hi) {
  lo_ = lo;
  // An inverted range becomes an empty one, since std::clamp needs its low bound no higher than
  // its high one: 5..3 is kept as 5..5.
  hi_ = std::max(lo, hi);
  // The old position is carried over, not reset: 80 in 0..100 becomes 12 when the range changes to
  // 0..12.
  pos_ = std::clamp(pos_, lo_, hi_);
  update();
}

void CTextProgressCtrl::ApplyPos(int pos) {
  pos_ = std::clamp(pos, lo_, hi_);
  update();
}

int CTextProgressCtrl::Percent() const {
  if (hi_ <= lo_) return 0;
  // Rounds down, so 100 appears only at the upper end: 7 of 0..12 gives 58. The wider type keeps
  // the product and the difference from overflowing.
  return static_cast<int>(static_cast<long long>(pos_ - lo_) * 100 / (static_cast<long long>(hi_) - lo_));
}

QString CTextProgressCtrl::Text() const { return QString::asprintf("%d%%", Percent()); }

QSize CTextProgressCtrl::sizeHint() const { return {200, fontMetrics().height() + 8}; }

QSize CTextProgressCtrl::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 8, fontMetrics().height() + 4};
}

void CTextProgressCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // drawRect paints one pixel beyond the rectangle's width and height, hence the smaller right and
  // bottom edges.
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  // An inner width of 198 at 3 of 0..12 fills 49 pixels.
  const int filledWidth =
      hi_ > lo_
          ? static_cast<int>(static_cast<long long>(inner.width()) * (pos_ - lo_) / (static_cast<long long>(hi_) - lo_))
          : 0;
  const QRect filled(inner.left(), inner.top(), filledWidth, inner.height());
  const QRect empty(inner.left() + filledWidth, inner.top(), inner.width() - filledWidth, inner.height());

  // Always the active colours: the bar only shows, so a disabled window around a running
  // job must not turn it grey on grey.
  const QPalette& pal = palette();
  const auto colour = [&pal](QPalette::ColorRole role) { return pal.color(QPalette::Active, role); };
  painter.fillRect(inner, colour(QPalette::Base));
  painter.fillRect(filled, colour(QPalette::Highlight));
  painter.setPen(colour(QPalette::Mid));
  painter.drawRect(frame);

  // The same text twice, each clipped to its half, so the colours swap where the fill ends.
  const QString text = Text();
  painter.setClipRect(filled);
  painter.setPen(colour(QPalette::HighlightedText));
  painter.drawText(inner, Qt::AlignCenter, text);
  painter.setClipRect(empty);
  painter.setPen(colour(QPalette::Text));
  painter.drawText(inner, Qt::AlignCenter, text);
}

}  // namespace quillon

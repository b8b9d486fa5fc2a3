#pragma once
// A progress bar that shows its position as a centred percentage, the text inverted over
// the filled part so it stays readable at any position.
#include <QWidget>
#include <memory>

#include "download/ProgressBar.h"

namespace quillon {

class UiThreadRelay;

class CTextProgressCtrl : public QWidget, public ProgressBar {
  Q_OBJECT

 public:
  explicit CTextProgressCtrl(QWidget* parent = nullptr);
  ~CTextProgressCtrl() override;

  // From any thread while the control lives; calls from other threads are applied on the
  // UI thread in the order they were made. A position outside the range is clamped.
  void SetRange(int lo, int hi) override;
  void SetPos(int pos) override;

  // What a download job holds: forwards to this control while it lives, and does nothing
  // once the control is gone, so a job may outlive the page that started it.
  std::shared_ptr<ProgressBar> WorkerHandle();

  int GetPos() const { return pos_; }
  int GetLower() const { return lo_; }
  int GetUpper() const { return hi_; }
  // 0..100; 0 while the range is empty.
  int Percent() const;
  QString Text() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ApplyRange(int lo, int hi);
  void ApplyPos(int pos);
  bool OnOwnThread() const;

  int lo_ = 0;
  int hi_ = 100;
  int pos_ = 0;
  std::shared_ptr<UiThreadRelay> relay_;
  std::shared_ptr<ProgressBar> handle_;
};

}  // namespace quillon

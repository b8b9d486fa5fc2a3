#pragma once
#include <QComboBox>

namespace quillon {

// A drop-down list that announces when it is about to open, so that its items can be
// filled fresh each time.
class CComPortCombo : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;
  void showPopup() override;

 signals:
  void aboutToShowPopup();
};

}  // namespace quillon

#pragma once
// The list of Bluetooth printers that answered with the configured name, when there are
// several: the user picks one.
#include <QDialog>
#include <vector>

#include "base/RemoteDev.h"

class QLabel;
class QTableWidget;

namespace quillon {

class CDlgRemoteDevSelect : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgRemoteDevSelect(QWidget* parent = nullptr);

  // The devices to list; the caller keeps them alive while the dialog runs.
  void SetDeviceList(const std::vector<RemoteDev>* devices);
  // Valid only after the dialog ended with OK.
  int GetChosenIndex() const { return chosen_; }

  QTableWidget* List() const { return list_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnOK();
  void FillList();

  const std::vector<RemoteDev>* devices_ = nullptr;
  int chosen_ = -1;
  QLabel* label_;
  QTableWidget* list_;
};

}  // namespace quillon

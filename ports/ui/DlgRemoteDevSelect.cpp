/*
 * Shows the devices as rows of name and address and hands back the index of one of them.
 * SetDeviceList fills the table, and each showing starts with no row selected. OnOK stores the
 * choice before it closes the dialog, so the index is ready when the caller resumes; Cancel leaves
 * the stored index as it was.
 */
#include "ports/ui/DlgRemoteDevSelect.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/UserInterface.h"
#include "ports/PortTexts.h"
#include "ports/bluetooth/BtAddress.h"

namespace quillon {

CDlgRemoteDevSelect::CDlgRemoteDevSelect(QWidget* parent)
    : QDialog(parent), label_(new QLabel(this)), list_(new QTableWidget(0, 2, this)) {
  setWindowTitle(texts::kChooserTitle);
  label_->setText(texts::kChooserPrompt);

  list_->setHorizontalHeaderLabels({texts::kChooserNameColumn, texts::kChooserAddressColumn});
  list_->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_->setColumnWidth(0, 180);
  list_->setColumnWidth(1, 120);
  list_->verticalHeader()->hide();
  list_->setShowGrid(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);

  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  // OK is checked by hand: without a selection the dialog must stay open.
  connect(ok, &QPushButton::clicked, this, &CDlgRemoteDevSelect::OnOK);
  // Cancel needs no check, so it goes straight to reject.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(list_);
  layout->addWidget(buttons);
  resize(340, 240);
}

void CDlgRemoteDevSelect::SetDeviceList(const std::vector<RemoteDev>* devices) {
  // Only the pointer is kept, but the rows are copies: a later change to the vector shows after
  // another call. Null empties the list.
  devices_ = devices;
  FillList();
}

void CDlgRemoteDevSelect::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  list_->clearSelection();
}

void CDlgRemoteDevSelect::FillList() {
  // Dropping the rows also deletes their items, which the table owns.
  list_->setRowCount(0);
  if (!devices_) return;
  for (const RemoteDev& dev : *devices_) {
    // Rows are appended in vector order, so a row number is also the index into the vector;
    // sorting the table would break that.
    const int row = list_->rowCount();
    list_->insertRow(row);
    list_->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(dev.name)));
    list_->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(FormatBtAddress(dev.address))));
  }
  list_->clearSelection();
  // The current cell is separate from the selection and has to be reset on its own.
  list_->setCurrentItem(nullptr);
}

void CDlgRemoteDevSelect::OnOK() {
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  if (rows.isEmpty()) {
    Ui().ShowMessage(texts::kChooseOneFirst);
    return;
  }
  // Several rows may be selected and their order is not promised, so the topmost wins: rows 4 and
  // 2 give 2.
  int first = rows.front().row();
  for (const QModelIndex& index : rows) first = std::min(first, index.row());
  chosen_ = first;
  accept();
}

}  // namespace quillon

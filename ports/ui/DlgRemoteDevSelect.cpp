#include "ports/ui/DlgRemoteDevSelect.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/UserInterface.h"
#include "ports/bluetooth/BtAddress.h"
#include "ports/PortTexts.h"

namespace quillon {

CDlgRemoteDevSelect::CDlgRemoteDevSelect(QWidget* parent)
    : QDialog(parent), m_label(new QLabel(this)), m_list(new QTableWidget(0, 2, this)) {
  setWindowTitle(texts::kChooserTitle);
  m_label->setText(texts::kChooserPrompt);

  m_list->setHorizontalHeaderLabels({texts::kChooserNameColumn, texts::kChooserAddressColumn});
  m_list->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_list->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_list->setColumnWidth(0, 180);
  m_list->setColumnWidth(1, 120);
  m_list->verticalHeader()->hide();
  m_list->setShowGrid(true);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);

  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  // OK is checked by hand: without a selection the dialog must stay open.
  connect(ok, &QPushButton::clicked, this, &CDlgRemoteDevSelect::OnOK);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_label);
  layout->addWidget(m_list);
  layout->addWidget(buttons);
  resize(340, 240);
}

void CDlgRemoteDevSelect::SetDeviceList(const std::vector<RemoteDev>* devices) {
  m_pDevices = devices;
  FillList();
}

void CDlgRemoteDevSelect::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  m_list->clearSelection();
}

void CDlgRemoteDevSelect::FillList() {
  m_list->setRowCount(0);
  if (!m_pDevices) return;
  for (const RemoteDev& dev : *m_pDevices) {
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    m_list->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(dev.name)));
    m_list->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(FormatBtAddress(dev.address))));
  }
  m_list->clearSelection();
  m_list->setCurrentItem(nullptr);
}

void CDlgRemoteDevSelect::OnOK() {
  const QModelIndexList rows = m_list->selectionModel()->selectedRows();
  if (rows.isEmpty()) {
    Ui().ShowMessage(texts::kChooseOneFirst);
    return;
  }
  int first = rows.front().row();
  for (const QModelIndex& index : rows) first = std::min(first, index.row());
  m_nChosen = first;
  accept();
}

}  // namespace quillon

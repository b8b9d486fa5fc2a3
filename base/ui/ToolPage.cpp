#include "base/ui/ToolPage.h"

namespace quillon {

CToolPage::CToolPage(QWidget* parent) : QWidget(parent) {}

void CToolPage::OnMainMessage(int, std::uint32_t) {}

void CToolPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (initTried_) return;
  initTried_ = true;
  if (!OnInitPage()) return;
  m_bInitDone = true;
  RefreshLanguage();
  // A page first shown while a job runs starts greyed out like the others.
  UpdateLinkActions();
}

void CToolPage::SetLinkBusy(bool busy) {
  linkBusy_ = busy;
  if (m_bInitDone) UpdateLinkActions();
}

}  // namespace quillon

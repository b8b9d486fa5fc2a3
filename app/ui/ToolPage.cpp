/*
 * Runs a page's set-up at its first show event; a set-up that fails is not tried again.
 */
#include "app/ui/ToolPage.h"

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
}

}  // namespace quillon

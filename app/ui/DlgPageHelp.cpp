#include "app/ui/DlgPageHelp.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/ui/HelpText.h"
#include "download/ui/DlgPageUpdate.h"

namespace quillon {

CDlgPageHelp::CDlgPageHelp(QWidget* parent) : CToolPage(parent) {
  // The guide never touches the link: it stays open to read while a job runs.
  setProperty(kStaysUsableDuringJobs, true);
}

bool CDlgPageHelp::OnInitPage() {
  const auto text = LoadHelpText();
  if (!text) return false;
  helpView_ = new QPlainTextEdit(this);
  helpView_->setReadOnly(true);
  // Wrapped to the page, so that no line needs sideways scrolling; the guide's lines are
  // short enough that its lists keep their columns at any usual width.
  helpView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  helpView_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  helpView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  helpView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  helpView_->setFont(mono);
  helpView_->setPlainText(*text);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(helpView_);
  helpView_->show();
  return true;
}

void CDlgPageHelp::RefreshLanguage() {
  if (!m_bInitDone) return;
  helpView_->show();
  QTextCursor cursor = helpView_->textCursor();
  cursor.clearSelection();
  helpView_->setTextCursor(cursor);
  helpView_->ensureCursorVisible();
}

void CDlgPageHelp::showEvent(QShowEvent* event) {
  CToolPage::showEvent(event);
  RefreshLanguage();
  if (helpView_) helpView_->viewport()->update();
}

void CDlgPageHelp::hideEvent(QHideEvent* event) {
  CToolPage::hideEvent(event);
  RefreshLanguage();
}

}  // namespace quillon

#include "app/ui/DlgPageHelp.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/ui/HelpText.h"

namespace quillon {

CDlgPageHelp::CDlgPageHelp(QWidget* parent) : CToolPage(parent) {}

bool CDlgPageHelp::OnInitPage() {
  const auto text = LoadHelpText();
  if (!text) return false;
  m_helpView = new QPlainTextEdit(this);
  m_helpView->setReadOnly(true);
  // Wrapped to the page, so that no line needs sideways scrolling; the guide's lines are
  // short enough that its lists keep their columns at any usual width.
  m_helpView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_helpView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  m_helpView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_helpView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  m_helpView->setFont(mono);
  m_helpView->setPlainText(*text);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_helpView);
  m_helpView->show();
  return true;
}

void CDlgPageHelp::RefreshLanguage() {
  if (!m_bInitDone) return;
  m_helpView->show();
  QTextCursor cursor = m_helpView->textCursor();
  cursor.clearSelection();
  m_helpView->setTextCursor(cursor);
  m_helpView->ensureCursorVisible();
}

void CDlgPageHelp::showEvent(QShowEvent* event) {
  CToolPage::showEvent(event);
  RefreshLanguage();
  if (m_helpView) m_helpView->viewport()->update();
}

void CDlgPageHelp::hideEvent(QHideEvent* event) {
  CToolPage::hideEvent(event);
  RefreshLanguage();
}

}  // namespace quillon

#include "app/ui/DiagnosticLogWindow.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/ui/QtLogBox.h"

namespace quillon {

bool SaveTextFile(const QString& path, const QString& text, QString* error) {
  // Written aside and renamed, so that a failed save never leaves half a file behind.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    if (error) *error = file.errorString();
    return false;
  }
  file.write(text.toUtf8());
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

CDiagnosticLogWindow::CDiagnosticLogWindow(QtLogBox* log, QWidget* parent)
    : QWidget(parent, Qt::Window), m_log(log), m_view(new QPlainTextEdit(this)) {
  setWindowTitle(QStringLiteral("Diagnostic Log"));
  // Closing the main window ends the program even while this one is open.
  setAttribute(Qt::WA_QuitOnClose, false);
  m_view->setReadOnly(true);
  m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  m_view->setFont(mono);

  auto* save = new QPushButton(QStringLiteral("&Save As..."), this);
  auto* clear = new QPushButton(QStringLiteral("C&lear"), this);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  connect(save, &QPushButton::clicked, this, &CDiagnosticLogWindow::OnSave);
  connect(clear, &QPushButton::clicked, this, [this] {
    m_log->clear();
    m_view->clear();
  });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(m_log, &QtLogBox::textAppended, this, [this](const QString& text) {
    if (!isVisible()) return;
    QTextCursor cursor(m_view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
  });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(save);
  buttons->addWidget(clear);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_view);
  layout->addLayout(buttons);
  resize(640, 420);
}

void CDiagnosticLogWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Lines that arrived while the window was closed are picked up here.
  m_view->setPlainText(m_log->toPlainText());
  m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

void CDiagnosticLogWindow::OnSave() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Diagnostic Log"),
                                                    QStringLiteral("quillon-log.txt"),
                                                    QStringLiteral("Text files (*.txt);;All files (*)"));
  if (path.isEmpty()) return;
  QString error;
  if (!SaveTextFile(path, m_log->toPlainText(), &error))
    QMessageBox::warning(this, windowTitle(), QStringLiteral("Could not save the log to %1: %2").arg(path, error));
}

}  // namespace quillon

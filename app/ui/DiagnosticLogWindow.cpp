#include "app/ui/DiagnosticLogWindow.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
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
    : QWidget(parent, Qt::Window), log_(log), view_(new QPlainTextEdit(this)) {
  setWindowTitle(QStringLiteral("Diagnostic Log"));
  // Closing the main window ends the program even while this one is open.
  setAttribute(Qt::WA_QuitOnClose, false);
  view_->setReadOnly(true);
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  view_->setFont(mono);

  auto* save = new QPushButton(QStringLiteral("&Save As..."), this);
  auto* clear = new QPushButton(QStringLiteral("C&lear"), this);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  connect(save, &QPushButton::clicked, this, &CDiagnosticLogWindow::OnSave);
  connect(clear, &QPushButton::clicked, this, [this] {
    log_->clear();
    view_->clear();
  });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  // A tool window closes with Escape, as a dialog does.
  auto* escape = new QShortcut(QKeySequence::Cancel, this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  connect(log_, &QtLogBox::textAppended, this, [this](const QString& text) {
    if (!isVisible()) return;
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
  });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(save);
  buttons->addWidget(clear);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_);
  layout->addLayout(buttons);
  resize(640, 420);
}

void CDiagnosticLogWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Lines that arrived while the window was closed are picked up here.
  view_->setPlainText(log_->toPlainText());
  view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
}

void CDiagnosticLogWindow::OnSave() {
  QFileDialog dialog(this, QStringLiteral("Save Diagnostic Log"), QString(),
                     QStringLiteral("Text files (*.txt);;All files (*)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without an extension is still a text file to whoever opens it later.
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.selectFile(QStringLiteral("quillon-log.txt"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();
  QString error;
  if (!SaveTextFile(path, log_->toPlainText(), &error))
    QMessageBox::warning(this, windowTitle(), QStringLiteral("Could not save the log to %1: %2").arg(path, error));
}

}  // namespace quillon

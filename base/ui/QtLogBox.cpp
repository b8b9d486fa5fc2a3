#include "base/ui/QtLogBox.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QThread>

namespace quillon {

QtLogBox::QtLogBox(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void QtLogBox::AppendText(const std::string& text) {
  // Log lines end in CR LF; the text widget wants bare line feeds.
  QString q = QString::fromStdString(text);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (QThread::currentThread() == thread()) {
    AppendOnUiThread(q);
    return;
  }
  // Queued to this widget: if it is gone before the UI thread gets there, the line is dropped.
  QMetaObject::invokeMethod(
      this, [this, q] { AppendOnUiThread(q); }, Qt::QueuedConnection);
}

void QtLogBox::AppendOnUiThread(const QString& text) {
  // A cursor of our own, so that a selection the user is making stays put.
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  emit textAppended(text);
}

}  // namespace quillon

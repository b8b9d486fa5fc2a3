#pragma once
// Types text into a widget one key at a time, as the keyboard would (each character is its
// own edit, with the widget's own limits applied).
#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace quillon::test {

inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
  }
}

}  // namespace quillon::test

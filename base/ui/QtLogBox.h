#pragma once
// A read-only multi-line log box that lines can be appended to from any thread (a page's
// log box, the main window's diagnostic log).
#include <QPlainTextEdit>

#include "base/UserInterface.h"

namespace quillon {

class QtLogBox : public QPlainTextEdit, public LogBox {
  Q_OBJECT

 public:
  explicit QtLogBox(QWidget* parent = nullptr);

  // From the UI thread the text is in the box when this returns; from other threads it
  // arrives in order once the UI thread gets to it.
  void AppendText(const std::string& text) override;

 signals:
  void textAppended(const QString& text);

 private:
  void AppendOnUiThread(const QString& text);
};

}  // namespace quillon

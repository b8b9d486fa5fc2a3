#pragma once
// A window onto the main window's hidden diagnostic log, so that a technician can read it
// and save it when a download fails.
#include <QWidget>

class QPlainTextEdit;

namespace quillon {

class QtLogBox;

// Writes the text to the file as UTF-8; on failure says why in *error.
bool SaveTextFile(const QString& path, const QString& text, QString* error);

class CDiagnosticLogWindow : public QWidget {
  Q_OBJECT

 public:
  CDiagnosticLogWindow(QtLogBox* log, QWidget* parent = nullptr);

  QPlainTextEdit* View() const { return view_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnSave();

  QtLogBox* log_;
  QPlainTextEdit* view_;
};

}  // namespace quillon

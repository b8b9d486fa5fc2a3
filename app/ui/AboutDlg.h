#pragma once
#include <QDialog>

namespace quillon {

// The about box: the icon, the name and version, one more line, and a button that closes it.
class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace quillon

#pragma once
// The "Help" tab: the operating guide in a read-only view.
#include "base/ui/ToolPage.h"

class QPlainTextEdit;

namespace quillon {

class CDlgPageHelp : public CToolPage {
  Q_OBJECT

 public:
  explicit CDlgPageHelp(QWidget* parent = nullptr);

  void RefreshLanguage() override;

  // Null until the page has been shown once.
  QPlainTextEdit* HelpView() const { return helpView_; }

 protected:
  bool OnInitPage() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QPlainTextEdit* helpView_ = nullptr;
};

}  // namespace quillon

#pragma once
// The "Testing" tab: the printer's self-test page, its aging test, and a console that sends
// typed text or hexadecimal bytes. The page only writes; the history box shows what was sent.
#include <optional>

#include "base/ui/ToolPage.h"
#include "ports/Link.h"
#include "printtest/HexInput.h"
#include "printtest/PrintTests.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace quillon {

class QtLogBox;

class CDlgPageTest : public CToolPage {
  Q_OBJECT

 public:
  // Works on `link` (the desktop's), which outlives the page.
  explicit CDlgPageTest(Link& link, QWidget* parent = nullptr);
  ~CDlgPageTest() override;

  void RefreshLanguage() override;

  void OnStart();
  void OnStop();
  void OnSend();
  void OnClear();

  // Null until the page has been shown once.
  struct Controls {
    QGroupBox* testGroup;
    QRadioButton* selfTest;
    QRadioButton* production;
    QLabel* intervalLabel;
    QComboBox* intervalList;
    QLabel* minutesLabel;
    QPushButton* start;
    QPushButton* stop;
    QGroupBox* consoleGroup;
    QPlainTextEdit* input;
    QCheckBox* hex;
    QCheckBox* newLine;
    QPushButton* send;
    QtLogBox* history;
    QPushButton* clear;
  };
  const Controls& Ctl() const { return ctl_; }

 protected:
  bool OnInitPage() override;
  void UpdateLinkActions() override;

 private:
  void BuildControls();
  void OnTestKindToggled();
  void OnHexToggled(bool on);
  void OnNewLineToggled(bool on);
  void OnInputChanged();
  void ShowInput(const std::string& text);
  // One line for a test button, in the history and the diagnostic log. No result means a port
  // error was raised (its box said so): nothing was sent.
  void NoteTest(std::optional<printtest::SendResult> result, const char* action, const char* sentLine);

  Link& link_;
  Controls ctl_{};
  printtest::ConsoleInput input_;
};

}  // namespace quillon

#pragma once
// The program's own test hook (--drive SCRIPT): works the real window from a script, one step
// a line, as a user would with mouse and keyboard, where no tool can reach the widgets (the
// Windows build under wine). Each step's outcome goes to SCRIPT.log; the first failing step
// ends the program with exit code 1.
//
// Steps (a widget is named page.control, e.g. main.open, param.device, update.langBar):
//   tab N                  show tab N (1-4)
//   choose LIST TEXT       drop the list down, then pick the item that starts with TEXT
//   click NAME             press a button (a box or dialog it opens is served by the next steps)
//   check NAME             tick a check box or choose a radio button
//   type NAME TEXT         replace the text of a box, typed: the box's limits apply
//   file PATH              the next file dialog of the Upgrade tab answers PATH
//   message TEXT           wait for a message box saying TEXT, press OK
//   answer CAPTION         wait for a question box, press the button CAPTION
//   dialog TITLE           wait for the dialog TITLE with its OK button enabled
//   accept                 press OK in that dialog
//   wait-progress NAME [N] wait for a progress bar to fill (or reach N); logs every position
//                          it showed
//   wait-text NAME TEXT    wait for a control's text to contain TEXT
//   title TEXT             the main window's title must be TEXT
//   shot FILE              save a picture of the dialog on top, else of the main window
//   handshake PATH         make PATH.ready, then wait for PATH.done (the test's turn to look)
//   quit                   close the window
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

namespace quillon {

class CQuillonDlg;

class CTestDriver : public QObject {
  Q_OBJECT

 public:
  CTestDriver(CQuillonDlg& window, const QString& scriptPath, QObject* parent = nullptr);

  // Reads the script and starts it on the event loop; false (with a line in the log) when
  // the script cannot be read.
  bool Start();

 private:
  enum class Step { Done, Waiting, Failed };

  void Tick();
  void ScheduleTick(int ms);
  Step Run(const QString& verb, const QString& argument);
  // Performs `action` after the next tick is scheduled: the action may open a modal box whose
  // own event loop runs the next steps.
  template <typename Action>
  Step Blocking(Action action);
  Step Fail(const QString& why);
  void Log(const QString& line);
  void Finish(int exitCode);

  QWidget* Find(const QString& name) const;
  QWidget* TopDialog() const;

  CQuillonDlg& window_;
  QString scriptPath_;
  QStringList lines_;
  int next_ = 0;
  QString failure_;
  QElapsedTimer stepTime_;
  bool stepStarted_ = false;
  std::vector<int> positions_;  // what the watched progress bar has shown
  QString pendingFile_;
  bool finished_ = false;
};

}  // namespace quillon

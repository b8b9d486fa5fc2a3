/*
 * Plays a script of one-line steps against the main window and logs the outcomes beside the
 * script. Start loads the lines and queues the first Tick. A Tick hands the line at next_ to Run,
 * which finishes it, fails it or asks to be tried again, and the next Tick comes by timer so that
 * the event loop runs in between. Presses that may open a modal dialog go through Blocking, which
 * lets the following steps run inside that dialog's own loop. The first failed step ends the
 * program with exit code 1.
 */
#include "app/ui/TestDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <functional>
#include <map>

#include "app/ui/ComPortCombo.h"
#include "app/ui/DlgPageParamSet.h"
#include "app/ui/ElidedLinkLabel.h"
#include "app/ui/QuillonDlg.h"
#include "base/ui/QtLogBox.h"
#include "download/ui/DlgPageUpdate.h"
#include "download/ui/TextProgressCtrl.h"
#include "printtest/ui/DlgPageTest.h"

namespace quillon {
namespace {

// Long enough for wine's first drawing and a transfer at 115200 baud of a pack of a few
// hundred kilobytes.
constexpr qint64 kStepTimeoutMs = 90000;
// The pause between two tries of a waiting step, so a step can be tried some 4500 times before it
// times out.
constexpr int kTickMs = 20;

using Finder = std::function<QWidget*(const CQuillonDlg&)>;

// Keeps the member pointer and not the control, so the window is asked afresh at every lookup.
template <typename T>
Finder MainControl(T* CQuillonDlg::Controls::*member) {
  return [member](const CQuillonDlg& w) -> QWidget* { return w.Ctl().*member; };
}

// The window's page factory may supply other pages: the cast then gives null, and the step fails
// with a message instead of reading a foreign type.
template <typename Page, typename T>
Finder PageControl(CToolPage* ToolPages::*which, T* Page::Controls::*member) {
  return [which, member](const CQuillonDlg& w) -> QWidget* {
    const auto* page = dynamic_cast<const Page*>(w.Pages().*which);
    return page ? page->Ctl().*member : nullptr;
  };
}

// A download group's bar, Cancel or status line.
template <typename T>
Finder JobControl(DownloadKind kind, T* (CDlgPageUpdate::*get)(DownloadKind) const) {
  return [kind, get](const CQuillonDlg& w) -> QWidget* {
    const auto* page = dynamic_cast<const CDlgPageUpdate*>(w.Pages().update);
    return page ? (page->*get)(kind) : nullptr;
  };
}

// The controls a script can name; a page's are there once its tab has been shown.
const std::map<QString, Finder>& Controls() {
  using Main = CQuillonDlg::Controls;
  using Param = CDlgPageParamSet::Controls;
  using Update = CDlgPageUpdate::Controls;
  using Test = CDlgPageTest::Controls;
  // These names are what scripts are written in, so renaming one breaks the scripts that use it.
  // They need not match the members: main.open is the connect button and main.close the disconnect
  // button.
  static const std::map<QString, Finder> table = {
      {QStringLiteral("main.bt"), MainControl(&Main::bt)},
      {QStringLiteral("main.comm"), MainControl(&Main::comm)},
      {QStringLiteral("main.usb"), MainControl(&Main::usb)},
      {QStringLiteral("main.comList"), MainControl(&Main::comList)},
      {QStringLiteral("main.baudList"), MainControl(&Main::baudList)},
      {QStringLiteral("main.open"), MainControl(&Main::connect)},
      {QStringLiteral("main.close"), MainControl(&Main::disconnect)},
      {QStringLiteral("main.refresh"), MainControl(&Main::refresh)},
      {QStringLiteral("main.english"), MainControl(&Main::english)},
      {QStringLiteral("main.vidBox"), MainControl(&Main::vidBox)},
      {QStringLiteral("main.pidBox"), MainControl(&Main::pidBox)},
      {QStringLiteral("main.homePage"), MainControl(&Main::homePage)},
      {QStringLiteral("param.baud"), PageControl<CDlgPageParamSet>(&ToolPages::paramSet, &Param::baudList)},
      {QStringLiteral("param.device"), PageControl<CDlgPageParamSet>(&ToolPages::paramSet, &Param::deviceBox)},
      {QStringLiteral("param.pin"), PageControl<CDlgPageParamSet>(&ToolPages::paramSet, &Param::pinBox)},
      {QStringLiteral("param.autoBind"), PageControl<CDlgPageParamSet>(&ToolPages::paramSet, &Param::autoBind)},
      {QStringLiteral("param.language"), PageControl<CDlgPageParamSet>(&ToolPages::paramSet, &Param::languageList)},
      {QStringLiteral("param.font8x16"), PageControl<CDlgPageParamSet>(&ToolPages::paramSet, &Param::font8x16)},
      {QStringLiteral("param.bold"), PageControl<CDlgPageParamSet>(&ToolPages::paramSet, &Param::bold)},
      {QStringLiteral("param.reverse"), PageControl<CDlgPageParamSet>(&ToolPages::paramSet, &Param::reverse)},
      {QStringLiteral("param.set"), PageControl<CDlgPageParamSet>(&ToolPages::paramSet, &Param::set)},
      {QStringLiteral("param.setDefault"), PageControl<CDlgPageParamSet>(&ToolPages::paramSet, &Param::setDefault)},
      {QStringLiteral("param.log"), PageControl<CDlgPageParamSet>(&ToolPages::paramSet, &Param::logBox)},
      {QStringLiteral("update.langLoad"), PageControl<CDlgPageUpdate>(&ToolPages::update, &Update::langLoad)},
      {QStringLiteral("update.langStart"), PageControl<CDlgPageUpdate>(&ToolPages::update, &Update::langStart)},
      {QStringLiteral("update.langPath"), PageControl<CDlgPageUpdate>(&ToolPages::update, &Update::langPath)},
      {QStringLiteral("update.firmwareLoad"), PageControl<CDlgPageUpdate>(&ToolPages::update, &Update::firmwareLoad)},
      {QStringLiteral("update.firmwareStart"), PageControl<CDlgPageUpdate>(&ToolPages::update, &Update::firmwareStart)},
      {QStringLiteral("update.logoLoad"), PageControl<CDlgPageUpdate>(&ToolPages::update, &Update::logoLoad)},
      {QStringLiteral("update.logoStart"), PageControl<CDlgPageUpdate>(&ToolPages::update, &Update::logoStart)},
      {QStringLiteral("update.logoPath"), PageControl<CDlgPageUpdate>(&ToolPages::update, &Update::logoPath)},
      {QStringLiteral("update.langBar"), JobControl(DownloadKind::LangPack, &CDlgPageUpdate::Bar)},
      {QStringLiteral("update.langCancel"), JobControl(DownloadKind::LangPack, &CDlgPageUpdate::CancelButton)},
      {QStringLiteral("update.langStatus"), JobControl(DownloadKind::LangPack, &CDlgPageUpdate::StatusLine)},
      {QStringLiteral("update.firmwareBar"), JobControl(DownloadKind::Firmware, &CDlgPageUpdate::Bar)},
      {QStringLiteral("update.firmwareStatus"), JobControl(DownloadKind::Firmware, &CDlgPageUpdate::StatusLine)},
      {QStringLiteral("update.logoBar"), JobControl(DownloadKind::Logo, &CDlgPageUpdate::Bar)},
      {QStringLiteral("update.logoStatus"), JobControl(DownloadKind::Logo, &CDlgPageUpdate::StatusLine)},
      {QStringLiteral("test.selfTest"), PageControl<CDlgPageTest>(&ToolPages::test, &Test::selfTest)},
      {QStringLiteral("test.start"), PageControl<CDlgPageTest>(&ToolPages::test, &Test::start)},
      {QStringLiteral("test.input"), PageControl<CDlgPageTest>(&ToolPages::test, &Test::input)},
      {QStringLiteral("test.hex"), PageControl<CDlgPageTest>(&ToolPages::test, &Test::hex)},
      {QStringLiteral("test.newLine"), PageControl<CDlgPageTest>(&ToolPages::test, &Test::newLine)},
      {QStringLiteral("test.send"), PageControl<CDlgPageTest>(&ToolPages::test, &Test::send)},
      {QStringLiteral("test.history"), PageControl<CDlgPageTest>(&ToolPages::test, &Test::history)},
  };
  return table;
}

// Lets a script write a label as it is seen: "&Yes" compares as "Yes".
QString WithoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

// A progress bar is asked first, through its own Text(). For the others the first property the
// widget has wins, even when its text is empty, since property() is invalid just for names the
// widget does not know. A widget with none of them gives an empty string.
QString TextOf(const QWidget* w) {
  if (const auto* bar = qobject_cast<const CTextProgressCtrl*>(w)) return bar->Text();
  for (const char* property : {"plainText", "text", "currentText"}) {
    const QVariant value = w->property(property);
    if (value.isValid()) return value.toString();
  }
  return {};
}

}  // namespace

CTestDriver::CTestDriver(CQuillonDlg& window, const QString& scriptPath, QObject* parent)
    : QObject(parent), window_(window), scriptPath_(scriptPath) {}

bool CTestDriver::Start() {
  QFile(scriptPath_ + QStringLiteral(".log")).remove();
  QFile script(scriptPath_);
  if (!script.open(QIODevice::ReadOnly | QIODevice::Text)) {
    Log(QStringLiteral("FAILED cannot read the script ") + scriptPath_);
    return false;
  }
  for (const QString& line : QString::fromUtf8(script.readAll()).split(QLatin1Char('\n'))) {
    const QString step = line.trimmed();
    if (!step.isEmpty() && !step.startsWith(QLatin1Char('#'))) lines_ << step;
  }
  // Replaces the file dialog by the path of the last "file" step. The path is used up by one
  // request, so each load needs its own "file" step before it; otherwise the chooser returns an
  // empty string. The lambda captures this driver, which must live as long as the page may call
  // it.
  if (auto* update = dynamic_cast<CDlgPageUpdate*>(window_.Pages().update)) {
    update->SetFileChooser([this](QWidget*, const FileDialogRequest&) {
      QString chosen = pendingFile_;
      pendingFile_.clear();
      return chosen;
    });
  }
  ScheduleTick(0);
  return true;
}

// Even 0 ms goes through the event loop. With this object as context, a pending tick is dropped
// when the driver is destroyed.
void CTestDriver::ScheduleTick(int ms) { QTimer::singleShot(ms, this, &CTestDriver::Tick); }

void CTestDriver::Tick() {
  if (finished_) return;
  if (next_ >= lines_.size()) {
    Finish(0);
    return;
  }
  const QString line = lines_[next_];
  // Done on the first try of a step and not on its repeats, so the time-out covers the whole wait
  // and positions_ collects over all tries.
  if (!stepStarted_) {
    stepStarted_ = true;
    stepTime_.start();
    positions_.clear();
  }
  // "type test.input a b" gives the verb "type" and the argument "test.input a b"; Run then splits
  // that into the name "test.input" and the rest "a b".
  const int space = line.indexOf(QLatin1Char(' '));
  const QString verb = space < 0 ? line : line.left(space);
  const QString argument = space < 0 ? QString() : line.mid(space + 1);
  const int index = next_;
  const Step step = Run(verb, argument);
  if (finished_ || index != next_) return;  // a blocking step has moved on already
  switch (step) {
    case Step::Done:
      Log(QStringLiteral("ok      ") + line);
      ++next_;
      stepStarted_ = false;
      ScheduleTick(0);
      return;
    case Step::Waiting:
      if (stepTime_.elapsed() > kStepTimeoutMs) {
        // Called to set failure_; the returned value is not needed here.
        Fail(QStringLiteral("timed out"));
        Log(QStringLiteral("FAILED  ") + line + QStringLiteral(": ") + failure_);
        Finish(1);
        return;
      }
      ScheduleTick(kTickMs);
      return;
    case Step::Failed:
      Log(QStringLiteral("FAILED  ") + line + QStringLiteral(": ") + failure_);
      Finish(1);
      return;
  }
}

// For an action that may not return until a dialog is closed. The step is logged and passed, and
// the next tick queued, before the action runs: the dialog's event loop then delivers that tick,
// and the script can answer the dialog. Were the tick queued afterwards, nothing would ever press
// the dialog's buttons. The "ok" in the log therefore says that the press was made, not what came
// of it.
template <typename Action>
CTestDriver::Step CTestDriver::Blocking(Action action) {
  Log(QStringLiteral("ok      ") + lines_[next_]);
  ++next_;
  stepStarted_ = false;
  ScheduleTick(kTickMs);
  action();
  return Step::Done;
}

CTestDriver::Step CTestDriver::Fail(const QString& why) {
  failure_ = why;
  return Step::Failed;
}

CTestDriver::Step CTestDriver::Run(const QString& verb, const QString& argument) {
  const QString name = argument.section(QLatin1Char(' '), 0, 0);
  const QString rest = argument.section(QLatin1Char(' '), 1);

  if (verb == QLatin1String("tab")) {
    // Scripts count tabs from 1: "tab 3" selects index 2.
    window_.Ctl().sheet->setCurrentIndex(argument.toInt() - 1);
    return Step::Done;
  }
  if (verb == QLatin1String("file")) {
    pendingFile_ = argument;
    return Step::Done;
  }
  if (verb == QLatin1String("title")) {
    return window_.windowTitle() == argument ? Step::Done
                                             : Fail(QStringLiteral("the title is ") + window_.windowTitle());
  }
  if (verb == QLatin1String("shot")) {
    // An open modal dialog is pictured instead of the window behind it.
    QWidget* shown = TopDialog();
    if (!shown) shown = &window_;
    return shown->grab().save(argument) ? Step::Done : Fail(QStringLiteral("cannot write the picture"));
  }
  // A meeting point with another process: the .ready file tells it that the script has come this
  // far, and the step waits until a .done file exists. Repeated tries find .ready in place and
  // leave it. A .done file that is already there lets the step pass at once.
  if (verb == QLatin1String("handshake")) {
    const QString ready = argument + QStringLiteral(".ready");
    if (!QFile::exists(ready) && !QFile(ready).open(QIODevice::WriteOnly))
      return Fail(QStringLiteral("cannot write ") + ready);
    return QFile::exists(argument + QStringLiteral(".done")) ? Step::Done : Step::Waiting;
  }
  if (verb == QLatin1String("quit")) {
    // Logged here because Finish sets finished_, after which Tick returns before its own log line.
    Log(QStringLiteral("ok      quit"));
    Finish(0);
    return Step::Done;
  }
  // Both wait for a message box. "message" wants its exact text and presses OK; "answer" ignores
  // the text and presses the button with the given label. The tick runs inside the box's loop, so
  // for a box run by exec() the code behind it goes on after this tick has returned.
  if (verb == QLatin1String("message") || verb == QLatin1String("answer")) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return Step::Waiting;
    if (verb == QLatin1String("message")) {
      if (box->text() != argument) return Fail(QStringLiteral("the message box says: ") + box->text());
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      if (!ok) return Fail(QStringLiteral("the message box has no OK"));
      ok->click();
      return Step::Done;
    }
    for (QAbstractButton* button : box->buttons()) {
      if (WithoutMnemonic(button->text()) != argument) continue;
      button->click();
      return Step::Done;
    }
    return Fail(QStringLiteral("no button ") + argument + QStringLiteral(" in the box saying: ") + box->text());
  }
  // "dialog" waits for a dialog with this title whose OK is enabled, and presses nothing. "accept"
  // presses OK but fails at once when no dialog is open, so a script puts "dialog" first.
  if (verb == QLatin1String("dialog") || verb == QLatin1String("accept")) {
    QWidget* top = TopDialog();
    auto* dialog = qobject_cast<QDialog*>(top);
    // A message box is a QDialog too and has to be ruled out; it belongs to the steps above.
    if (!dialog || qobject_cast<QMessageBox*>(dialog) ||
        (verb == QLatin1String("dialog") && dialog->windowTitle() != argument))
      return verb == QLatin1String("dialog") ? Step::Waiting : Fail(QStringLiteral("no dialog is open"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QAbstractButton* ok = nullptr;
    for (QAbstractButton* button : buttons ? buttons->buttons() : QList<QAbstractButton*>{})
      if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) ok = button;
    if (!ok) return Fail(QStringLiteral("the dialog has no OK button"));
    if (!ok->isEnabled()) return Step::Waiting;
    if (verb == QLatin1String("dialog")) return Step::Done;
    return Blocking([ok] { ok->click(); });
  }

  // The steps from here on name a control first, so a misspelt verb without a known control is
  // reported as a missing control and not as an unknown step.
  QWidget* widget = Find(name);
  if (!widget) return Fail(QStringLiteral("no control ") + name + QStringLiteral(" (is its tab shown?)"));
  if (verb == QLatin1String("click") || verb == QLatin1String("check")) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button) return Fail(name + QStringLiteral(" is not a button"));
    // Fails at once instead of waiting: a button that becomes enabled later needs a waiting step
    // before it.
    if (!button->isVisible() || !button->isEnabled()) return Fail(name + QStringLiteral(" cannot be pressed now"));
    // A second click would clear a check box, so one that is already checked is left alone.
    if (verb == QLatin1String("check") && button->isChecked()) return Step::Done;
    return Blocking([button] { button->click(); });
  }
  if (verb == QLatin1String("choose")) {
    auto* list = qobject_cast<QComboBox*>(widget);
    if (!list) return Fail(name + QStringLiteral(" is not a list"));
    // As a user opens it: a list that fills itself on opening does so now.
    list->showPopup();
    list->hidePopup();
    for (int i = 0; i < list->count(); ++i) {
      // The first item with this beginning wins: "COM1" takes "COM10" if that stands earlier in
      // the list. An empty text takes the first item.
      if (!list->itemText(i).startsWith(rest)) continue;
      list->setCurrentIndex(i);
      // setCurrentIndex() does not send activated(), which Qt keeps for a user's choice; handlers
      // connected to it would miss the change.
      emit list->activated(i);
      return Step::Done;
    }
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return Fail(QStringLiteral("no item starts with ") + rest + QStringLiteral("; the list holds: ") +
                items.join(QStringLiteral(" | ")));
  }
  if (verb == QLatin1String("type")) {
    if (auto* box = qobject_cast<QLineEdit*>(widget)) {
      // insert() passes the text through the box's validator as typing does, which setText() would
      // not.
      box->clear();
      box->insert(rest);
      return Step::Done;
    }
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
      box->setPlainText(rest);
      return Step::Done;
    }
    return Fail(name + QStringLiteral(" takes no text"));
  }
  if (verb == QLatin1String("wait-text")) return TextOf(widget).contains(rest) ? Step::Done : Step::Waiting;
  if (verb == QLatin1String("wait-progress")) {
    auto* bar = qobject_cast<CTextProgressCtrl*>(widget);
    if (!bar) return Fail(name + QStringLiteral(" is not a progress bar"));
    // Notes a position when it differs from the last one noted: 0 0 5 5 10 is kept as 0 5 10.
    // Positions passed between two ticks are not seen.
    if (positions_.empty() || positions_.back() != bar->GetPos()) positions_.push_back(bar->GetPos());
    const int goal = rest.isEmpty() ? bar->GetUpper() : rest.toInt();
    // An empty range means that no job has set the bar up yet. Without this test a bar at 0 of 0
    // would meet its goal of 0 at once.
    if (bar->GetUpper() <= bar->GetLower() || bar->GetPos() < goal) return Step::Waiting;
    QStringList shown;
    for (int position : positions_) shown << QString::number(position);
    Log(QStringLiteral("        ") + name + QStringLiteral(" showed ") + shown.join(QLatin1Char(' ')) +
        QStringLiteral(" of ") + QString::number(bar->GetUpper()));
    positions_.clear();
    return Step::Done;
  }
  return Fail(QStringLiteral("unknown step"));
}

// Null stands for an unknown name as well as for a page that is not there yet.
QWidget* CTestDriver::Find(const QString& name) const {
  const auto& table = Controls();
  const auto it = table.find(name);
  return it == table.end() ? nullptr : it->second(window_);
}

// Sees modal dialogs alone; a window opened without blocking the others is not found.
QWidget* CTestDriver::TopDialog() const {
  QWidget* modal = QApplication::activeModalWidget();
  return modal && modal != &window_ && modal->isVisible() ? modal : nullptr;
}

// Opened and closed for every line, so the steps logged so far are in the file even if the program
// dies in the next one. If the file cannot be opened, the line is dropped and the script goes on.
void CTestDriver::Log(const QString& line) {
  QFile log(scriptPath_ + QStringLiteral(".log"));
  if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
  QTextStream(&log) << line << '\n';
}

// The first call decides the exit code; later ones do nothing. Closing is queued so that the
// current step can return first, and it is tied to qApp, so it still happens if the driver is
// destroyed before. The windows are closed before exit() so that their close events run.
void CTestDriver::Finish(int exitCode) {
  if (finished_) return;
  finished_ = true;
  Log(exitCode == 0 ? QStringLiteral("finished") : QStringLiteral("stopped at the failed step"));
  QTimer::singleShot(0, qApp, [exitCode] {
    QApplication::closeAllWindows();
    QApplication::exit(exitCode);
  });
}

}  // namespace quillon

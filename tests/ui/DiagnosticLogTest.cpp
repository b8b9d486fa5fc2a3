// The hidden diagnostic log, shown on request in a window of its own and saved to a file.
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "app/ui/DiagnosticLogWindow.h"
#include "base/LogLine.h"
#include "base/ui/QtLogBox.h"
#include "tests/ui/UiTestSupport.h"

namespace quillon::test {
namespace {

using DiagnosticLog = WindowTest;

// Covers both ways a line reaches the window: the text logged before it existed, and lines added
// while it is open.
TEST_F(DiagnosticLog, TheShortcutShowsEarlierAndLaterLinesWhileTheLogBoxStaysHidden) {
  OpenWindow();
  AppendLogLine("before the window");
  QAction* show = nullptr;
  // Found by its shortcut, so the entry's wording can change without breaking the test.
  for (QAction* action : dlg->ToolsMenu()->actions())
    if (action->shortcut() == QKeySequence("Ctrl+Shift+L")) show = action;
  ASSERT_NE(show, nullptr);
  show->trigger();
  Pump();

  // The window is a child of the dialog, which is how it is found, yet isWindow must hold: it is
  // top-level, not embedded in the dialog.
  auto* window = dlg->findChild<CDiagnosticLogWindow*>();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->View()->toPlainText(), "before the window\n");
  AppendLogLine("while it is open");
  // No Pump comes before this check, so the line must reach the view within the AppendLogLine call
  // itself.
  EXPECT_EQ(window->View()->toPlainText(), "before the window\nwhile it is open\n");
  EXPECT_FALSE(C().logBox->isVisible());
}

TEST_F(DiagnosticLog, EscapeClosesTheWindow) {
  OpenWindow();
  dlg->ShowDiagnosticLog();
  Pump();
  auto* window = dlg->findChild<CDiagnosticLogWindow*>();
  ASSERT_NE(window, nullptr);
  QApplication::setActiveWindow(window);
  window->View()->setFocus();
  // The keys go to the focused text view, not to the window, because that is where a user's Escape
  // lands; the view must not swallow it.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(window->View(), &press);
  QApplication::sendEvent(window->View(), &release);
  Pump();
  EXPECT_FALSE(window->isVisible());
}

// The typed name is "session"; the file must appear as session.txt, and nothing may be left under
// the bare name.
TEST_F(DiagnosticLog, SaveAsGivesANameWithoutAnExtensionTheTxtOne) {
  OpenWindow();
  AppendLogLine("the line to keep");
  dlg->ShowDiagnosticLog();
  Pump();
  auto* window = dlg->findChild<CDiagnosticLogWindow*>();
  ASSERT_NE(window, nullptr);
  QPushButton* save = nullptr;
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->text() == "&Save As...") save = b;
  ASSERT_NE(save, nullptr);
  const QString typed = dir.filePath(QStringLiteral("session"));
  bool answered = false;
  // The save dialog is modal: it is answered from inside its own loop.
  QTimer::singleShot(0, [&] {
    // The timer can fire before the dialog is active, so events are pumped until it is, for at
    // most 3 seconds.
    PumpUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; }, 3000);
    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!files) return;
    files->selectFile(typed);
    // accept is protected in QFileDialog but public in QDialog; the call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(files)->accept();
    answered = true;
  });
  save->click();
  // Separates a dialog that never came up from a wrong file name, which the checks below would
  // otherwise report.
  ASSERT_TRUE(answered) << "no file dialog came up";
  EXPECT_FALSE(QFile::exists(typed));
  QFile file(typed + QStringLiteral(".txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "not saved as session.txt";
  // Only contains is asked, as the log may hold other lines besides this one.
  EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("the line to keep")));
}

TEST(SaveTextFile, WritesTheTextAndReportsAFailure) {
  QTemporaryDir dir;
  const QString path = dir.filePath("log.txt");
  QString error;
  ASSERT_TRUE(SaveTextFile(path, "line 1\nzeile ä\n", &error)) << error.toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The ä shows that the text is written as UTF-8, whatever the locale.
  EXPECT_EQ(QString::fromUtf8(file.readAll()), "line 1\nzeile ä\n");

  // The parent folders do not exist, so opening the file fails; the function must return false and
  // fill in the error text.
  EXPECT_FALSE(SaveTextFile(dir.filePath("no/such/dir/log.txt"), "x", &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace quillon::test

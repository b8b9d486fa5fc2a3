// The hidden diagnostic log, shown on request in a window of its own and saved to a file.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>

#include "app/ui/DiagnosticLogWindow.h"
#include "base/LogLine.h"
#include "base/ui/QtLogBox.h"
#include "tests/ui/UiTestSupport.h"

namespace quillon::test {
namespace {

using DiagnosticLog = WindowTest;

TEST_F(DiagnosticLog, TheShortcutShowsEarlierAndLaterLinesWhileTheLogBoxStaysHidden) {
  OpenWindow();
  AppendLogLine("before the window");
  QAction* show = nullptr;
  for (QAction* action : dlg->ToolsMenu()->actions())
    if (action->shortcut() == QKeySequence("Ctrl+Shift+L")) show = action;
  ASSERT_NE(show, nullptr);
  show->trigger();
  Pump();

  auto* window = dlg->findChild<CDiagnosticLogWindow*>();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->View()->toPlainText(), "before the window\n");
  AppendLogLine("while it is open");
  EXPECT_EQ(window->View()->toPlainText(), "before the window\nwhile it is open\n");
  EXPECT_FALSE(C().logBox->isVisible());
}

TEST(SaveTextFile, WritesTheTextAndReportsAFailure) {
  QTemporaryDir dir;
  const QString path = dir.filePath("log.txt");
  QString error;
  ASSERT_TRUE(SaveTextFile(path, "line 1\nzeile ä\n", &error)) << error.toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()), "line 1\nzeile ä\n");

  EXPECT_FALSE(SaveTextFile(dir.filePath("no/such/dir/log.txt"), "x", &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace quillon::test

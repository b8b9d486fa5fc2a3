// The Qt seam and log box across threads: what workers send reaches the UI thread.
#include <QCursor>
#include <QThread>
#include <atomic>
#include <thread>

#include "base/ui/QtLogBox.h"
#include "tests/ui/UiTestSupport.h"

namespace quillon::test {
namespace {

// Keeps its records in plain members without a lock. That works because the handler runs on the UI
// thread while the sending worker is blocked, so the two never touch the vector at once.
struct RecordingWindow : MainMessageHandler {
  void OnMainMessage(int message, std::uint32_t wParam) override {
    // Overwritten by each message, so it tells about the last one handled.
    onUiThread = QThread::currentThread() == qApp->thread();
    handled.push_back({message, static_cast<int>(wParam)});
  }
  std::vector<std::pair<int, int>> handled;
  bool onUiThread = false;
};

TEST(QtSeam, SentFromAWorkerIsHandledOnTheUiThreadBeforeTheCallReturns) {
  QtUserInterface ui;
  RecordingWindow window;
  ui.SetMainWindow(&window, nullptr);
  std::vector<std::string> shown;
  ui.SetMessageSink([&](const std::string& text) { shown.push_back(text); });

  // Polled by the UI thread while the worker may be writing it, hence atomic. The two plain counts
  // are read only after join().
  std::atomic<bool> done{false};
  std::size_t handledWhenSendReturned = 0;
  std::size_t shownWhenShowReturned = 0;
  std::thread worker([&] {
    ui.SendMainMessage(WM_PORT_OPENED, 0);
    // Read on the worker straight after the send: it is 1 only if the call waited for the handler
    // to finish.
    handledWhenSendReturned = window.handled.size();
    ui.ShowMessage("from the worker");
    shownWhenShowReturned = shown.size();
    done = true;
  });
  // The UI thread has to process events here. Joining at once would deadlock, since the worker
  // waits for this thread to handle its message.
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(handledWhenSendReturned, 1u);
  EXPECT_TRUE(window.onUiThread);
  EXPECT_EQ(shownWhenShowReturned, 1u);
  EXPECT_EQ(shown, std::vector<std::string>{"from the worker"});
}

TEST(QtSeam, PostedIsHandledLaterAndInOrder) {
  QtUserInterface ui;
  RecordingWindow window;
  ui.SetMainWindow(&window, nullptr);
  ui.PostMainMessage(WM_BAUD_CHANGED, 9600);
  // Joined before the first Pump(), so both messages are queued before either is handled, and 9600
  // was posted first.
  std::thread([&] { ui.PostMainMessage(WM_BAUD_CHANGED, 1200); }).join();
  EXPECT_TRUE(window.handled.empty());
  Pump();
  const std::vector<std::pair<int, int>> expected{{WM_BAUD_CHANGED, 9600}, {WM_BAUD_CHANGED, 1200}};
  EXPECT_EQ(window.handled, expected);
}

TEST(QtSeam, NothingReachesADetachedWindow) {
  QtUserInterface ui;
  RecordingWindow window, other;
  ui.SetMainWindow(&window, nullptr);
  // Still in the queue when the window is detached below, so it must be dropped when the events
  // are pumped.
  ui.PostMainMessage(WM_PORT_CLOSED, 0);
  ui.DetachMainWindow(&other);  // not the attached one: no effect
  ui.SendMainMessage(WM_PORT_OPENED, 0);
  ui.DetachMainWindow(&window);
  Pump();
  ui.SendMainMessage(WM_PORT_ERROR, 0);
  // Of three messages only the one sent between the two detach calls arrives.
  ASSERT_EQ(window.handled.size(), 1u);
  EXPECT_EQ(window.handled[0].first, WM_PORT_OPENED);
}

TEST(QtSeam, WaitCursorIsSetOnTheUiThreadAndNeverUnbalanced) {
  QtUserInterface ui;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    ui.SetWaitCursor(true);
    ui.SetWaitCursor(true);
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  ui.SetWaitCursor(false);
  // Two requests were made, so the first release leaves one outstanding and the cursor stays.
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  ui.SetWaitCursor(false);
  ui.SetWaitCursor(false);  // one too many: must not pop a cursor someone else set
  QApplication::setOverrideCursor(Qt::BusyCursor);
  ui.SetWaitCursor(false);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  QApplication::restoreOverrideCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtLogBoxTest, LinesFromAnyThreadArriveWholeAndInOrder) {
  QtLogBox box;
  box.AppendText("first\r\n");
  EXPECT_EQ(box.toPlainText(), "first\n");  // from the UI thread: at once
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) box.AppendText("line " + std::to_string(i) + "\r\n");
  });
  // A join without pumping is fine here because AppendText does not wait for the UI thread. The
  // lines are delivered by the Pump() that follows.
  worker.join();
  Pump();
  QString expected = "first\n";
  for (int i = 0; i < 200; ++i) expected += QString("line %1\n").arg(i);
  EXPECT_EQ(box.toPlainText(), expected);
}

TEST(QtLogBoxTest, AppendingKeepsTheUsersSelection) {
  QtLogBox box;
  box.AppendText("abc\r\n");
  QTextCursor cursor = box.textCursor();
  cursor.setPosition(0);
  // Anchor at 0 and position at 2 select "ab", which the next append must leave alone.
  cursor.setPosition(2, QTextCursor::KeepAnchor);
  box.setTextCursor(cursor);
  box.AppendText("def\r\n");
  EXPECT_EQ(box.textCursor().selectedText(), "ab");
  EXPECT_EQ(box.toPlainText(), "abc\ndef\n");
}

}  // namespace
}  // namespace quillon::test

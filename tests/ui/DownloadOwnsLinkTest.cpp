// While a download runs, the window offers nothing that would use the link, clicks that get
// through anyway reach nothing, and closing the window stops the transfer before anything
// the job uses goes away. Against the virtual printer on a pty, as a user would meet it.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <functional>

#include <signal.h>
#include <unistd.h>

#include "app/ui/ComPortCombo.h"
#include "app/ui/DemoPrinter.h"
#include "app/ui/DlgPageParamSet.h"
#include "app/ui/QuitSignals.h"
#include "base/Clock.h"
#include "base/LogLine.h"
#include "download/ui/DlgPageUpdate.h"
#include "download/ui/TextProgressCtrl.h"
#include "ports/PortTexts.h"
#include "ports/serial/SerialPort.h"
#include "printtest/ui/DlgPageTest.h"
#include "sim/VirtualPrinter.h"
#include "tests/ui/TestBmp.h"
#include "tests/ui/UiTestSupport.h"

namespace quillon::test {
namespace {

constexpr int kJobTimeoutMs = 30000;

std::vector<std::uint8_t> Firmware(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 1024);
  return bytes;
}

class DownloadOwnsLink : public WindowTest {
 protected:
  // The demo printer holds the link: made after it, gone before it (and after the window).
  void SetUp() override {
    WindowTest::SetUp();
    demo = std::make_unique<CDemoPrinter>(Desk());
  }

  // The window with every tab built and the demo printer on its serial link, opened.
  void OpenWithDemoPrinter(bool upgradeMode) {
    OpenWindow();
    // Whoever closes the window here has agreed to give up the download.
    Upgrade().SetConfirmer([](QWidget*, const QString&) { return true; });
    demo->AddMenuEntries(*dlg);
    std::string error;
    ASSERT_TRUE(demo->Start(*dlg, upgradeMode, &error)) << error;
    for (int tab = 0; tab < 3; ++tab) {
      C().sheet->setCurrentIndex(tab);
      Pump();
    }
    C().connect->click();
    ASSERT_TRUE(Desk().SerialPort() && Desk().SerialPort()->IsOpen());
    messages.clear();
  }

  void TearDown() override {
    if (IsDownloadRunning(Desk())) RequestCancel(Desk());
    // A worker may be waiting for a message box on this thread: keep events flowing.
    EXPECT_TRUE(PumpUntil([this] { return !IsDownloadRunning(Desk()); }, kJobTimeoutMs));
    EXPECT_TRUE(WaitForDownloadsToEnd(kJobTimeoutMs));
    Pump();
    dlg.reset();
    demo.reset();
    WindowTest::TearDown();
  }

  CDlgPageUpdate& Upgrade() { return *static_cast<CDlgPageUpdate*>(dlg->Pages().update); }
  CDlgPageParamSet& Params() { return *static_cast<CDlgPageParamSet*>(dlg->Pages().paramSet); }
  CDlgPageTest& Tests() { return *static_cast<CDlgPageTest*>(dlg->Pages().test); }
  sim::VirtualPrinter& Printer() { return demo->Printer()->Printer(); }

  // Loads a firmware file on the upgrade page and presses its "Upgrade".
  void StartFirmware(const std::vector<std::uint8_t>& bytes) {
    const QString path = dir.filePath(QStringLiteral("fw.bin"));
    WriteFile(path.toStdString(), bytes);
    Upgrade().SetFileChooser([path](QWidget*, const FileDialogRequest&) { return path; });
    Upgrade().Ctl().firmwareLoad->click();
    Upgrade().Ctl().firmwareStart->click();
    ASSERT_TRUE(IsDownloadRunning(Desk()));
  }

  bool WaitForBlock(int block) {
    return PumpUntil([&] { return Upgrade().FirmwareBar()->GetPos() >= block; }, kJobTimeoutMs);
  }

  QAction* DemoRestart() {
    for (QAction* action : dlg->ToolsMenu()->actions())
      if (action->text() == "Restart Demo Printer") return action;
    return nullptr;
  }

  // What would use the link, by the name a user knows it by.
  std::vector<std::pair<const char*, std::function<bool()>>> LinkActionsEnabled() {
    const auto& t = Tests().Ctl();
    const auto& p = Params().Ctl();
    const auto& u = Upgrade().Ctl();
    auto enabled = [](QWidget* w) { return [w] { return w->isEnabled(); }; };
    return {{"Set", enabled(p.set)},
            {"Set Default", enabled(p.setDefault)},
            {"Start Test", enabled(t.start)},
            {"Close Test", enabled(t.stop)},
            {"Send", enabled(t.send)},
            {"BT", enabled(C().bt)},
            {"COMM", enabled(C().comm)},
            {"USB", enabled(C().usb)},
            {"logo Download", enabled(u.logoStart)},
            {"Restart Demo Printer", [this] { return DemoRestart()->isEnabled(); }}};
  }

  std::unique_ptr<CDemoPrinter> demo;
};

TEST_F(DownloadOwnsLink, EverythingThatWouldUseTheLinkIsGreyedOutUntilTheJobEnds) {
  clock::ScopedScale scale(0.1);
  // Not in upgrade mode: the job waits in its start phase, holding the link, until cancelled.
  OpenWithDemoPrinter(false);
  ASSERT_NE(DemoRestart(), nullptr);
  for (const auto& [name, enabled] : LinkActionsEnabled()) EXPECT_TRUE(enabled()) << name;

  StartFirmware(Firmware(3000));
  for (const auto& [name, enabled] : LinkActionsEnabled()) EXPECT_FALSE(enabled()) << name;
  for (QWidget* w :
       std::initializer_list<QWidget*>{C().connect, C().disconnect, C().refresh, C().comList, C().baudList})
    EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
  // Switching to the page that starts nothing else still shows the same.
  C().sheet->setCurrentIndex(2);
  Pump();
  EXPECT_FALSE(Tests().Ctl().send->isEnabled());

  RequestCancel(Desk());
  ASSERT_TRUE(PumpUntil([this] { return !Upgrade().RunningJob(); }, kJobTimeoutMs));
  Pump();
  for (const auto& [name, enabled] : LinkActionsEnabled()) EXPECT_TRUE(enabled()) << name;
  // The link is still open: the connection buttons show that, as before the job.
  EXPECT_FALSE(C().connect->isEnabled());
  EXPECT_TRUE(C().disconnect->isEnabled());
  EXPECT_EQ(messages, std::vector<std::string>{});
}

TEST_F(DownloadOwnsLink, ClicksDuringTheTransferReachNothingButTheBlocks) {
  // Real time: each block waits 100 ms for its answer, long enough to click in between.
  OpenWithDemoPrinter(true);
  Tests().Ctl().input->setPlainText(QStringLiteral("hello"));
  const auto firmware = Firmware(24 * 1024);
  StartFirmware(firmware);
  ASSERT_TRUE(WaitForBlock(2));

  // What a user can reach: greyed-out buttons, the link choice, the menu.
  Params().Ctl().set->click();
  Tests().Ctl().start->click();
  Tests().Ctl().send->click();
  C().disconnect->click();
  C().connect->click();
  C().bt->click();
  DemoRestart()->trigger();
  EXPECT_EQ(messages, std::vector<std::string>{});
  // A click that slipped through before the buttons went grey runs the handler itself: the
  // link refuses it.
  Params().OnSet();
  Params().OnSetDefault();
  Tests().OnStart();
  Tests().OnStop();
  Tests().OnSend();
  EXPECT_EQ(messages, std::vector<std::string>(5, texts::kLinkInUse));
  ASSERT_TRUE(IsDownloadRunning(Desk())) << "the transfer ended before the clicks; they prove nothing";
  EXPECT_LT(Upgrade().FirmwareBar()->GetPos(), Upgrade().FirmwareBlocks());

  ASSERT_TRUE(PumpUntil([this] { return !Upgrade().RunningJob(); }, kJobTimeoutMs));
  EXPECT_EQ(Desk().Kind(), PORT_COMM);
  EXPECT_TRUE(C().comm->isChecked());
  EXPECT_TRUE(Desk().SerialPort()->IsOpen());
  const sim::PrinterState s = Printer().State();
  ASSERT_EQ(s.images.size(), 1u);
  EXPECT_EQ(s.images[0].data, firmware);
  EXPECT_TRUE(s.commands.empty());
  EXPECT_TRUE(s.settings.empty());
  EXPECT_TRUE(s.console.empty());
  EXPECT_EQ(s.selftest_count, 0);
}

// Closing the window, or the window going away without a close, during a transfer.
struct Ending {
  const char* name;
  std::function<void(std::unique_ptr<CQuillonDlg>&)> end;
  bool bySignal = false;  // nobody is there to answer a question
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

// The session ends (SIGHUP) or the system stops the program (SIGTERM): the window closes as
// when the user closes it.
void EndBySignal(std::unique_ptr<CQuillonDlg>& dlg, int signal) {
  QuitSignals quitSignals;
  ASSERT_EQ(::kill(::getpid(), signal), 0);
  EXPECT_TRUE(PumpUntil([&] { return !dlg->isVisible(); }, kJobTimeoutMs));
}

class WindowEndsDuringTransfer : public DownloadOwnsLink, public ::testing::WithParamInterface<Ending> {};

TEST_P(WindowEndsDuringTransfer, TheTransferStopsBeforeAnythingItUsesGoes) {
  OpenWithDemoPrinter(true);
  StartFirmware(Firmware(64 * 1024));
  ASSERT_TRUE(WaitForBlock(2));
  ASSERT_TRUE(IsDownloadRunning(Desk()));
  if (GetParam().bySignal)
    Upgrade().SetConfirmer([](QWidget*, const QString& question) {
      ADD_FAILURE() << "A signal's end asked: " << question.toStdString();
      return false;
    });

  GetParam().end(dlg);
  // Nothing of the job is left: no worker, no claim on the link, no log box to write to.
  EXPECT_TRUE(WaitForDownloadsToEnd(0));
  EXPECT_FALSE(Desk().Ownership().Claimed());
  dlg.reset();
  EXPECT_EQ(static_cast<LogBox*>(g_pLogBox), nullptr);
  AppendLogLine("after the window");
  EXPECT_TRUE(Printer().State().images.empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowEndsDuringTransfer,
                         ::testing::Values(Ending{"Closed", [](auto& dlg) { EXPECT_TRUE(dlg->close()); }},
                                           Ending{"Destroyed", [](auto& dlg) { dlg.reset(); }},
                                           Ending{"Terminated", [](auto& dlg) { EndBySignal(dlg, SIGTERM); }, true},
                                           Ending{"HungUp", [](auto& dlg) { EndBySignal(dlg, SIGHUP); }, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon::test

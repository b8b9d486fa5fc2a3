// Demo mode: the virtual printer inside the program, listed, selected, and usable at once.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>

#include "app/ui/ComPortCombo.h"
#include "app/ui/DemoPrinter.h"
#include "ports/serial/ComPortList.h"
#include "ports/serial/SerialPort.h"
#include "sim/VirtualPrinter.h"
#include "tests/ui/UiTestSupport.h"

namespace quillon::test {
namespace {

class DemoMode : public WindowTest {
 protected:
  // The demo printer holds the link: made after it, gone before it.
  void SetUp() override {
    WindowTest::SetUp();
    demo = std::make_unique<CDemoPrinter>(Desk());
  }
  void TearDown() override {
    demo.reset();
    WindowTest::TearDown();
  }
  QAction* MenuEntry(const QString& text) {
    for (QAction* action : dlg->ToolsMenu()->actions())
      if (action->text() == text) return action;
    return nullptr;
  }
  std::unique_ptr<CDemoPrinter> demo;
};

TEST_F(DemoMode, TheDemoPrinterIsListedSelectedAndOpensAtOnce) {
  OpenWindow();
  std::string error;
  ASSERT_TRUE(demo->Start(*dlg, false, &error)) << error;
  const QString path = QString::fromStdString(demo->PortPath());
  EXPECT_EQ(C().comList->currentData().toString(), path);
  EXPECT_TRUE(C().comList->currentText().contains(CDemoPrinter::kPortLabel));

  C().connect->click();
  EXPECT_EQ(messages, std::vector<std::string>{"Open Serial Port OK!"});
  ASSERT_NE(Desk().SerialPort(), nullptr);
  // The printer answers on the link that was opened.
  const std::string line = "+SELFTEST\r\n";
  ASSERT_EQ(Desk().SerialPort()->Write(line.data(), static_cast<int>(line.size())), static_cast<int>(line.size()));
  EXPECT_TRUE(
      demo->Printer()->Printer().WaitFor([](const sim::PrinterState& s) { return s.selftest_count == 1; }, 3000));

  C().disconnect->click();
  EXPECT_TRUE(C().connect->isEnabled());
  EXPECT_FALSE(Desk().SerialPort()->IsOpen());

  // Again, as often as the user likes (a pty would keep a normal user out if the port were
  // not given back on close).
  C().connect->click();
  EXPECT_EQ(messages, (std::vector<std::string>{"Open Serial Port OK!", "Open Serial Port OK!"}));
  EXPECT_TRUE(Desk().SerialPort()->IsOpen());
}

TEST_F(DemoMode, RestartingInUpgradeModeClosesTheLinkAndSelectsTheNewPrinter) {
  OpenWindow();
  demo->AddMenuEntries(*dlg);
  ASSERT_TRUE(demo->Start(*dlg, false));
  C().connect->click();
  ASSERT_TRUE(Desk().SerialPort()->IsOpen());
  messages.clear();

  QAction* upgrade = MenuEntry("Restart Demo Printer in &Upgrade Mode");
  ASSERT_NE(upgrade, nullptr);
  upgrade->trigger();
  EXPECT_FALSE(Desk().SerialPort()->IsOpen());
  EXPECT_TRUE(C().connect->isEnabled());
  EXPECT_FALSE(C().disconnect->isEnabled());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], CDemoPrinter::kUpgradeModeText);
  EXPECT_NE(messages[0].find("Feed held"), std::string::npos);
  EXPECT_NE(messages[0].find("115200"), std::string::npos);

  // Only the new printer is listed, and it is the one chosen.
  std::vector<ComPortInfo> ports;
  EnumerateComPorts(ports);
  int listed = 0;
  for (const auto& port : ports) listed += port.description == CDemoPrinter::kPortLabel;
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(C().comList->currentData().toString().toStdString(), demo->PortPath());
  EXPECT_EQ(Desk().SerialPath(), demo->PortPath());

  // A printer switched on with Feed held asks for a transfer on its own.
  C().connect->click();
  ASSERT_TRUE(Desk().SerialPort()->IsOpen());
  char request = 0;
  int got = 0;
  for (int i = 0; i < 30 && got == 0; ++i) got = Desk().SerialPort()->Read(&request, 1, 0);
  ASSERT_EQ(got, 1);
  EXPECT_TRUE(request == 'C' || request == 0x15) << int(request);
}

}  // namespace
}  // namespace quillon::test

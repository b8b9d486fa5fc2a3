// The testing page in the main window, against a virtual printer on a pty (or a bare pty
// where the exact bytes on the line matter).
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <functional>

#include "base/ui/QtLogBox.h"
#include "printtest/HexInput.h"
#include "printtest/PrintTests.h"
#include "printtest/ui/DlgPageTest.h"
#include "sim/VirtualPrinter.h"
#include "tests/support/Pty.h"
#include "tests/ui/KeyTyping.h"
#include "tests/ui/UiTestSupport.h"

namespace quillon::test {
namespace {

using Strings = std::vector<std::string>;

std::string Text(const QPlainTextEdit* box) { return box->toPlainText().toStdString(); }

// Each test opens the window through OpenOn, either on a virtual printer that records what it
// understood or on a bare pty that gives back raw bytes. The link and the window are torn down
// before the device at their other end.
class TestPage : public WindowTest {
 protected:
  // The main window on the testing tab, its serial link on the given device.
  CDlgPageTest& OpenOn(const std::string& device) {
    // Opening the window comes first, then the link is pointed at the device. Nothing is sent by
    // the page until a test clicks a button, so the path and rate are in place in time.
    OpenWindow();
    Desk().SetSerialPath(device);
    Desk().SetBaud(115200);
    // The first visit builds the page, so T() has controls to hand out only after this.
    C().sheet->setCurrentIndex(2);
    Pump();
    return *static_cast<CDlgPageTest*>(dlg->Pages().test);
  }
  CDlgPageTest& OpenWithPrinter() {
    pty_ = std::make_unique<sim::PtyPrinter>();
    return OpenOn(pty_->SlavePath());
  }
  const CDlgPageTest::Controls& T() { return static_cast<CDlgPageTest*>(dlg->Pages().test)->Ctl(); }

  // Every command line the printer got, once a marker line sent after the page's actions
  // has arrived (so whatever the page sent is in), marker left out.
  Strings CommandsSoFar() {
    // Goes over the same link as the page's own output, so once it is the last command received,
    // whatever was sent earlier has been received too. This lets a test prove that nothing was
    // sent without waiting for a fixed time.
    printtest::SendConsoleText(Desk(), "+MARK", true, nullptr);
    sim::VirtualPrinter& printer = pty_->Printer();
    printer.WaitFor([](const sim::PrinterState& s) { return !s.commands.empty() && s.commands.back() == "+MARK"; },
                    3000);
    Strings commands = printer.State().commands;
    EXPECT_FALSE(commands.empty()) << "the marker never arrived";
    // Drops the marker. The check keeps pop_back() off an empty vector, which would be undefined
    // behaviour, when nothing arrived in the 3 seconds.
    if (!commands.empty()) commands.pop_back();
    return commands;
  }

  void TearDown() override {
    // The window and its link go first, while the device they have open still exists.
    WindowTest::TearDown();
    pty_.reset();
  }

  std::unique_ptr<sim::PtyPrinter> pty_;
};

TEST_F(TestPage, ShowsItsCaptionsAndStartUpStateAndTheTestChoiceGatesIntervalAndStop) {
  OpenWithPrinter();
  const auto& c = T();
  const QStringList captions = {c.testGroup->title(),    c.selfTest->text(),      c.production->text(),
                                c.intervalLabel->text(), c.minutesLabel->text(),  c.start->text(),
                                c.stop->text(),          c.consoleGroup->title(), c.hex->text(),
                                c.newLine->text(),       c.send->text(),          c.clear->text()};
  EXPECT_EQ(Shown(captions),
            QStringList({"Testing", "Self-testing printing", "Production-testing printing", "Alternation", "Minutes",
                         "Start Test", "Close Test", "CMD Testing", "HEX", "SendNewLine", "Send", "Clear"}));
  ASSERT_EQ(c.intervalList->count(), 60);
  // Entry i stands for i + 1 minutes, so list index 0 is 1 minute and index 59 is 60.
  for (int i = 0; i < 60; ++i) EXPECT_EQ(c.intervalList->itemText(i), QString::number(i + 1));
  // No interval is chosen at start, although the production test that needs one is preselected.
  EXPECT_EQ(c.intervalList->currentIndex(), -1);
  EXPECT_TRUE(c.production->isChecked());
  EXPECT_FALSE(c.selfTest->isChecked());
  EXPECT_FALSE(c.hex->isChecked());
  EXPECT_FALSE(c.newLine->isChecked());
  EXPECT_TRUE(c.intervalList->isEnabled());
  EXPECT_TRUE(c.stop->isEnabled());

  c.selfTest->click();
  EXPECT_FALSE(c.intervalList->isEnabled());
  EXPECT_FALSE(c.stop->isEnabled());
  c.production->click();
  EXPECT_TRUE(c.intervalList->isEnabled());
  EXPECT_TRUE(c.stop->isEnabled());
}

TEST_F(TestPage, StartAndStopSendTheChosenTest) {
  // Each row gives the list index and the test chosen, then what start followed by stop must leave
  // in three places: the printer's commands, the message boxes and the page's history. With no
  // interval the start is refused by a message, yet the stop command still goes out.
  const struct {
    const char* what;
    bool selfTest;
    int interval;  // list index, -1 none
    Strings commands;
    Strings messages;
    std::string history;  // also in the diagnostic log
  } cases[] = {
      {"interval 1",
       false,
       0,
       {"+AUTO TEST:1", "+AUTO TEST:0"},
       {},
       "Production test started: one test page every 1 minute(s).\nProduction test stopped.\n"},
      {"interval 60",
       false,
       59,
       {"+AUTO TEST:60", "+AUTO TEST:0"},
       {},
       "Production test started: one test page every 60 minute(s).\nProduction test stopped.\n"},
      {"no interval",
       false,
       -1,
       {"+AUTO TEST:0"},
       {printtest::kIntervalMessage},
       "Production test start not sent: no interval of 1 to 60 minutes was chosen.\nProduction test stopped.\n"},
      {"self-test, whatever the list shows",
       true,
       4,
       {"+SELFTEST"},
       {},
       "Self-test: the printer was asked to print its self-test page.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture lives through the whole table, so messages of the previous row would otherwise
    // count for this one.
    messages.clear();
    auto& page = OpenWithPrinter();
    T().intervalList->setCurrentIndex(c.interval);
    if (c.selfTest) T().selfTest->click();
    T().start->click();
    // The stop button is disabled for the self-test; its handler must still send nothing.
    page.OnStop();
    EXPECT_EQ(CommandsSoFar(), c.commands);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(Text(T().history), c.history);
    const QString log = C().logBox->toPlainText();
    // The history ends with a line break, and splitting it would give an empty last piece that any
    // log contains.
    for (const QString& line : QString::fromStdString(c.history).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      EXPECT_TRUE(log.contains(line)) << line.toStdString() << " missing from\n" << log.toStdString();
    // Closes the window and link now, before the next OpenWithPrinter() replaces the device they
    // use.
    ResetDesk();
  }
}

TEST_F(TestPage, ConsoleTextGoesOutWithOrWithoutTheLineEnd) {
  const struct {
    bool newLine;
    std::string onTheLine;
  } cases[] = {{true, "+TIME?\r\n"}, {false, "+TIME?"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newLine);
    // A bare pty, because the virtual printer reports parsed commands and would not show whether
    // the CR LF was there.
    PtyPair line;
    OpenOn(line.SlavePath());
    TypeText(T().input, "+TIME?");
    T().newLine->setChecked(c.newLine);
    T().send->click();
    const auto bytes = line.ReadAvailable();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.onTheLine);
    EXPECT_EQ(Text(T().history), "+TIME?\n");
    EXPECT_EQ(Text(T().input), "+TIME?") << "the box keeps the text for another send";
    T().clear->click();
    EXPECT_EQ(Text(T().history), "");
    EXPECT_TRUE(messages.empty());
    // The pty is local to this round, so the link has to let go of it before the round ends.
    ResetDesk();
  }
}

// A line break typed in the box goes out as CR LF, the end of the printer's command lines.
TEST_F(TestPage, LineBreaksInTheTextGoOutAsCrLf) {
  const auto enter = [](QWidget* box, Qt::KeyboardModifiers modifiers) {
    // Built by hand so that the modifier can be set: Enter and Shift+Enter reach the text box as
    // different key events, and both must end up as the same bytes.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, modifiers, QStringLiteral("\r"));
    QApplication::sendEvent(box, &press);
  };
  // The rows enter line breaks in different ways. In the pasted one "a\r\nb\rc\n" holds CR LF, a
  // bare CR and a bare LF, and all three leave as CR LF, with no doubled CR.
  const struct {
    const char* name;
    std::function<void(QPlainTextEdit*)> type;
    bool newLine;
    std::string onTheLine;
  } cases[] = {
      {"Enter",
       [&](QPlainTextEdit* box) {
         TypeText(box, "+TIME?");
         enter(box, Qt::NoModifier);
         TypeText(box, "+SELFTEST");
       },
       false, "+TIME?\r\n+SELFTEST"},
      {"Shift+Enter, line end added",
       [&](QPlainTextEdit* box) {
         TypeText(box, "+TIME?");
         enter(box, Qt::ShiftModifier);
         TypeText(box, "+SELFTEST");
       },
       true, "+TIME?\r\n+SELFTEST\r\n"},
      {"pasted with CR LF and a bare CR", [](QPlainTextEdit* box) { box->insertPlainText("a\r\nb\rc\n"); }, false,
       "a\r\nb\r\nc\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair line;
    OpenOn(line.SlavePath());
    c.type(T().input);
    T().newLine->setChecked(c.newLine);
    T().send->click();
    const auto bytes = line.ReadAvailable();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.onTheLine);
    // The history is shown text, so the CR added for the line must not appear in it.
    EXPECT_FALSE(Text(T().history).find('\r') != std::string::npos);
    EXPECT_TRUE(messages.empty());
    ResetDesk();
  }
}

TEST_F(TestPage, HexTextGoesOutAsItsBytes) {
  OpenWithPrinter();
  T().hex->click();
  TypeText(T().input, "1f 4c 00");
  T().send->click();
  sim::VirtualPrinter& printer = pty_->Printer();
  // The printer takes the bytes in on its own side of the pty, so the test waits until they have
  // been recorded before comparing.
  EXPECT_TRUE(printer.WaitFor([](const sim::PrinterState& s) { return !s.settings.empty(); }, 3000));
  EXPECT_EQ(printer.State().settings, (std::vector<std::vector<std::uint8_t>>{{0x1F, 0x4C, 0x00}}));
  EXPECT_EQ(printer.State().language, 0);
  EXPECT_EQ(Text(T().history), "1f 4c 00\n");
  EXPECT_TRUE(messages.empty());
}

TEST_F(TestPage, HexModeTakesBackATypedCharacterThatIsNoHexDigit) {
  OpenWithPrinter();
  T().hex->click();
  // The first three characters are accepted and the g is removed again, leaving "1f " with the
  // space at its end.
  TypeText(T().input, "1f g");
  EXPECT_EQ(Text(T().input), "1f ");
  EXPECT_EQ(messages, Strings{printtest::kHexInputMessage});
  // Typing goes on where it stopped; 0 is a digit even though the message says "1~9".
  TypeText(T().input, "0");
  EXPECT_EQ(Text(T().input), "1f 0");
  // Still the one message from the g: the digit 0 raised none.
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(TestPage, PastedHexTextIsCheckedWholeAtSendAndNothingGoesOut) {
  // Each text ends in a valid hex digit, so a check of the last character typed lets it pass. The
  // fault sits earlier: letters, a line break, a comma or a 0x prefix.
  for (const char* pasted : {"zz 1f", "1f\n4c", "1f,4c", "0x1f 4c"}) {
    SCOPED_TRACE(pasted);
    messages.clear();
    OpenWithPrinter();
    T().hex->click();
    T().input->insertPlainText(pasted);  // one edit whose last character is allowed
    ASSERT_EQ(Text(T().input), pasted);
    ASSERT_TRUE(messages.empty());

    T().send->click();
    EXPECT_EQ(messages, Strings{printtest::kHexInputMessage});
    EXPECT_EQ(Text(T().history), "");
    // CommandsSoFar() sends and removes its own marker, so an empty list means the refused text
    // sent no command. The two checks below cover bytes the printer would have filed as settings
    // or console text.
    EXPECT_TRUE(CommandsSoFar().empty());
    EXPECT_TRUE(pty_->Printer().State().settings.empty());
    EXPECT_TRUE(pty_->Printer().State().console.empty());
    ResetDesk();
  }
}

TEST_F(TestPage, EachModeKeepsItsOwnTextAndHexExcludesTheLineEnd) {
  OpenWithPrinter();
  const auto& c = T();
  // Two texts are kept, one for each mode. Switching to HEX shows an empty box, and switching back
  // brings "hello" again, with "1f" kept for the next switch.
  TypeText(c.input, "hello");
  c.hex->click();
  EXPECT_EQ(Text(c.input), "");
  EXPECT_FALSE(c.newLine->isEnabled());
  TypeText(c.input, "1f");
  c.hex->click();
  EXPECT_EQ(Text(c.input), "hello");
  EXPECT_TRUE(c.newLine->isEnabled());
  c.hex->click();
  EXPECT_EQ(Text(c.input), "1f");
  // Leaves HEX mode, since the line-end box is disabled there and the click below would do
  // nothing.
  c.hex->click();

  c.newLine->click();
  EXPECT_FALSE(c.hex->isEnabled());
  c.newLine->click();
  EXPECT_TRUE(c.hex->isEnabled());
  EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace quillon::test

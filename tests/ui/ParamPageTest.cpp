// The parameter page in the main window, against a virtual printer on a pty (or on the
// device link where a port fault is needed).
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolTip>
#include <algorithm>

#include "app/ui/AppTexts.h"
#include "app/ui/DlgPageParamSet.h"
#include "base/AppConfig.h"
#include "base/Clock.h"
#include "base/ui/QtLogBox.h"
#include "ports/serial/SerialException.h"
#include "protocol/CommandValue.h"
#include "protocol/Commands.h"
#include "sim/VirtualPrinter.h"
#include "tests/protocol/ControlChars.h"
#include "tests/protocol/PrinterFixture.h"
#include "tests/ui/KeyTyping.h"
#include "tests/ui/UiTestSupport.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// Gives the log as a std::string, so that tests can search it with find and print it when an
// expectation fails.
std::string Text(const QPlainTextEdit* box) { return box->toPlainText().toStdString(); }

// Keeps the order of the list, because tests compare positions as well as texts.
QStringList Entries(const QComboBox* list) {
  QStringList entries;
  for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
  return entries;
}

// Fixture for tests that drive the page through its widgets and then compare three things: what
// the printer received, what the page and its log show, and what the desk holds. A test normally
// opens the window, changes controls, clicks a button and calls Settled before it looks at the
// printer.
class ParamPage : public WindowTest {
 protected:
  // The main window with the page shown, and a printer on the serial link; the line and the
  // printer both run at lineBaud.
  CDlgPageParamSet& OpenWithPrinter(std::uint32_t lineBaud = 115200) {
    // The rate has to be in the options before the printer is built from them; the list and the
    // desk are brought to the same rate below.
    sim::Options options;
    options.initialBaud = lineBaud;
    pty_ = std::make_unique<sim::PtyPrinter>(options);
    OpenWindow();
    Desk().SetSerialPath(pty_->SlavePath());
    C().baudList->setCurrentText(QString::number(lineBaud));
    Desk().SetBaud(lineBaud);
    return Page();
  }
  // The cast is unchecked, so it holds only as long as paramSet really is a CDlgPageParamSet.
  CDlgPageParamSet& Page() { return *static_cast<CDlgPageParamSet*>(dlg->Pages().paramSet); }
  const CDlgPageParamSet::Controls& P() { return Page().Ctl(); }

  // The printer's state once the run's last write, the repeated bold, has arrived.
  sim::PrinterState Settled() {
    sim::VirtualPrinter& printer = pty_->Printer();
    // The length tells the two bold commands apart: the first is five bytes with its line end, the
    // repeat is three. The count alone would not do when a language sequence is sent too, as the
    // fifth entry could then be an earlier command. The outcome of the wait is not used; after a
    // timeout the state is returned as it stands and the caller's expectations show what is
    // lacking.
    printer.WaitFor([](const sim::PrinterState& s) { return s.settings.size() >= 5 && s.settings.back().size() == 3; },
                    5000);
    return printer.State();
  }

  // The base class goes first, while the printer and the device link still exist; only then are
  // those destroyed.
  void TearDown() override {
    WindowTest::TearDown();
    device_.reset();
    pty_.reset();
  }

  // Declared before the printer and the link, so it is destroyed after them and the scale still
  // applies while they shut down.
  clock::ScopedScale scale_{0.1};
  // Both pointers stay null until a test needs one: OpenWithPrinter fills pty_, and the port fault
  // test fills device_ instead.
  std::unique_ptr<sim::PtyPrinter> pty_;
  std::unique_ptr<DeviceLink> device_;
};

TEST_F(ParamPage, ShowsItsCaptionsAndStartUpStateOnceShown) {
  // A page whose tab was never shown has no controls to caption.
  CDlgPageParamSet hidden(Desk());
  // Has to cope with control pointers that are still null.
  hidden.RefreshLanguage();
  EXPECT_EQ(hidden.Ctl().set, nullptr);

  OpenWithPrinter();
  const auto& c = P();
  const QStringList captions = {
      c.set->text(),        c.setDefault->text(), c.paramGroup->title(), c.baudLabel->text(), c.deviceLabel->text(),
      c.pinLabel->text(),   c.bindLabel->text(),  c.notAutoBind->text(), c.autoBind->text(),  c.languageGroup->title(),
      c.fontGroup->title(), c.bold->text(),       c.reverse->text(),     c.font12x24->text(), c.font8x16->text()};
  EXPECT_EQ(Shown(captions), QStringList({"Set", "Set Default", "Set Parameters", "Baudrate", "Device", "Password",
                                          "Bind", "Not AutoBind", "AutoBind", "Print Language", "Font Property", "Bold",
                                          "Reverse", "12*24", "8*16"}));
  // The order is not numeric and it matters: 115200 stands at index 5, the number the next test
  // expects in "+CHANGE BAUD:5".
  EXPECT_EQ(Entries(c.baudList), QStringList({"9600", "14400", "19200", "38400", "57600", "115200", "4800", "1200"}));
  EXPECT_EQ(c.baudList->currentText(), "115200");
  EXPECT_EQ(Entries(c.languageList), QStringList({"Chinese Simplified", "Chinese Traditional", "Latin", "Greek",
                                                  "Cyrillic", "Arabic", "Hebrew", "Thai", "India"}));
  // An index of -1 means no entry is chosen, which is why a run with the start-up state sends no
  // language sequence.
  EXPECT_EQ(c.languageList->currentIndex(), -1);
  EXPECT_EQ(c.deviceBox->text(), "KELVANE");
  EXPECT_EQ(c.pinBox->text(), kDefaultPairPin);
  EXPECT_TRUE(c.notAutoBind->isChecked());
  EXPECT_FALSE(c.autoBind->isChecked());
  EXPECT_TRUE(c.font12x24->isChecked());
  EXPECT_FALSE(c.font8x16->isChecked());
  EXPECT_FALSE(c.bold->isChecked());
  EXPECT_FALSE(c.reverse->isChecked());
  EXPECT_TRUE(c.set->isDefault());
  EXPECT_TRUE(Text(c.logBox).empty());
}

TEST_F(ParamPage, SetRightAfterStartUpSendsTheDefaultsAndTheLinkFollowsTheNewRate) {
  // The line starts at 9600 while the page offers 115200, so this run contains a real change of
  // rate.
  OpenWithPrinter(9600);
  P().set->click();
  const sim::PrinterState state = Settled();

  // Stops the test here on a wrong count, since the lines below index the commands directly.
  ASSERT_EQ(state.commands.size(), 5u) << Text(P().logBox);
  EXPECT_EQ(state.commands[0], "+CHANGE BAUD:5");
  // rfind with position 0 is a test for the prefix; the rest of the line depends on when the test
  // runs.
  EXPECT_EQ(state.commands[1].rfind("+TIME:", 0), 0u);
  EXPECT_EQ(state.commands[2], "+RNAME BLUETOOTH:KELVANE");
  EXPECT_EQ(state.commands[3], std::string("+CHANGE BLUETOOTH PIN:") + kDefaultPairPin);
  EXPECT_EQ(state.commands[4], "+AUTOBIND:0");
  // No language sequence; 12*24, bold off, underline off, reverse off, bold again.
  EXPECT_EQ(state.settings, (std::vector<Bytes>{{0x1F, 0x44, 0x00, 0x0D, 0x0A},
                                                {0x1F, 0x46, 0x00, 0x0D, 0x0A},
                                                {0x1F, 0x2D, 0x00, 0x0D},
                                                {0x1F, 0x49, 0x00, 0x0D, 0x0A},
                                                {0x1F, 0x46, 0x00}}));
  EXPECT_EQ(state.baud_index, 5);
  EXPECT_EQ(state.device_name, "KELVANE");
  EXPECT_EQ(state.pin, kDefaultPairPin);
  EXPECT_EQ(state.autobind, 0);
  EXPECT_EQ(state.language, -1);
  EXPECT_EQ(state.font, 0);
  EXPECT_EQ(state.bold, 0);
  EXPECT_EQ(state.reverse, 0);
  EXPECT_EQ(state.garbled_bytes, 0u) << "every command after the change went at the new rate";
  EXPECT_TRUE(messages.empty());

  EXPECT_EQ(Desk().Baud(), 115200u);
  // The desk has the new rate at once, but the main window's list may need the event loop to run
  // before it follows.
  EXPECT_TRUE(PumpUntil([&] { return C().baudList->currentText() == "115200"; }));
  const std::string log = Text(P().logBox);
  // One string across three lines pins the order: the port is reopened after the rate change is
  // confirmed and before the time is reported as set.
  EXPECT_NE(log.find("CHANGE BAUD ok!\nReOpen serial port with the new baudrate!\nSET TIME ok!"), std::string::npos)
      << log;
  EXPECT_NE(log.find("+CHANGE BLUETOOTH PIN:****\n"), std::string::npos) << log;
  // The search includes "PIN:" so that the same digits elsewhere in a log do not count as a leak.
  // Both the page's log and the main window's are checked.
  for (const std::string& shown : {log, Text(C().logBox)})
    EXPECT_EQ(shown.find(std::string("PIN:") + kDefaultPairPin), std::string::npos) << "the PIN in clear";
}

TEST_F(ParamPage, SetSendsWhatEveryControlShows) {
  OpenWithPrinter();
  const auto& c = P();
  // The same rate as the line already has, so this run is about the other controls.
  c.baudList->setCurrentText("115200");
  c.deviceBox->setText("Shop-7");
  c.pinBox->setText("8642");
  c.autoBind->click();
  c.languageList->setCurrentIndex(8);  // "India" goes out on the serial link
  c.font8x16->click();
  c.bold->click();
  c.reverse->click();

  c.set->click();
  const sim::PrinterState state = Settled();
  EXPECT_EQ(state.device_name, "Shop-7") << Text(c.logBox);
  EXPECT_EQ(state.pin, "8642");
  EXPECT_EQ(state.autobind, 1);
  EXPECT_EQ(state.language, 8);
  EXPECT_EQ(state.font, 1);
  EXPECT_EQ(state.bold, 1);
  // No underline control is touched, yet the run sends underline as off whatever the other font
  // settings are.
  EXPECT_EQ(state.underline, 0);
  EXPECT_EQ(state.reverse, 1);
  EXPECT_NE(Text(c.logBox).find("Set Auto Bind ok!"), std::string::npos);
}

TEST_F(ParamPage, PinBoxIsMaskedAndRefusesASeventeenthCharacter) {
  OpenWithPrinter();
  QLineEdit* pin = P().pinBox;
  EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
  pin->clear();
  // Seventeen characters go in one by one and the first sixteen stay; the last "7" is dropped. One
  // more key on the full box must change nothing either.
  TypeText(pin, "12345678901234567");
  EXPECT_EQ(pin->text(), "1234567890123456");
  TypeText(pin, "8");
  EXPECT_EQ(pin->text(), "1234567890123456");
}

// The name and PIN boxes feed command lines: text with a control character never gets in,
// typed or pasted, and neither does more than the line has room for.
TEST_F(ParamPage, NameAndPinBoxesRefuseControlCharactersTypedOrPasted) {
  OpenWithPrinter();
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (QLineEdit* box : {P().deviceBox, P().pinBox}) {
    for (const auto& c : ControlChars()) {
      SCOPED_TRACE(c.name);
      // The control character sits between harmless ones, so a check of only the first or last
      // character would miss it.
      const QString bad = QString::fromUtf8("1" + c.text + "+SELFTEST");
      box->setText("42");
      box->end(false);
      TypeText(box, bad);
      // Typing is judged key by key, so the harmless characters may get in and only the absence of
      // a control character is required. The paste below is judged as one piece and has to leave
      // "42" untouched.
      EXPECT_FALSE(cmd::FindControlChar(box->text().toStdString()).has_value()) << box->text().toStdString();
      box->setText("42");
      box->end(false);
      clipboard->setText(bad);
      QToolTip::hideText();
      box->paste();
      EXPECT_EQ(box->text().toStdString(), "42") << "the paste is refused whole";
      // ...and not without a word.
      EXPECT_EQ(QToolTip::text().toStdString(), texts::kLineBreakRefused);
    }
  }
  // Room for the name: 1024 bytes less "+RNAME BLUETOOTH:", CR LF and the terminating zero.
  QLineEdit* name = P().deviceBox;
  name->clear();
  // The prefix takes 17 bytes, so 1024 - 17 - 2 - 1 leaves 1004, and 1005 is one too many. The
  // paste is refused whole, not cut to fit, so the cleared box stays empty.
  clipboard->setText(QString(1005, 'N'));
  QToolTip::hideText();
  name->paste();
  EXPECT_EQ(name->text().toStdString(), "");
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("too long"))) << QToolTip::text().toStdString();
  // Exactly the limit gets in, and the single key typed after it does not.
  clipboard->setText(QString(1004, 'N'));
  name->paste();
  EXPECT_EQ(name->text().size(), 1004);
  TypeText(name, "N");
  EXPECT_EQ(name->text().size(), 1004);
}

// A tab page has no dialog to press its default button: Enter in a text box still means Set.
TEST_F(ParamPage, EnterInTheNameOrPinBoxPressesSet) {
  // Pointers to members, not to widgets, because each pass opens the window anew and has to look
  // the box up in the current page.
  for (auto box : {&CDlgPageParamSet::Controls::deviceBox, &CDlgPageParamSet::Controls::pinBox}) {
    OpenWithPrinter();
    int sets = 0;
    // The lambda refers to a local of this pass, so no click may arrive once the pass has ended.
    QObject::connect(P().set, &QPushButton::clicked, [&sets] { ++sets; });
    QLineEdit* edit = P().*box;
    edit->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // sendEvent delivers the key before it returns and does not take ownership, so the event can
    // live on the stack and the count can be checked right away.
    QApplication::sendEvent(edit, &enter);
    EXPECT_EQ(sets, 1) << edit->objectName().toStdString();
    EXPECT_GE(Settled().settings.size(), 5u) << "the transaction did not run";
    ResetDesk();
  }
}

TEST_F(ParamPage, TextThatGotPastTheBoxIsRefusedBeforeAnythingIsSent) {
  OpenWithPrinter();
  P().deviceBox->setText("X\r\n+AUTO TEST:7");  // set by the program, not typed: no validator
  P().set->click();
  // The log shows CR and LF as the visible escapes \r and \n, so the refused name cannot break the
  // log line.
  EXPECT_NE(Text(P().logBox).find("Device name \"X\\r\\n+AUTO TEST:7\" contains a control character"),
            std::string::npos)
      << Text(P().logBox);
  // Leaves time for a command to reach the printer; an immediate check would pass even if one were
  // on its way.
  clock::SleepMs(1000);
  EXPECT_TRUE(pty_->Printer().State().commands.empty());
  EXPECT_TRUE(LockIsFree(Desk()));
}

TEST_F(ParamPage, EnglishKeepsTheChosenLanguageAndEveryOtherControl) {
  // No choice, the first entry and the last: 0 shows that the first entry is not mistaken for
  // none, and -1 that none does not turn into the first.
  for (const int language : {-1, 0, 8}) {
    SCOPED_TRACE(language);
    OpenWithPrinter();
    const auto& c = P();
    c.languageList->setCurrentIndex(language);
    c.deviceBox->setText("Shop-7");
    c.autoBind->click();
    c.font8x16->click();
    c.bold->click();

    // Clicked twice, so that repeating the switch is covered as well as making it.
    C().english->click();
    C().english->click();

    EXPECT_EQ(c.languageList->currentIndex(), language);
    // The index alone would not reveal entries that were added twice or lost.
    EXPECT_EQ(c.languageList->count(), 9);
    EXPECT_EQ(c.languageList->itemText(8), "India");
    EXPECT_EQ(c.deviceBox->text(), "Shop-7");
    EXPECT_TRUE(c.autoBind->isChecked());
    EXPECT_TRUE(c.font8x16->isChecked());
    EXPECT_TRUE(c.bold->isChecked());
    EXPECT_FALSE(c.reverse->isChecked());
    EXPECT_EQ(c.paramGroup->title(), "Set Parameters");
  }
}

TEST_F(ParamPage, SetDefaultOnTheSerialLinkBringsThePageAndTheLinkBackTo115200) {
  OpenWithPrinter(9600);
  // Moves the list away from its start-up value, so that 115200 afterwards can only come from the
  // reset.
  P().baudList->setCurrentText("9600");
  P().setDefault->click();

  // Checked without pumping events, so the click has to carry the whole reset through before it
  // returns.
  EXPECT_EQ(messages, Strings{"RESET success"});
  EXPECT_EQ(pty_->Printer().State().commands, Strings{"+RESET BLUETOOTH"});
  EXPECT_EQ(P().baudList->currentText(), "115200");
  EXPECT_EQ(Desk().Baud(), 115200u);
  EXPECT_TRUE(PumpUntil([&] { return C().baudList->currentText() == "115200"; }));
  EXPECT_TRUE(LockIsFree(Desk()));
}

TEST_F(ParamPage, PortErrorDuringSetIsShownWithTheSystemsTextAndFreesTheLock) {
  device_ = std::make_unique<DeviceLink>(*this);
  sim::VirtualPrinter& printer = device_->StartPrinter();
  // The rate and time lines are writes one and two and get through; the third throws, which is why
  // two commands are expected at the end.
  device_->Port().throwAtWrite = 3;  // the device name line
  OpenWindow();
  C().usb->click();

  P().set->click();

  // The expected text is built from EIO through the same exception class, so the test does not
  // depend on the system's wording.
  EXPECT_EQ(messages, Strings{CSerialException(EIO).ErrorMessage()});
  EXPECT_TRUE(LockIsFree(Desk()));
  // Gives any write after the failed one time to show up in the count.
  clock::SleepMs(1000);
  EXPECT_EQ(printer.State().commands.size(), 2u) << "the run stopped at the failed write";
}

}  // namespace
}  // namespace quillon::test

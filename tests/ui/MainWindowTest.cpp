// The main window's link controls, driven through its real widgets.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextDocument>

#include "app/ui/ComPortCombo.h"
#include "app/ui/DlgPageParamSet.h"
#include "app/ui/ElidedLinkLabel.h"
#include "app/ui/LogoButton.h"
#include "base/AppConfig.h"
#include "base/LogLine.h"
#include "base/ui/QtLogBox.h"
#include "download/ui/DlgPageUpdate.h"
#include "ports/PortTexts.h"
#include "ports/serial/ComPortList.h"
#include "ports/serial/SerialPort.h"
#include "printtest/ui/DlgPageTest.h"
#include "tests/support/Pty.h"
#include "tests/ui/UiTestSupport.h"

// Qt Gui's own entry for a key as the window system delivers it (what Qt Test calls too).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace quillon::test {
namespace {

using Strings = std::vector<std::string>;

// Drives the window through its own widgets, with pseudo-terminals standing in for printers. A
// test registers a path, opens the window, then picks the path from the serial list. That order
// matters, since the list is filled only when it drops down. The paths are remembered here so that
// TearDown can take them out again, even when an ASSERT ends a test early.
class MainWindow : public WindowTest {
 protected:
  // Drops the serial list down (which fills it) and picks the entry for this path.
  void ChooseSerialPort(const std::string& path) {
    C().comList->showPopup();
    C().comList->hidePopup();
    const int index = C().comList->findData(QString::fromStdString(path));
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller runs on
    // with no port chosen.
    ASSERT_GE(index, 0) << path << " is not in the serial list";
    C().comList->setCurrentIndex(index);
    // Qt sends activated only when a user picks an entry. Setting the index from code doesn't, so
    // the signal is sent by hand to reach whatever listens for a real choice.
    emit C().comList->activated(index);
  }
  void Register(const std::string& path) {
    RegisterVirtualPrinterPort(path, "Test printer");
    registered_.push_back(path);
  }
  void TearDown() override {
    // Registration is made through free functions and doesn't end with the fixture. A path left
    // behind could show up in the serial list of a later test.
    for (const auto& path : registered_) UnregisterVirtualPrinterPort(path);
    WindowTest::TearDown();
  }
  std::vector<std::string> registered_;
};

// Pins the state before any click: the serial link at 115200, an empty port list, Open enabled and
// Close disabled, the USB boxes and Refresh hidden, and no message shown.
TEST_F(MainWindow, StartsOnTheSerialLinkAt115200WithOpenEnabledAndNoConfigurationFile) {
  OpenWindow();
  EXPECT_EQ(dlg->windowTitle(), "Mini-Printer Tool (V2015.03.12)");
  EXPECT_TRUE(g_appConfig.sourceFile.empty());
  EXPECT_EQ(Desk().Kind(), PORT_COMM);
  EXPECT_EQ(Desk().Baud(), 115200u);
  EXPECT_TRUE(C().comm->isChecked());
  EXPECT_FALSE(C().bt->isChecked());
  EXPECT_FALSE(C().usb->isChecked());

  QStringList rates;
  for (int i = 0; i < C().baudList->count(); ++i) rates << C().baudList->itemText(i);
  // The order is part of the check: 4800 and 1200 come after 115200, and other tests pick 9600 by
  // its index 0.
  EXPECT_EQ(rates, QStringList({"9600", "14400", "19200", "38400", "57600", "115200", "4800", "1200"}));
  EXPECT_EQ(C().baudList->currentText(), "115200");
  // Empty because nothing has dropped the list down yet, which is what fills it.
  EXPECT_EQ(C().comList->count(), 0);

  EXPECT_TRUE(C().connect->isEnabled());
  EXPECT_FALSE(C().disconnect->isEnabled());
  EXPECT_TRUE(C().comList->isVisible());
  EXPECT_FALSE(C().vidBox->isVisible());
  EXPECT_FALSE(C().refresh->isVisible());
  EXPECT_EQ(C().vidBox->text(), "0");
  EXPECT_EQ(C().pidBox->text(), "0");

  EXPECT_TRUE(C().logo->isVisible());
  // Disabled on purpose while still visible: the logo is a picture here, not something to press.
  EXPECT_FALSE(C().logo->isEnabled());
  EXPECT_FALSE(C().logBox->isVisible());
  EXPECT_EQ(g_pLogBox, static_cast<LogBox*>(C().logBox));
  EXPECT_EQ(g_pMainDlg, dlg.get());

  EXPECT_TRUE(C().homePage->isEnabled());
  EXPECT_EQ(C().homePage->toolTip(), "home page");
  EXPECT_TRUE(C().homePage->text().contains(QString::fromLatin1(kDefaultHomePage)));

  EXPECT_EQ(C().sheet->currentIndex(), 0);
  QStringList titles;
  for (int i = 0; i < C().sheet->count(); ++i) titles << C().sheet->tabText(i);
  EXPECT_EQ(titles, QStringList({" Set parameters ", " Upgrade ", " Testing ", " Help "}));
  EXPECT_EQ(C().linkGroup->title(), "Select Port Type");
  EXPECT_EQ(C().portGroup->title(), "Set Port");
  // The real button text also carries the marker for its Alt key, so the comparison goes through
  // Shown to get the caption as the user sees it.
  EXPECT_EQ(Shown(C().connect->text()), "Open");
  EXPECT_EQ(Shown(C().disconnect->text()), "Close");
  EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindow, OpenWithNoSerialPortChosenAsksForOneAndTouchesNoPort) {
  OpenWindow();
  C().connect->click();
  EXPECT_EQ(messages, Strings{"Please Select COM Port!"});
  // No port object exists at all, which shows that the request stopped before any opening was
  // tried.
  EXPECT_EQ(Desk().SerialPort(), nullptr);
  EXPECT_TRUE(C().connect->isEnabled());
  EXPECT_FALSE(C().disconnect->isEnabled());
}

TEST_F(MainWindow, OpenAndCloseOverAPtyFollowTheStateTable) {
  PtyPair pty;
  Register(pty.SlavePath());
  OpenWindow();
  ChooseSerialPort(pty.SlavePath());
  EXPECT_EQ(Desk().SerialPath(), pty.SlavePath());
  // Unlike the port, the rate is set without a hand-sent activated signal, so it has to reach the
  // line through the list's current index.
  C().baudList->setCurrentIndex(0);  // 9600: the chosen rate must reach the line

  C().connect->click();
  EXPECT_EQ(messages, Strings{"Open Serial Port OK!"});
  // Must be an ASSERT: the next lines use the pointer.
  ASSERT_NE(Desk().SerialPort(), nullptr);
  EXPECT_TRUE(Desk().SerialPort()->IsOpen());
  EXPECT_EQ(Desk().Baud(), 9600u);
  // Read from the pseudo-terminal itself, so it proves the rate was applied to the line and not
  // just remembered by the desk.
  EXPECT_EQ(pty.SlaveBaud(), 9600u);
  EXPECT_FALSE(C().connect->isEnabled());
  EXPECT_FALSE(C().comList->isEnabled());
  EXPECT_FALSE(C().baudList->isEnabled());
  EXPECT_TRUE(C().disconnect->isEnabled());

  messages.clear();
  C().disconnect->click();
  // A close the user asked for is silent, unlike the opening, which reports success.
  EXPECT_TRUE(messages.empty());
  // The port object outlives the close and only its state changes, so the pointer may still be
  // used here.
  EXPECT_FALSE(Desk().SerialPort()->IsOpen());
  EXPECT_TRUE(C().connect->isEnabled());
  EXPECT_TRUE(C().comList->isEnabled());
  EXPECT_TRUE(C().baudList->isEnabled());
  EXPECT_FALSE(C().disconnect->isEnabled());
}

TEST_F(MainWindow, AFailedSerialOpenSaysWhyAndWhatToDoAndLeavesOpenUsable) {
  // A port another program holds: this test takes the lock an opening asks for.
  PtyPair held;
  // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal,
  // which opening a terminal device could otherwise cause.
  const int holder = ::open(held.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // A flock belongs to the open file description, so the window's own opening conflicts with this
  // one although both are in the same process. LOCK_NB makes a failure show at once instead of
  // hanging the test.
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const struct {
    std::string port;
    std::string reason;
    const char* nextStep;
  } cases[] = {
      {"/nonexistent/quillon-tty", "No such file or directory", texts::kSerialGoneNextStep},
      {held.SlavePath(), "Device or resource busy", texts::kSerialBusyNextStep},
  };
  // One window serves both rows, so the second row also shows that a failed opening leaves the
  // window ready for another try.
  OpenWindow();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    Register(c.port);
    messages.clear();
    // The box is emptied along with the messages so that the text found below can only come from
    // this row's attempt.
    C().logBox->clear();
    ChooseSerialPort(c.port);
    C().connect->click();
    // What the command line says for the same port, word for word.
    const std::string expected = "Open Serial Port Failed! " + c.port + ": " + c.reason + "." + c.nextStep;
    EXPECT_EQ(messages, Strings{expected});
    EXPECT_TRUE(C().logBox->toPlainText().contains(QString::fromStdString(expected)));
    EXPECT_TRUE(C().connect->isEnabled());
    EXPECT_TRUE(C().comList->isEnabled());
    EXPECT_FALSE(C().disconnect->isEnabled());
  }
  ::close(holder);
}

TEST_F(MainWindow, APortRefusedToTheAccountNamesTheDialoutGroup) {
  // Mode bits don't hold root back, so the opening would succeed and there would be no refusal to
  // look at.
  if (::geteuid() == 0) GTEST_SKIP() << "root opens any port: run the suite as a normal user";
  PtyPair refused;
  // Mode 0 takes away the owner's access too, so the opening fails with a permission error
  // although the test created the terminal.
  ASSERT_EQ(::chmod(refused.SlavePath().c_str(), 0), 0);
  Register(refused.SlavePath());
  OpenWindow();
  ChooseSerialPort(refused.SlavePath());
  C().connect->click();
  // The reason as the system gives it, then the fix.
  EXPECT_EQ(messages, Strings{"Open Serial Port Failed! " + refused.SlavePath() +
                              ": Permission denied. This account has no permission to use the port: add it to the "
                              "group dialout (sudo usermod -aG dialout $USER), then log out and in again."});
  EXPECT_TRUE(C().connect->isEnabled());
}

TEST_F(MainWindow, AFailedUsbOrBluetoothOpenEndsWithItsSummary) {
  struct Case {
    // A pointer to a member, not to a button: the table is built before the window of each round
    // exists, and each round has a new set of controls.
    QRadioButton* CQuillonDlg::Controls::*button;
    const char* summary;
  };
  for (const Case& c : {Case{&CQuillonDlg::Controls::usb,
                             "Open USB Port Failed! No USB printer with VID 0000 and PID 0000 is connected."},
                        Case{&CQuillonDlg::Controls::bt, "Connect to bluetooth device failed!"}}) {
    SCOPED_TRACE(c.summary);
    // Each round starts from a reset desk, no messages and a new window, so the Bluetooth row sees
    // nothing left by the USB row.
    ResetDesk();
    messages.clear();
    OpenWindow();
    (C().*c.button)->click();
    C().connect->click();
    // The link's own messages, if any, come first; the summary is always the last.
    ASSERT_FALSE(messages.empty());
    // Only the last message is compared, because how many the link gives before it can differ with
    // the machine.
    EXPECT_EQ(messages.back(), c.summary);
    EXPECT_TRUE(C().logBox->toPlainText().contains(QString::fromLatin1(c.summary)));
    EXPECT_TRUE(C().connect->isEnabled());
    EXPECT_FALSE(C().disconnect->isEnabled());
  }
}

TEST_F(MainWindow, DroppingTheListDownSelectsTheChosenPortAndKeepsOldItemsWhenNoneIsFound) {
  PtyPair first, second;
  Register(first.SlavePath());
  Register(second.SlavePath());
  OpenWindow();
  // The path is given to the desk directly and no entry is picked, so the selection seen below
  // must be made by dropping the list down.
  Desk().SetSerialPath(second.SlavePath());
  C().comList->showPopup();
  C().comList->hidePopup();
  const int index = C().comList->currentIndex();
  ASSERT_GE(index, 0);
  EXPECT_EQ(C().comList->itemData(index).toString().toStdString(), second.SlavePath());
  // Each entry shows its path with its description.
  EXPECT_TRUE(C().comList->itemText(index).startsWith(QString::fromStdString(second.SlavePath())));
  EXPECT_TRUE(C().comList->itemText(index).contains("Test printer"));

  Desk().SetSerialPath("/dev/quillon-not-listed");
  C().comList->showPopup();
  C().comList->hidePopup();
  // A path that isn't in the list leaves nothing selected. Falling back to some other entry would
  // show a port that the desk isn't set to.
  EXPECT_EQ(C().comList->currentIndex(), -1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindow, PortStateMessagesSetTheControlsIdempotently) {
  struct Row {
    int message;
    bool connect, lists, disconnect;
  };
  // Each row starts from the state the one before left. The repeated WM_PORT_CLOSED must change
  // nothing, which would fail if a handler toggled the controls instead of setting them.
  const Row rows[] = {{WM_PORT_OPENED, false, false, true},
                      {WM_PORT_CLOSED, true, true, false},
                      {WM_PORT_CLOSED, true, true, false},  // the Bluetooth close arrives twice
                      {WM_PORT_OPENED, false, false, true},
                      {WM_PORT_ERROR, true, true, false}};
  OpenWindow();
  // Refresh reacts to the port messages only on the Bluetooth link, so that link is chosen before
  // the rows run.
  C().bt->click();
  bool refreshBefore = C().refresh->isEnabled();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    Ui().SendMainMessage(row.message, 0);
    EXPECT_EQ(C().connect->isEnabled(), row.connect);
    EXPECT_EQ(C().comList->isEnabled(), row.lists);
    EXPECT_EQ(C().baudList->isEnabled(), row.lists);
    EXPECT_EQ(C().disconnect->isEnabled(), row.disconnect);
    // Refresh follows opened and closed on the Bluetooth link; an error leaves it alone.
    const bool refreshExpected = row.message == WM_PORT_ERROR ? refreshBefore : row.message == WM_PORT_CLOSED;
    EXPECT_EQ(C().refresh->isEnabled(), refreshExpected);
    // Carried into the next row for the error case. The last WM_PORT_OPENED disables Refresh, so
    // after WM_PORT_ERROR it's expected to be disabled still, although Open is enabled again.
    refreshBefore = C().refresh->isEnabled();
  }

  // On another link Refresh is not touched at all.
  C().comm->click();
  Ui().SendMainMessage(WM_PORT_OPENED, 0);
  EXPECT_EQ(C().refresh->isEnabled(), refreshBefore);
}

TEST_F(MainWindow, BaudChangedSelectsAListedRateAndIgnoresAnUnlistedOne) {
  struct Case {
    std::uint32_t baud;
    const char* selected;
  };
  // The order matters: 12345 and 0 are in no list, so they must leave the 57600 chosen by the row
  // before them.
  const Case cases[] = {{9600, "9600"}, {1200, "1200"}, {57600, "57600"}, {12345, "57600"}, {0, "57600"}};
  OpenWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    // A rate that none of the messages carries, so any write to the desk by the window's handler
    // would show in the check below.
    Desk().SetBaud(4242);
    Ui().SendMainMessage(WM_BAUD_CHANGED, c.baud);
    EXPECT_EQ(C().baudList->currentText(), c.selected);
    EXPECT_EQ(Desk().Baud(), 4242u);  // the sender sets it, not the window
  }
  // Posted, as the parameter transaction does it: handled once the UI thread gets there.
  Ui().PostMainMessage(WM_BAUD_CHANGED, 19200);
  // Still the last selection from the table, which proves that posting returned before the message
  // was handled. Pump then lets it through.
  EXPECT_EQ(C().baudList->currentText(), "57600");
  Pump();
  EXPECT_EQ(C().baudList->currentText(), "19200");
}

TEST_F(MainWindow, LinkButtonsSwapTheSharedControlsAndTheActivePort) {
  // The serial port exists once it was opened.
  PtyPair pty;
  // Opening and closing once leaves a closed serial port object behind. Without it SerialPort()
  // would be null, and the later comparison of Port() with SerialPort() could hold with nothing
  // there.
  Desk().SetSerialPath(pty.SlavePath());
  ASSERT_TRUE(Desk().Open());
  Desk().Close();
  OpenWindow();

  struct Step {
    QRadioButton* CQuillonDlg::Controls::*button;
    int kind;
    bool serialShown, usbShown, refreshShown;
  };
  // Bluetooth comes first so that every step is a real change from the serial link the window
  // starts on. Each link shows just its own controls: port and rate, VID and PID, or Refresh.
  const Step steps[] = {{&CQuillonDlg::Controls::bt, PORT_BT, false, false, true},
                        {&CQuillonDlg::Controls::comm, PORT_COMM, true, false, false},
                        {&CQuillonDlg::Controls::usb, PORT_USB, false, true, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.kind);
    (C().*step.button)->click();
    EXPECT_EQ(Desk().Kind(), step.kind);
    EXPECT_TRUE((C().*step.button)->isChecked());
    EXPECT_EQ(C().comLabel->isVisible(), step.serialShown);
    EXPECT_EQ(C().comList->isVisible(), step.serialShown);
    EXPECT_EQ(C().baudLabel->isVisible(), step.serialShown);
    EXPECT_EQ(C().baudList->isVisible(), step.serialShown);
    EXPECT_EQ(C().vidLabel->isVisible(), step.usbShown);
    EXPECT_EQ(C().vidBox->isVisible(), step.usbShown);
    EXPECT_EQ(C().pidLabel->isVisible(), step.usbShown);
    EXPECT_EQ(C().pidBox->isVisible(), step.usbShown);
    EXPECT_EQ(C().refresh->isVisible(), step.refreshShown);
  }

  // COMM -> BT -> COMM: back on the serial object (the Bluetooth one does not exist yet).
  C().comm->click();
  C().bt->click();
  EXPECT_EQ(Desk().Port(), nullptr);
  C().comm->click();
  EXPECT_EQ(Desk().Port(), Desk().SerialPort());
  // "USB" always sets the active port, to none before USB was first used.
  C().usb->click();
  EXPECT_EQ(Desk().Port(), nullptr);

  // Switching neither closes a port nor touches the connection controls.
  Ui().SendMainMessage(WM_PORT_OPENED, 0);
  // The window has just been told that a port is open, so Open must stay disabled and Close
  // enabled after the switch of link.
  C().comm->click();
  EXPECT_FALSE(C().connect->isEnabled());
  EXPECT_TRUE(C().disconnect->isEnabled());
}

TEST_F(MainWindow, RefreshBeforeAnyBluetoothConnectDoesNothing) {
  OpenWindow();
  C().bt->click();
  // No Bluetooth port object exists yet, so the click has to cope with a null one: no message, no
  // object made, and Refresh still usable.
  C().refresh->click();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Desk().BluetoothPort(), nullptr);
  EXPECT_TRUE(C().connect->isEnabled());
  EXPECT_TRUE(C().refresh->isEnabled());
}

TEST_F(MainWindow, HomePageLinkNeedsTwoCharactersAndShowsTheConfiguredValuesAsWritten) {
  struct Case {
    const char* homePage;
    bool enabled;
  };
  // One character is too short and two are enough. The third value holds tags and an ampersand,
  // which must come out escaped instead of being taken as markup.
  for (const Case& c : {Case{"x", false}, Case{"ab", true}, Case{"<b>http://a?b&c</b>", true}}) {
    SCOPED_TRACE(c.homePage);
    MainWindowOptions options;
    options.configFile =
        WriteConfig(std::string("[USBSET]\nVID=1a2bZ\nPID=0x0C\n[TITLE]\nHOMEPAGE=") + c.homePage + "\n");
    OpenWindow(options);
    EXPECT_EQ(C().homePage->isEnabled(), c.enabled);
    if (c.enabled) {
      EXPECT_EQ(C().homePage->toolTip(), "home page");
      // Shown as text, not read as markup.
      EXPECT_TRUE(C().homePage->text().contains(QString(c.homePage).toHtmlEscaped()));
    } else {
      // Too short a value leaves no text at all, rather than a dead link.
      EXPECT_TRUE(C().homePage->text().isEmpty());
    }
    // "1a2bZ" isn't a valid hex number, yet it's shown unchanged: the boxes repeat the configured
    // text and don't parse or tidy it.
    EXPECT_EQ(C().vidBox->text(), "1a2bZ");
    EXPECT_EQ(C().pidBox->text(), "0x0C");
  }
}

TEST_F(MainWindow, ALongHomePageIsCutToItsRoomAndTheWindowStillFitsTheScreen) {
  std::string url = "https://quillon.example.org/support/";
  while (url.size() < 300) url += "downloads/";
  // The loop adds ten characters at a time and ends at 306, so this cuts the value to exactly 300,
  // well past what the field holds.
  url.resize(300);
  MainWindowOptions options;
  options.configFile = WriteConfig("[TITLE]\nHOMEPAGE=" + url + "\n");
  OpenWindow(options);
  CElidedLinkLabel* link = C().homePage;
  // The configuration keeps what its 256-character field holds.
  const QString full = QString::fromStdString(g_appConfig.szHomePage);
  // 300 characters go in and 255 remain, the last place of the field being kept for the
  // terminating zero.
  ASSERT_EQ(full.toStdString(), url.substr(0, 255));
  EXPECT_EQ(link->FullText(), full);

  // However long the value, the window asks for no more than a 1280 x 800 screen holds,
  // and opens within the screen it is on.
  EXPECT_LE(dlg->minimumSizeHint().width(), 1280);
  EXPECT_LE(dlg->minimumSizeHint().height(), 800);
  const QRect screen = dlg->screen()->availableGeometry();
  EXPECT_LE(dlg->width(), screen.width());
  EXPECT_LE(dlg->height(), screen.height());

  // The layout follows a resize in its own time on a loaded machine.
  dlg->resize(900, dlg->height());
  ASSERT_TRUE(PumpUntil([&] { return link->IsElided(); }));
  EXPECT_LE(link->width(), 900);
  QTextDocument shown;
  // The label's text is markup, so it's read through a document to get the characters the user
  // really sees.
  shown.setHtml(link->text());
  const QString cut = shown.toPlainText();
  EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
  // Without its final ellipsis the shown text must be a plain beginning of the address, so the cut
  // is made at the end and alters nothing before it.
  EXPECT_TRUE(full.startsWith(cut.chopped(1))) << cut.toStdString();
  EXPECT_LE(link->fontMetrics().horizontalAdvance(cut), link->width());
  // Cut, the tooltip carries the whole address, in lines a screen can show.
  QTextDocument tip;
  tip.setHtml(link->toolTip());
  QStringList lines = tip.toPlainText().split(QLatin1Char('\n'));
  ASSERT_GE(lines.size(), 2);
  // Takes the heading off the list, so that the length check and the join below see only the
  // pieces of the address.
  EXPECT_EQ(lines.takeFirst(), "home page");
  for (const QString& line : lines) EXPECT_LE(line.size(), CElidedLinkLabel::kToolTipLineLength);
  // Joined with nothing between them, the lines must give back the full address: wrapping may
  // neither drop nor add a character.
  EXPECT_EQ(lines.join(QString()), full);

  // Given the room, the whole address shows again, with the usual tooltip.
  dlg->resize(link->fontMetrics().horizontalAdvance(full) + 600, dlg->height());
  EXPECT_TRUE(PumpUntil([&] { return !link->IsElided(); }));
  shown.setHtml(link->text());
  EXPECT_EQ(shown.toPlainText(), full);
  EXPECT_EQ(link->toolTip(), "home page");
}

TEST_F(MainWindow, TheMainActionsHaveAltKeysThatClashWithNothingShownBesideThem) {
  OpenWindow();
  const auto* params = static_cast<CDlgPageParamSet*>(dlg->Pages().paramSet);
  const auto* upgrade = static_cast<CDlgPageUpdate*>(dlg->Pages().update);
  const auto* tests = static_cast<CDlgPageTest*>(dlg->Pages().test);
  const struct {
    int tab;
    // A function rather than a pointer, so that the button is looked up inside the loop, once its
    // tab is in front.
    std::function<QPushButton*()> button;
    Qt::Key key;
  } cases[] = {
      {0, [&] { return C().connect; }, Qt::Key_O},
      {0, [&] { return C().disconnect; }, Qt::Key_C},
      {0, [&] { return params->Ctl().set; }, Qt::Key_S},
      {0, [&] { return params->Ctl().setDefault; }, Qt::Key_D},
      {1, [&] { return upgrade->Ctl().langStart; }, Qt::Key_U},
      {1, [&] { return upgrade->Ctl().firmwareStart; }, Qt::Key_P},
      {1, [&] { return upgrade->Ctl().logoStart; }, Qt::Key_D},
      {2, [&] { return tests->Ctl().start; }, Qt::Key_A},
      {2, [&] { return tests->Ctl().stop; }, Qt::Key_E},
      {2, [&] { return tests->Ctl().send; }, Qt::Key_N},
      {2, [&] { return tests->Ctl().clear; }, Qt::Key_L},
  };
  for (const auto& c : cases) {
    // Brings the tab to the front before looking at visibility. Alt+D is used on both the first
    // and the second tab, which is allowed only because the two pages are never shown together.
    C().sheet->setCurrentIndex(c.tab);
    Pump();
    QPushButton* button = c.button();
    ASSERT_NE(button, nullptr);
    SCOPED_TRACE(Shown(button->text()).toStdString());
    // QKeySequence::mnemonic turns the marked letter of a caption into its Alt shortcut, so this
    // checks the text the button really carries.
    EXPECT_EQ(QKeySequence::mnemonic(button->text()), QKeySequence(Qt::ALT | c.key));
    // No other button or menu of the window, shown with it, answers the same key.
    for (QAbstractButton* other : dlg->findChildren<QAbstractButton*>()) {
      // Hidden buttons are passed over: those on the other tabs may share a letter without a
      // clash.
      if (other == button || !other->isVisible()) continue;
      EXPECT_NE(QKeySequence::mnemonic(other->text()), QKeySequence(Qt::ALT | c.key))
          << Shown(other->text()).toStdString();
    }
    // The menu bar stays in view whichever tab is shown, so its titles are compared for every
    // button.
    for (QAction* menu : dlg->menuBar()->actions())
      EXPECT_NE(QKeySequence::mnemonic(menu->text()), QKeySequence(Qt::ALT | c.key)) << menu->text().toStdString();
  }
}

TEST_F(MainWindow, TheIdBoxesLookLikeTextThatCannotBeEdited) {
  OpenWindow();
  // The boxes are visible only on the USB link.
  C().usb->click();
  // An ordinary line edit for comparison: the boxes must differ from its background, not merely
  // match the window's.
  QLineEdit editable;
  for (QLineEdit* box : {C().vidBox, C().pidBox}) {
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_TRUE(box->isEnabled()) << "the text stays selectable";
    EXPECT_EQ(box->palette().color(QPalette::Base), box->palette().color(QPalette::Window));
    EXPECT_NE(box->palette().color(QPalette::Base), editable.palette().color(QPalette::Base));
  }
}

TEST_F(MainWindow, ClosingTheWindowLeavesTheSeamAndTheGlobalsDetached) {
  OpenWindow();
  // Destroys the window while the user interface and the desk live on, which is the state the late
  // calls below have to cope with.
  dlg.reset();
  EXPECT_EQ(g_pMainDlg, nullptr);
  EXPECT_EQ(g_pLogBox, nullptr);
  // A late message from a link must not reach the destroyed window.
  Ui().SendMainMessage(WM_PORT_CLOSED, 0);
  // Logging with no log box must do no harm. There's no value to compare: getting to the end
  // without a crash is the check.
  AppendLogLine("after close");
}

}  // namespace
}  // namespace quillon::test

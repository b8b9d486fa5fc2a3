/*
 * Builds the testing page and passes its buttons on to the send functions, which do the port work.
 * Edits go into input_ as they happen, and sending reads from there rather than from the box. Test
 * outcomes are written to the history and the log, while console sends record themselves in the
 * history. OnInitPage has to run before the controls are used, and the button handlers check
 * m_bInitDone for that.
 */
#include "printtest/ui/DlgPageTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/LogLine.h"
#include "base/UserInterface.h"
#include "base/ui/QtLogBox.h"
#include "ports/PortError.h"
#include "printtest/PrintTests.h"

namespace quillon {
namespace {

// A serial write that fails raises; the core has let go of the port lock by then, so the
// page only has to tell the user.
template <typename Action>
void ReportingPortErrors(Action action) {
  // Only PortError is caught. The action stops at the throw, so a result it was about to assign
  // stays empty.
  try {
    action();
  } catch (const PortError& e) {
    Ui().ShowMessage(e.Text());
  }
}

// The typing check looks at the last character only, so a paste can bring in anything
// before it; a send looks at all of it.
bool WholeHexTextAllowed(const std::string& text) {
  // On a one-character string the last-character check covers the whole string. A pasted "zz41"
  // passes while editing because it ends in 1, but is stopped here.
  return std::all_of(text.begin(), text.end(), [](char ch) { return printtest::HexInputAllowed(std::string(1, ch)); });
}

// The printer's command lines end in CR LF, which is what a line break in a Windows edit box
// is; ours holds bare line feeds (and a pasted CR, or a Shift+Enter, is a break too).
std::string WithCrLfBreaks(const std::string& typed) {
  // Done on a QString because the two Unicode separators are single characters there but three
  // bytes each in UTF-8.
  QString text = QString::fromStdString(typed);
  // CR LF is folded first; otherwise its CR would become a second break. "A\r\nB\rC" becomes
  // "A\nB\nC" and leaves as "A\r\nB\r\nC".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (const QChar brk : {QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
    text.replace(brk, QLatin1Char('\n'));
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return text.toStdString();
}

}  // namespace

CDlgPageTest::CDlgPageTest(Link& link, QWidget* parent) : CToolPage(parent), link_(link) {}

CDlgPageTest::~CDlgPageTest() = default;

bool CDlgPageTest::OnInitPage() {
  BuildControls();
  // The item at index i reads i + 1, which StartTest relies on when it turns the index into
  // minutes.
  for (int minutes = 1; minutes <= printtest::kLongestInterval; ++minutes)
    ctl_.intervalList->addItem(QString::number(minutes));
  // No interval until the user picks one: start refuses to guess.
  ctl_.intervalList->setCurrentIndex(-1);
  // This fires OnTestKindToggled, which sets the first enabled states, so the connections must
  // already be in place.
  ctl_.production->setChecked(true);
  return true;
}

void CDlgPageTest::BuildControls() {
  Controls& c = ctl_;

  // Parents own the widgets, so nothing here is deleted by hand. The two radio buttons exclude
  // each other because they share testGroup as parent.
  c.testGroup = new QGroupBox(this);
  c.selfTest = new QRadioButton(c.testGroup);
  c.production = new QRadioButton(c.testGroup);
  c.intervalLabel = new QLabel(c.testGroup);
  c.intervalList = new QComboBox(c.testGroup);
  c.intervalList->setMaxVisibleItems(15);
  c.minutesLabel = new QLabel(c.testGroup);
  c.start = new QPushButton(c.testGroup);
  c.stop = new QPushButton(c.testGroup);
  auto* testGrid = new QGridLayout(c.testGroup);
  testGrid->addWidget(c.selfTest, 0, 0, 1, 3);
  testGrid->addWidget(c.production, 1, 0, 1, 3);
  testGrid->addWidget(c.intervalLabel, 2, 0);
  testGrid->addWidget(c.intervalList, 2, 1);
  testGrid->addWidget(c.minutesLabel, 2, 2);
  auto* testButtons = new QHBoxLayout;
  testButtons->addWidget(c.start);
  testButtons->addWidget(c.stop);
  testButtons->addStretch();
  testGrid->addLayout(testButtons, 3, 0, 1, 4);
  testGrid->setColumnStretch(3, 1);

  c.consoleGroup = new QGroupBox(this);
  c.input = new QPlainTextEdit(c.consoleGroup);
  c.hex = new QCheckBox(c.consoleGroup);
  c.newLine = new QCheckBox(c.consoleGroup);
  c.send = new QPushButton(c.consoleGroup);
  c.history = new QtLogBox(c.consoleGroup);
  c.clear = new QPushButton(c.consoleGroup);
  auto* inputOptions = new QVBoxLayout;
  inputOptions->addWidget(c.hex);
  inputOptions->addWidget(c.newLine);
  inputOptions->addStretch();
  inputOptions->addWidget(c.send);
  auto* historyOptions = new QVBoxLayout;
  historyOptions->addStretch();
  historyOptions->addWidget(c.clear);
  auto* consoleGrid = new QGridLayout(c.consoleGroup);
  consoleGrid->addWidget(c.input, 0, 0);
  consoleGrid->addLayout(inputOptions, 0, 1);
  consoleGrid->addWidget(c.history, 1, 0);
  consoleGrid->addLayout(historyOptions, 1, 1);
  consoleGrid->setRowStretch(1, 2);

  auto* page = new QVBoxLayout(this);
  page->addWidget(c.testGroup);
  page->addWidget(c.consoleGroup, 1);

  // Connected last, when every control the handlers touch exists. Changing the test kind toggles
  // both radio buttons, so the handler runs twice and must be harmless to repeat.
  connect(c.selfTest, &QRadioButton::toggled, this, &CDlgPageTest::OnTestKindToggled);
  connect(c.production, &QRadioButton::toggled, this, &CDlgPageTest::OnTestKindToggled);
  connect(c.start, &QPushButton::clicked, this, &CDlgPageTest::OnStart);
  connect(c.stop, &QPushButton::clicked, this, &CDlgPageTest::OnStop);
  connect(c.hex, &QCheckBox::toggled, this, &CDlgPageTest::OnHexToggled);
  connect(c.newLine, &QCheckBox::toggled, this, &CDlgPageTest::OnNewLineToggled);
  connect(c.input, &QPlainTextEdit::textChanged, this, &CDlgPageTest::OnInputChanged);
  connect(c.send, &QPushButton::clicked, this, &CDlgPageTest::OnSend);
  connect(c.clear, &QPushButton::clicked, this, &CDlgPageTest::OnClear);
}

void CDlgPageTest::RefreshLanguage() {
  // The controls are made without texts in OnInitPage; until then there is nothing to label.
  if (!m_bInitDone) return;
  Controls& c = ctl_;
  c.testGroup->setTitle(QStringLiteral("Testing"));
  c.selfTest->setText(QStringLiteral("Self-testing printing"));
  c.production->setText(QStringLiteral("Production-testing printing"));
  c.intervalLabel->setText(QStringLiteral("Alternation"));
  c.minutesLabel->setText(QStringLiteral("Minutes"));
  // The ampersand marks the Alt key letter. The four on this page, A, E, N and L, must stay
  // different.
  c.start->setText(QStringLiteral("St&art Test"));
  c.stop->setText(QStringLiteral("Clos&e Test"));
  c.consoleGroup->setTitle(QStringLiteral("CMD Testing"));
  c.hex->setText(QStringLiteral("HEX"));
  c.newLine->setText(QStringLiteral("SendNewLine"));
  c.send->setText(QStringLiteral("Se&nd"));
  c.clear->setText(QStringLiteral("C&lear"));
  update();
}

void CDlgPageTest::OnTestKindToggled() {
  // The self-test is one page, so it has neither an interval nor anything to stop.
  ctl_.intervalList->setEnabled(ctl_.production->isChecked());
  UpdateLinkActions();
}

void CDlgPageTest::UpdateLinkActions() {
  // Start and Send depend on the link alone; Stop also needs the production test chosen.
  const bool free = !LinkBusy();
  ctl_.start->setEnabled(free);
  ctl_.stop->setEnabled(free && ctl_.production->isChecked());
  ctl_.send->setEnabled(free);
}

void CDlgPageTest::OnStart() {
  if (!m_bInitDone) return;
  const auto kind = ctl_.selfTest->isChecked() ? printtest::TestKind::SelfTest : printtest::TestKind::Production;
  // With nothing picked this is -1, which StartTest answers with its own message.
  const int interval = ctl_.intervalList->currentIndex();
  std::optional<printtest::SendResult> result;
  ReportingPortErrors([&] { result = printtest::StartTest(link_, kind, interval); });
  if (kind == printtest::TestKind::SelfTest) {
    NoteTest(result, texts::kSelfTestName, texts::kSelfTestSent);
  } else {
    char text[128];
    // The line is made before the outcome is known; NoteTest uses it only for Sent, so the 0
    // minutes that -1 would give is never shown.
    std::snprintf(text, sizeof text, texts::kAgingStartedFormat, interval + 1);
    NoteTest(result, texts::kAgingStartName, text);
  }
}

void CDlgPageTest::OnStop() {
  if (!m_bInitDone) return;
  const auto kind = ctl_.selfTest->isChecked() ? printtest::TestKind::SelfTest : printtest::TestKind::Production;
  std::optional<printtest::SendResult> result;
  ReportingPortErrors([&] { result = printtest::StopTest(link_, kind); });
  // The self-test comes back as Skipped, so the production name is right for whatever gets noted.
  NoteTest(result, texts::kAgingStopName, texts::kAgingStopped);
}

void CDlgPageTest::NoteTest(std::optional<printtest::SendResult> result, const char* action, const char* sentLine) {
  using printtest::SendResult;
  // A raised port error has shown its own box; nothing was sent.
  const SendResult r = result.value_or(SendResult::NotOpened);
  // Nothing was asked of the printer, so nothing is recorded.
  if (r == SendResult::Skipped) return;
  std::string line = sentLine;
  if (r != SendResult::Sent) {
    const char* why = r == SendResult::Busy          ? texts::kBusyReason
                      : r == SendResult::BadInterval ? texts::kBadIntervalReason
                      : r == SendResult::ShortWrite  ? texts::kWriteFailedReason
                                                     : texts::kNotOpenedReason;
    char text[256];
    // A busy port gives, for example, "Production test stop not sent: the port was busy."
    std::snprintf(text, sizeof text, texts::kTestNotSentFormat, action, why);
    line = text;
  }
  // What the printer was asked to do is part of the session's record, beside the console lines.
  AppendLogLine(line, ctl_.history);
  // The first call adds to the page's history, this one to the diagnostic log; clearing the
  // history leaves the log alone.
  AppendLogLine(line);
}

void CDlgPageTest::ShowInput(const std::string& text) {
  // Setting the text fires textChanged, so OnInputChanged runs again inside this call. That ends
  // at once, because only text already accepted for the current mode is shown.
  ctl_.input->setPlainText(QString::fromStdString(text));
  // setPlainText leaves the cursor at the start, where the next key typed would land.
  ctl_.input->moveCursor(QTextCursor::End);
}

void CDlgPageTest::OnHexToggled(bool on) {
  // Hex bytes never get a line end appended, so the two options exclude each other.
  ctl_.newLine->setEnabled(!on);
  // The check box has already changed state when this runs, so the nested OnInputChanged stores
  // the text under the new mode.
  ShowInput(printtest::TextForMode(input_, on));
}

// The other half of the exclusion in OnHexToggled: while one option is on, the other cannot be
// ticked.
void CDlgPageTest::OnNewLineToggled(bool on) { ctl_.hex->setEnabled(!on); }

void CDlgPageTest::OnInputChanged() {
  const bool hexMode = ctl_.hex->isChecked();
  if (printtest::AcceptInputChange(input_, hexMode, ctl_.input->toPlainText().toStdString())) return;
  // Put back before the message appears, so the box is already right behind it: "1B 4G" returns to
  // "1B 4".
  ShowInput(input_.hexText);
  Ui().ShowMessage(printtest::kHexInputMessage);
}

void CDlgPageTest::OnSend() {
  if (!m_bInitDone) return;
  if (!ctl_.hex->isChecked()) {
    const bool newLine = ctl_.newLine->isChecked();
    // Breaks are converted before the optional line end is added, so "A" with a trailing break and
    // SendNewLine on goes out as "A\r\n\r\n".
    const std::string text = WithCrLfBreaks(input_.plainText);
    ReportingPortErrors([&] { printtest::SendConsoleText(link_, text, newLine, ctl_.history); });
    return;
  }
  if (!WholeHexTextAllowed(input_.hexText)) {
    Ui().ShowMessage(printtest::kHexInputMessage);
    return;
  }
  // The result is not needed: the send shows its own message or adds the history line.
  ReportingPortErrors([&] { printtest::SendConsoleHex(link_, input_.hexText, ctl_.history); });
}

void CDlgPageTest::OnClear() {
  if (!m_bInitDone) return;
  ctl_.history->clear();
}

}  // namespace quillon

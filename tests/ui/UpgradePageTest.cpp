// The upgrade page driven like a user would, against the virtual printer on a pty: loading,
// the start buttons, the bars, one transfer at a time, and the logo through its preview.
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include "app/ui/AppTexts.h"
#include "app/ui/ComPortCombo.h"
#include "base/Clock.h"
#include "base/ui/QtLogBox.h"
#include "download/ui/DlgPageUpdate.h"
#include "download/ui/DownloadStatus.h"
#include "download/ui/TextProgressCtrl.h"
#include "logo/LogoConversion.h"
#include "logo/ui/DlgLogoPreView.h"
#include "ports/serial/ComPortList.h"
#include "ports/serial/SerialPort.h"
#include "sim/VirtualPrinter.h"
#include "tests/protocol/ControlChars.h"
#include "tests/support/FakeHid.h"
#include "tests/ui/KeyTyping.h"
#include "tests/ui/TestBmp.h"
#include "tests/ui/UiTestSupport.h"

namespace quillon::test {
namespace {

// The limit for a whole job, long enough for the tests that run at real speed. It is reached only
// when something hangs, since the waits end as soon as their condition holds.
constexpr int kJobTimeoutMs = 20000;
constexpr const char* kSelectFile = "Please select a file to send!";

// The i / 251 term breaks the 256-byte period of i * 31. Byte 0 is 0 but byte 1024 is 4, so a
// transfer that repeats or swaps 1024-byte blocks does not compare equal.
std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
  return bytes;
}

// Works on its own copy and cuts it to n bytes. An n beyond the length would pad with zeros
// instead.
std::vector<std::uint8_t> FirstBytes(std::vector<std::uint8_t> bytes, std::size_t n) {
  bytes.resize(n);
  return bytes;
}

// Compares the whole command line, so a longer command that merely starts with the text does not
// count.
bool HasCommand(const sim::PrinterState& s, const std::string& line) {
  return std::find(s.commands.begin(), s.commands.end(), line) != s.commands.end();
}

// Puts the window on the upgrade tab and replaces whatever would wait for a person: the file
// dialog answers with nextFile, the confirmation with stopWhenAsked, and a timer presses the
// preview's buttons. Tests then click the page's own buttons and pump events until the job has
// ended.
class UpgradePage : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    OpenWindow();
    // The page builds its controls on the first visit, so the tab is opened before the page is
    // asked whether its initialisation is done.
    C().sheet->setCurrentIndex(1);
    Pump();
    page = qobject_cast<CDlgPageUpdate*>(dlg->Pages().update);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->IsInitDone());
    // Returns nextFile as it stands at the moment of the call, so a test sets it just before the
    // click. The requests are kept to check the title and filter the page asked for.
    page->SetFileChooser([this](QWidget*, const FileDialogRequest& request) {
      requests.push_back(request);
      return nextFile;
    });
    page->SetConfirmer([this](QWidget*, const QString& question) {
      questions.push_back(question.toStdString());
      // True gives the download up, false keeps it running. It can be changed between two presses
      // of Cancel.
      return stopWhenAsked;
    });
    // The preview blocks the click that opened it, so it can only be answered by something that
    // runs inside its event loop. A timer does, and it looks for a preview every 5 ms.
    previewWatch.setInterval(5);
    QObject::connect(&previewWatch, &QTimer::timeout, [this] { AnswerPreview(); });
    previewWatch.start();
  }

  // The order matters: the timer stops first, then the job is cancelled and waited for, then the
  // window and link go, and the printer's pty goes last because the worker may be using it until
  // the job is over.
  void TearDown() override {
    previewWatch.stop();
    // A test that failed halfway may leave its job running. Cancelling spares the next test the
    // full wait of a start phase.
    if (IsDownloadRunning(Desk())) RequestCancel(Desk());
    // A worker may be waiting for a message box on this thread: keep events flowing.
    EXPECT_TRUE(PumpUntil([this] { return !IsDownloadRunning(Desk()); }, kJobTimeoutMs));
    EXPECT_TRUE(WaitForDownloadsToEnd(kJobTimeoutMs));
    Pump();
    WindowTest::TearDown();
    pty.reset();
  }

  // The reference returned points into pty, so it is good only until the next AttachPrinter() or
  // pty.reset(). The link takes its rate from the same options as the printer, so the two agree
  // unless a test changes one.
  sim::VirtualPrinter& AttachPrinter(sim::Options options = {}) {
    pty = std::make_unique<sim::PtyPrinter>(options);
    Desk().Select(PORT_COMM);
    Desk().SetSerialPath(pty->SlavePath());
    Desk().SetBaud(options.initialBaud);
    return pty->Printer();
  }

  const CDlgPageUpdate::Controls& P() const { return page->Ctl(); }

  std::string File(const QString& name, const std::vector<std::uint8_t>& bytes) {
    // Names may carry a folder: for "packs/gb2312.fnt" the folder packs is created first, since
    // opening the output file would not create it.
    QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path());
    const std::string path = dir.filePath(name).toStdString();
    WriteFile(path, bytes);
    return path;
  }

  void Load(QPushButton* button, const std::string& path) {
    // An empty path stands for a dialog the user cancelled. For a logo the click returns only
    // after the preview has been answered, so the result can be checked on the next line.
    nextFile = QString::fromStdString(path);
    button->click();
  }

  bool WaitForJobEnd() {
    // Has to pump rather than sleep, because the end of the job reaches the page through this
    // thread's events.
    return PumpUntil([this] { return !page->RunningJob(); }, kJobTimeoutMs);
  }

  // The page opens the preview modally; this answers it from inside its modal loop.
  void AnswerPreview() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* preview = qobject_cast<CDlgLogoPreView*>(w);
      // The waits below process events, so the timer can call this function again while the first
      // call is still busy with the same preview. The mark makes the nested call pass it by, so it
      // is counted and answered once.
      if (!preview || !preview->isVisible() || preview->property("answered").toBool()) continue;
      preview->setProperty("answered", true);
      ++previewsOpened;
      if (acceptPreview) {
        // OK is waited for, because a click on a disabled button does nothing and the preview
        // would stay open.
        if (!PumpUntil([&] { return preview->OkButton()->isEnabled(); })) return;
        if (beforeAccept) {
          beforeAccept(preview);
          // Checked again, as the settings just changed may have an effect on whether OK can be
          // pressed.
          if (!PumpUntil([&] { return preview->OkButton()->isEnabled(); })) return;
        }
        preview->OkButton()->click();
      } else {
        preview->CancelButton()->click();
      }
    }
  }

  // Not owned: the page goes with the window in dlg, so this must not be used after dlg is reset.
  CDlgPageUpdate* page = nullptr;
  QString nextFile;
  std::vector<FileDialogRequest> requests;
  std::vector<std::string> questions;
  // The default answer gives the download up, so a test that only wants to cancel needs no setup.
  bool stopWhenAsked = true;
  std::unique_ptr<sim::PtyPrinter> pty;
  // Runs the link's waits at a twentieth of their length, so a 2 s time-out takes 100 ms. Tests
  // that measure time set a scale of 1.0 for themselves.
  clock::ScopedScale fast{0.05};
  QTimer previewWatch;
  bool acceptPreview = true;
  // Changes the preview's settings before OK is pressed.
  std::function<void(CDlgLogoPreView*)> beforeAccept;
  int previewsOpened = 0;
};

// The language and firmware groups behave alike; the table holds what differs.
struct PackGroup {
  const char* name;
  DownloadKind kind;
  QString fileName;
  QString filterCaption;
  // Pointers to members rather than to widgets, because the table is built before any window
  // exists. Each test applies them to the page it has open.
  QPushButton* CDlgPageUpdate::Controls::*load;
  QPushButton* CDlgPageUpdate::Controls::*start;
  QLineEdit* CDlgPageUpdate::Controls::*path;
  CTextProgressCtrl* (CDlgPageUpdate::*bar)() const;
  const ImageBytes& (CDlgPageUpdate::*data)() const;
  int (CDlgPageUpdate::*blocks)() const;
  bool upgradeMode;    // the firmware finds the printer already waiting for it
  std::size_t length;  // of the file loaded
  // A block holds 1024 bytes. 1025 bytes need 2 blocks, one full and one with the last byte; 2048
  // bytes fill 2 and still need a third to close the transfer.
  int expectedBlocks;  // the bar's range: every block, including the one closing an exact fit
  // True where the job closes the other tabs that could use the link; the firmware job leaves them
  // open.
  bool disablesSheet;
  std::string receivedAs;
  // Where the bar stands after the printer cancels at block 2: the language job puts it back to 0,
  // the firmware job leaves it at the one block that was accepted.
  int barAfterCancelAtBlock2;
};

// One byte more than a block, so the last block is almost empty and its padding must not end up in
// the received file.
const PackGroup kLang{"Language",
                      DownloadKind::LangPack,
                      QStringLiteral("packs/gb2312.fnt"),
                      QStringLiteral("Language packet file(*.*)"),
                      &CDlgPageUpdate::Controls::langLoad,
                      &CDlgPageUpdate::Controls::langStart,
                      &CDlgPageUpdate::Controls::langPath,
                      &CDlgPageUpdate::LangBar,
                      &CDlgPageUpdate::LangData,
                      &CDlgPageUpdate::LangBlocks,
                      false,
                      1025,
                      2,
                      true,
                      "font",
                      0};
// An exact multiple of the block size, the case where an extra block closes the transfer and the
// bar must count it.
const PackGroup kFirmware{"Firmware",
                          DownloadKind::Firmware,
                          QStringLiteral("fw/v2.bin"),
                          QStringLiteral("bin file(*.bin)"),
                          &CDlgPageUpdate::Controls::firmwareLoad,
                          &CDlgPageUpdate::Controls::firmwareStart,
                          &CDlgPageUpdate::Controls::firmwarePath,
                          &CDlgPageUpdate::FirmwareBar,
                          &CDlgPageUpdate::FirmwareData,
                          &CDlgPageUpdate::FirmwareBlocks,
                          true,
                          2048,
                          3,
                          false,
                          "firmware",
                          1};

// Found by GoogleTest through the argument's namespace. Without it a failure would print the
// parameter as raw bytes.
void PrintTo(const PackGroup& g, std::ostream* os) { *os << g.name; }

class UpgradePackGroup : public UpgradePage, public ::testing::WithParamInterface<PackGroup> {
 protected:
  const PackGroup& G() const { return GetParam(); }
  // The dot binds tighter than .*, so this reads as P() .* (G().load): the member named by the
  // table, taken from this page's controls.
  QPushButton* LoadButton() const { return P().*G().load; }
  QPushButton* StartButton() const { return P().*G().start; }
  QLineEdit* PathField() const { return P().*G().path; }
  // The outer parentheses are needed, because a call binds tighter than ->* does.
  CTextProgressCtrl* Bar() const { return (page->*G().bar)(); }
  const ImageBytes& Data() const { return (page->*G().data)(); }
  int Blocks() const { return (page->*G().blocks)(); }

  // Puts the printer into upgrade mode only for the group that needs it, so the same test body can
  // run a full transfer for both.
  sim::VirtualPrinter& AttachGroupPrinter(sim::Faults faults = {}) {
    sim::Options options;
    options.upgradeMode = G().upgradeMode;
    options.faults = faults;
    return AttachPrinter(options);
  }
};

TEST_P(UpgradePackGroup, FinishedDownloadEndsAtFullBarWithThePrinterHoldingTheFile) {
  sim::VirtualPrinter& printer = AttachGroupPrinter();
  // The page itself must move the firmware link to the upgrade rate.
  if (G().kind == DownloadKind::Firmware) Desk().SetBaud(9600);
  const auto bytes = Pattern(G().length);
  const std::string path = File(G().fileName, bytes);
  // Nothing is loaded yet, so there is nothing to start.
  EXPECT_FALSE(StartButton()->isEnabled());

  Load(LoadButton(), path);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Open");
  EXPECT_TRUE(requests[0].filter.startsWith(G().filterCaption)) << requests[0].filter.toStdString();
  ASSERT_TRUE(Data());
  EXPECT_EQ(*Data(), bytes);
  EXPECT_EQ(Blocks(), G().expectedBlocks);
  EXPECT_EQ(Bar()->GetLower(), 0);
  // Loading alone sets the bar's range and puts it at 0, before the printer is contacted.
  EXPECT_EQ(Bar()->GetUpper(), G().expectedBlocks);
  EXPECT_EQ(Bar()->GetPos(), 0);
  EXPECT_EQ(PathField()->text().toStdString(), path);
  EXPECT_TRUE(StartButton()->isEnabled());

  StartButton()->click();
  // Checked without pumping: the job counts as running as soon as the click returns, so a second
  // click cannot slip in before the buttons are greyed out.
  EXPECT_EQ(page->RunningJob(), G().kind);
  EXPECT_EQ(C().sheet->isTabEnabled(0), !G().disablesSheet);
  EXPECT_TRUE(page->CancelButton(G().kind)->isEnabled());
  // All three start buttons are off, not just the one pressed, since the groups share one link.
  EXPECT_FALSE(P().langStart->isEnabled());
  EXPECT_FALSE(P().firmwareStart->isEnabled());
  EXPECT_FALSE(P().logoStart->isEnabled());
  EXPECT_FALSE(LoadButton()->isEnabled());

  ASSERT_TRUE(WaitForJobEnd());
  EXPECT_TRUE(C().sheet->tabBar()->isEnabled());
  EXPECT_TRUE(StartButton()->isEnabled());
  // The logo can be started although none is loaded; pressing it then gives the message to select
  // a file.
  EXPECT_TRUE(P().logoStart->isEnabled());
  EXPECT_TRUE(LoadButton()->isEnabled());
  EXPECT_FALSE(page->CancelButton(G().kind)->isEnabled());
  // The bar counts the closing block too, so an exact fit such as 2048 bytes ends at 3 of 3 and
  // not at 2.
  EXPECT_EQ(Bar()->GetPos(), G().expectedBlocks);
  EXPECT_EQ(Bar()->Percent(), 100);
  EXPECT_EQ(Bar()->Text(), "100%");
  EXPECT_EQ(messages, std::vector<std::string>{});
  // The firmware's upgrade rate lasts as long as its job.
  EXPECT_EQ(Desk().Baud(), G().kind == DownloadKind::Firmware ? 9600u : 115200u);

  const sim::PrinterState s = printer.State();
  ASSERT_EQ(s.images.size(), 1u);
  EXPECT_EQ(s.images[0].kind, G().receivedAs);
  // Equal in length as well as content, so padding added to fill the last block would show here.
  EXPECT_EQ(s.images[0].data, bytes);
  if (G().kind == DownloadKind::LangPack) {
    // The printer is told the bare file name: the folder part of packs/gb2312.fnt is left out of
    // the command.
    EXPECT_EQ(page->LangFileName(), "gb2312.fnt");
    EXPECT_TRUE(HasCommand(s, "+DOWNLOAD FONT:gb2312.fnt"));
  }
}

TEST_P(UpgradePackGroup, FailedLoadKeepsThePreviousFileAndItIsWhatGetsSent) {
  sim::VirtualPrinter& printer = AttachGroupPrinter();
  const auto first = Pattern(G().length);
  const std::string firstPath = File(G().fileName, first);
  Load(LoadButton(), firstPath);
  ASSERT_TRUE(Data());
  // The address is compared later, which tells a kept buffer from one that was dropped and read in
  // again with equal content.
  const void* buffer = Data().get();
  const std::string name = page->LangFileName();
  // A successful load sets the bar to 0, so a position of 1 that survives shows that the failed
  // load left the bar alone.
  Bar()->SetPos(1);

  struct Failure {
    std::string path;
    // Without a value no message may appear at all, which is different from an empty message.
    std::optional<std::string> message;
  };
  const std::string folder = dir.filePath(QStringLiteral("packs")).toStdString();
  const Failure failures[] = {
      {dir.filePath(QStringLiteral("gone.bin")).toStdString(), kSelectFile},
      {folder, folder + " is not a regular file, so it cannot be a " +
                   (G().kind == DownloadKind::Firmware ? "firmware image." : "language pack.")},
      // sysfs claims a page and yields a few bytes: a short read after the buffer exists.
      {"/sys/kernel/uevent_seqnum", "Load file failed! Please try again!"},
      {"", std::nullopt},  // the dialog cancelled
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.path);
    // This file exists only where sysfs is mounted; elsewhere the row is passed over, as it would
    // test the same as the first one.
    if (f.path.starts_with("/sys/") && !QFileInfo::exists(QString::fromStdString(f.path))) continue;
    messages.clear();
    // The firmware group keeps its file under fw, so for that group the folder that serves as a
    // wrong choice has to be made here.
    QDir(dir.path()).mkpath(QStringLiteral("packs"));
    Load(LoadButton(), f.path);
    EXPECT_EQ(messages, f.message ? std::vector<std::string>{*f.message} : std::vector<std::string>{});
    EXPECT_EQ(Data().get(), buffer);
    EXPECT_EQ(page->LangFileName(), name);
    EXPECT_EQ(PathField()->text().toStdString(), firstPath);
    EXPECT_EQ(Blocks(), G().expectedBlocks);
    EXPECT_EQ(Bar()->GetUpper(), G().expectedBlocks);
    EXPECT_EQ(Bar()->GetPos(), 1);
    EXPECT_TRUE(StartButton()->isEnabled());
  }

  messages.clear();
  StartButton()->click();
  ASSERT_TRUE(WaitForJobEnd());
  const sim::PrinterState s = printer.State();
  ASSERT_EQ(s.images.size(), 1u);
  // What counts in the end: after four failed attempts the first file is still the one
  // transmitted.
  EXPECT_EQ(s.images[0].data, first);
  EXPECT_EQ(messages, std::vector<std::string>{});
}

TEST_P(UpgradePackGroup, ThePathShowsExactlyTheFileThatIsSent) {
  sim::VirtualPrinter& printer = AttachGroupPrinter();
  EXPECT_FALSE(StartButton()->isEnabled());
  // Typing where nothing is loaded offers nothing to start.
  TypeText(PathField(), QStringLiteral("x.bin"));
  EXPECT_EQ(PathField()->text(), "");
  EXPECT_FALSE(StartButton()->isEnabled());

  const auto bytes = Pattern(G().length);
  const std::string path = File(G().fileName, bytes);
  Load(LoadButton(), path);
  // Another name typed, pasted or deleted over the loaded one does not take.
  PathField()->setFocus();
  PathField()->selectAll();
  TypeText(PathField(), QStringLiteral("other.bin"));
  // Sent straight to the field, so it gets the key whether or not the window is active on the
  // desktop. The same goes for the paste below.
  QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(PathField(), &backspace);
  // Gives Ctrl+V something to insert; with an empty clipboard the field would stay unchanged for
  // the wrong reason.
  QApplication::clipboard()->setText(QStringLiteral("/tmp/other.bin"));
  PathField()->selectAll();
  QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
  QApplication::sendEvent(PathField(), &paste);
  EXPECT_EQ(PathField()->text().toStdString(), path);

  StartButton()->click();
  ASSERT_TRUE(WaitForJobEnd());
  const sim::PrinterState s = printer.State();
  ASSERT_EQ(s.images.size(), 1u);
  EXPECT_EQ(s.images[0].data, bytes);
}

TEST_P(UpgradePackGroup, RefusedTransferLeavesTheBarWhereTheJobPutsIt) {
  sim::Faults faults;
  // 3000 bytes make three blocks of 1024, so a cancel at block 2 falls in the middle of the
  // transfer, with one block already accepted.
  faults.cancelAtBlock = 2;
  sim::VirtualPrinter& printer = AttachGroupPrinter(faults);
  Load(LoadButton(), File(G().fileName, Pattern(3000)));
  StartButton()->click();
  ASSERT_TRUE(WaitForJobEnd());
  EXPECT_EQ(Bar()->GetPos(), G().barAfterCancelAtBlock2);
  EXPECT_TRUE(printer.State().images.empty());
  EXPECT_TRUE(C().sheet->tabBar()->isEnabled());
  // The file stays loaded after a refusal, so the user can try again without choosing it anew.
  EXPECT_TRUE(StartButton()->isEnabled());
}

// The name in the table becomes the end of the test's name, so it may hold only letters, digits
// and underscores and must differ between rows.
INSTANTIATE_TEST_SUITE_P(Groups, UpgradePackGroup, ::testing::Values(kLang, kFirmware),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpgradePage, WhileAJobRunsNoOtherCanStartAndItsOwnFileStaysPut) {
  // Not in upgrade mode: the firmware job sits through its whole start phase.
  AttachPrinter();
  // 100 bytes are enough, since the printer does not ask for the first block and the test only
  // needs a job that keeps running.
  Load(P().firmwareLoad, File(QStringLiteral("fw.bin"), Pattern(100)));
  P().firmwareStart->click();
  ASSERT_EQ(page->RunningJob(), DownloadKind::Firmware);
  EXPECT_TRUE(C().sheet->tabBar()->isEnabled());
  EXPECT_FALSE(P().firmwareLoad->isEnabled());

  // Another group may load meanwhile, but nothing may start.
  Load(P().langLoad, File(QStringLiteral("lang.fnt"), Pattern(10)));
  ASSERT_TRUE(page->LangData());
  EXPECT_FALSE(P().langStart->isEnabled());
  EXPECT_FALSE(P().firmwareStart->isEnabled());
  EXPECT_FALSE(P().logoStart->isEnabled());
  EXPECT_TRUE(P().logoLoad->isEnabled());
  // A done message that is not from this job changes nothing.
  dlg->OnMainMessage(WM_DOWNLOAD_DONE, 0);
  EXPECT_FALSE(P().langStart->isEnabled());

  ASSERT_TRUE(WaitForJobEnd());
  // The printer never started, yet no message box opens: the reason is told on the page's status
  // line.
  EXPECT_EQ(messages, std::vector<std::string>{});
  EXPECT_TRUE(P().langStart->isEnabled());
  EXPECT_TRUE(P().firmwareStart->isEnabled());
  EXPECT_TRUE(P().logoStart->isEnabled());
  EXPECT_TRUE(P().firmwareLoad->isEnabled());
  EXPECT_TRUE(pty->Printer().State().images.empty());
}

TEST_F(UpgradePage, LinkThatCannotOpenIsReportedAndThePageIsUsableAgain) {
  Desk().Select(PORT_COMM);
  // An empty path cannot be opened as a serial port, so the job fails before a byte is sent.
  Desk().SetSerialPath("");
  Load(P().langLoad, File(QStringLiteral("lang.fnt"), Pattern(10)));
  P().langStart->click();
  ASSERT_TRUE(WaitForJobEnd());
  ASSERT_FALSE(messages.empty());
  // The text is split in two because a hex escape takes in as many hex digits as follow, and the f
  // of "failed" would be read as part of \x8C.
  EXPECT_EQ(messages.back(),
            "Can not open IO Port\xEF\xBC\x8C"
            "failed to upgrade!");
  EXPECT_EQ(P().langStatus->text().toStdString(), messages.back());
  EXPECT_TRUE(C().sheet->tabBar()->isEnabled());
  EXPECT_TRUE(P().langStart->isEnabled());
}

TEST_F(UpgradePage, LanguagePackNamedWithAControlCharacterIsNotLoaded) {
  // The name goes to the printer in "+DOWNLOAD FONT:": a line break in it would run the rest.
  const std::string good = File("GB18030.bin", Pattern(100));
  // Loaded first, so that each refusal below has something to leave in place: a name, a size of
  // 100 and a path.
  Load(P().langLoad, good);
  ASSERT_EQ(page->LangFileName(), "GB18030.bin");
  for (const auto& c : ControlChars()) {
    // A NUL would end the path early when it is handed to the system, so the file could not be
    // created under that name.
    if (c.text.find('\0') != std::string::npos) continue;  // no file name holds NUL
    SCOPED_TRACE(c.name);
    messages.clear();
    // 200 bytes against the 100 of the good file, so the size alone tells which one the page
    // holds.
    Load(P().langLoad, File(QString::fromUtf8("GB" + c.text + "+SELFTEST.bin"), Pattern(200)));
    ASSERT_EQ(messages.size(), 1u);
    // The message shows the character in its escaped form, so the user can see what is wrong with
    // a name that may look normal in the dialog.
    EXPECT_NE(messages[0].find(std::string("Language pack file name \"GB") + c.escaped), std::string::npos)
        << messages[0];
    EXPECT_EQ(page->LangFileName(), "GB18030.bin") << "the file loaded before stays";
    EXPECT_EQ(page->LangData()->size(), 100u);
    EXPECT_EQ(P().langPath->text().toStdString(), good);
  }
}

TEST_F(UpgradePage, LogoDownloadWithNothingLoadedIsRefused) {
  // The button is enabled with nothing loaded, so the refusal has to come from the click itself,
  // before a job begins.
  P().logoStart->click();
  EXPECT_EQ(messages, std::vector<std::string>{kSelectFile});
  EXPECT_FALSE(IsDownloadRunning(Desk()));
}

TEST_F(UpgradePage, AcceptedPreviewIsTheRasterSentToTheChosenLogoSlot) {
  sim::VirtualPrinter& printer = AttachPrinter();
  // 384 pixels at one bit each are 48 bytes a row, and 24 rows make the 1152 bytes expected below.
  const std::string path = File(QStringLiteral("LOGO.BMP"), MakeBmp(384, 24, 24, Stripes));
  Load(P().logoLoad, path);
  ASSERT_EQ(previewsOpened, 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].filter.startsWith("Pictures(*.bmp *.png *.jpg *.jpeg *.gif)"))
      << requests[0].filter.toStdString();
  EXPECT_TRUE(requests[0].filter.contains(";;BMP Image(*.bmp)"));

  // Converted a second time without the page, with the default settings. The preview was accepted
  // unchanged, so both rasters must be the same.
  const LogoConversion expected = ConvertLogoFile(path);
  ASSERT_TRUE(page->LogoData());
  EXPECT_EQ(*page->LogoData(), expected.raster);
  EXPECT_EQ(P().logoPath->text().toStdString(), path);
  EXPECT_EQ(page->LogoBlocks(), 2);  // 1152 bytes: one full block and the closing one
  EXPECT_EQ(page->LogoBar()->GetUpper(), 2);

  // Cancel in a second preview keeps the first logo.
  acceptPreview = false;
  const void* kept = page->LogoData().get();
  // 640 is an accepted width, so this picture would replace the first one if the preview were not
  // cancelled.
  Load(P().logoLoad, File(QStringLiteral("other.bmp"), MakeBmp(640, 8, 24, Stripes)));
  EXPECT_EQ(previewsOpened, 2);
  EXPECT_EQ(page->LogoData().get(), kept);
  EXPECT_EQ(P().logoPath->text().toStdString(), path);

  page->LogoNoList()->setCurrentIndex(1);  // "2"
  P().logoStart->click();
  EXPECT_FALSE(P().logoLoad->isEnabled());
  // The job has taken its slot: another choice now would show a slot it does not use.
  EXPECT_FALSE(page->LogoNoList()->isEnabled());
  EXPECT_FALSE(P().langStart->isEnabled());
  EXPECT_TRUE(C().sheet->tabBar()->isEnabled());
  ASSERT_TRUE(WaitForJobEnd());
  EXPECT_TRUE(page->LogoNoList()->isEnabled());
  EXPECT_EQ(page->LogoBar()->Percent(), 100);
  EXPECT_EQ(messages, std::vector<std::string>{});

  const sim::PrinterState s = printer.State();
  // The list shows 1 and 2 but the command counts from 0, so choice "2" goes out as slot 1,
  // followed by the length in bytes.
  EXPECT_TRUE(HasCommand(s, "+DOWNLOAD LOGO:1,1152"));
  ASSERT_EQ(s.images.size(), 1u);
  EXPECT_EQ(s.images[0].kind, "logo");
  EXPECT_EQ(s.images[0].slot, 1);
  EXPECT_EQ(s.images[0].data, expected.raster);
}

TEST_F(UpgradePage, RefusedPicturesOpenNoPreview) {
  struct Case {
    QString name;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  // Each row fails for one reason alone: a width that is not allowed, BMP content under a .png
  // name, a good BMP under a .txt name, and a BMP cut to 20 bytes of its 54-byte header.
  const Case cases[] = {
      {QStringLiteral("wide.bmp"), MakeBmp(576, 8, 24, Stripes),
       "Image's width must be 384 or 640 \xEF\xBC\x8CPlease Reselect !"},
      {QStringLiteral("logo.png"), MakeBmp(384, 8, 24, Stripes), "Please select BMP file!"},
      {QStringLiteral("notes.txt"), MakeBmp(384, 8, 24, Stripes), "Please select BMP, PNG, JPEG or GIF file!"},
      // Cut off inside its headers: the file opens, so the reason is its length.
      {QStringLiteral("cut.bmp"), FirstBytes(MakeBmp(384, 8, 24, Stripes), 20),
       "The file is too short to be a BMP picture."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    messages.clear();
    Load(P().logoLoad, File(c.name, c.bytes));
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
  }
  messages.clear();
  Load(P().logoLoad, dir.filePath(QStringLiteral("missing.bmp")).toStdString());
  EXPECT_EQ(messages, std::vector<std::string>{"Unknown Error\xEF\xBC\x8C when open the BMP file!"});
  // Counted over the whole table and the absent file together: the checks come before the preview,
  // so none was opened.
  EXPECT_EQ(previewsOpened, 0);
  EXPECT_FALSE(page->LogoData());
  EXPECT_TRUE(P().logoPath->text().isEmpty());
}

TEST_F(UpgradePage, OtherPicturesAreScaledAndSentWithTheDitherChosenInThePreview) {
  sim::VirtualPrinter& printer = AttachPrinter();
  // A photo-like PNG 800 wide with a transparent band: printed at 384, scaled by the preview.
  QImage photo(800, 100, QImage::Format_ARGB32);
  // Rows 0 to 9 are fully transparent. Below them red rises from 0 at the left to 255 at the right
  // while blue falls, which gives the grey tones in which a dither shows.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 800; ++x)
      photo.setPixel(x, y, y < 10 ? qRgba(0, 0, 0, 0) : qRgb(x * 255 / 799, 128, 255 - x * 255 / 799));
  const std::string path = dir.filePath(QStringLiteral("shop.png")).toStdString();
  ASSERT_TRUE(photo.save(QString::fromStdString(path)));
  // Run by the timer once the preview is ready, before OK is pressed, as a user would change the
  // list.
  beforeAccept = [](CDlgLogoPreView* preview) {
    preview->DitherList()->setCurrentIndex(preview->DitherList()->findText(QStringLiteral("Floyd-Steinberg")));
  };
  Load(P().logoLoad, path);
  ASSERT_EQ(previewsOpened, 1);
  EXPECT_EQ(messages, std::vector<std::string>{});

  const LogoConversion expected = ConvertLogoFile(path, {384, LogoDither::kFloydSteinberg, kDefaultLogoLevel});
  ASSERT_TRUE(expected.ok()) << expected.error;
  // 800 x 100 scaled to a width of 384 keeps its proportions at 48 rows, and 384 pixels take 48
  // bytes a row: 2304 bytes.
  ASSERT_EQ(expected.raster.size(), 48u * 48);
  ASSERT_TRUE(page->LogoData());
  EXPECT_EQ(*page->LogoData(), expected.raster);
  // Makes sure the comparison above means something: if both settings gave the same raster, an
  // ignored choice would go unnoticed.
  EXPECT_NE(expected.raster, ConvertLogoFile(path).raster) << "the dither made no difference to this picture";

  P().logoStart->click();
  ASSERT_TRUE(WaitForJobEnd());
  const sim::PrinterState s = printer.State();
  EXPECT_TRUE(HasCommand(s, "+DOWNLOAD LOGO:0,2304"));
  ASSERT_EQ(s.images.size(), 1u);
  EXPECT_EQ(s.images[0].data, expected.raster);
}

TEST_F(UpgradePage, BmpsOfAnyDepthOpenThePreview) {
  // An 8-bit picture at 384 and a 4-bit one at 640, both with their palette.
  for (const auto& [name, width, bits] : {std::tuple{"eight.bmp", 384, 8}, std::tuple{"four.bmp", 640, 4}}) {
    SCOPED_TRACE(name);
    // For these depths MakeBmp gives the headers and a zeroed pixel array without a palette, so
    // both are filled in below.
    std::vector<std::uint8_t> bmp = MakeBmp(width, 6, bits, Stripes);
    const std::size_t colours = std::size_t{1} << bits;
    // A palette has 4 bytes for each colour and sits right behind the headers: 1024 bytes at 8
    // bits, 64 bytes at 4 bits.
    bmp.insert(bmp.begin() + 54, colours * 4, 0);
    // An entry is blue, green, red and a spare byte, so offset 1 is green. It runs evenly from 0
    // to 255, in steps of 17 for 16 colours, so palette indexes differ in brightness.
    for (std::size_t i = 0; i < colours; ++i) bmp[54 + 4 * i + 1] = static_cast<std::uint8_t>(i * 255 / (colours - 1));
    // The pixels have moved behind the palette, so the offset in the file header must follow: 1078
    // at 8 bits and 118 at 4 bits.
    PutLe(bmp, 10, static_cast<std::uint32_t>(54 + colours * 4), 4);
    for (std::size_t i = 54 + colours * 4; i < bmp.size(); ++i) bmp[i] = static_cast<std::uint8_t>(i * 37);
    const std::string path = File(QString::fromLatin1(name), bmp);
    messages.clear();
    Load(P().logoLoad, path);
    EXPECT_EQ(messages, std::vector<std::string>{});
    const LogoConversion expected = ConvertLogoFile(path);
    ASSERT_TRUE(expected.ok()) << expected.error;
    ASSERT_TRUE(page->LogoData());
    EXPECT_EQ(*page->LogoData(), expected.raster);
    // One bit a pixel whatever the depth of the source: 48 x 6 = 288 bytes for the first picture
    // and 80 x 6 = 480 for the second.
    EXPECT_EQ(page->LogoData()->size(), static_cast<std::size_t>(width / 8 * 6));
  }
}

TEST_F(UpgradePage, CaptionsAndStartState) {
  EXPECT_EQ(P().langGroup->title(), "Language Upgrade");
  EXPECT_EQ(P().firmwareGroup->title(), "Firmware Upgrade");
  EXPECT_EQ(P().logoGroup->title(), "Download NV LOGO");
  EXPECT_EQ(P().langLoad->text(), "Loading pack");
  EXPECT_EQ(P().firmwareLoad->text(), "Loading pack");
  EXPECT_EQ(P().logoLoad->text(), "Loading Logo file");
  // Compared through Shown(), since these captions may carry a mnemonic marker that the user does
  // not see as a character.
  EXPECT_EQ(Shown(P().langStart->text()), "Upgrade");
  EXPECT_EQ(Shown(P().firmwareStart->text()), "Upgrade");
  EXPECT_EQ(Shown(P().logoStart->text()), "Download");
  EXPECT_EQ(P().logoNoLabel->text(), "Logo No:");
  ASSERT_EQ(page->LogoNoList()->count(), 2);
  EXPECT_EQ(page->LogoNoList()->itemText(0), "1");
  EXPECT_EQ(page->LogoNoList()->itemText(1), "2");
  EXPECT_EQ(page->LogoNoList()->currentIndex(), 0);
  EXPECT_FALSE(page->LogoNoList()->isEditable());
  EXPECT_EQ(page->LangBar()->Text(), "0%");
}

// How each job ends, as its status line tells it. The table holds what a user meets: the
// file arrives, the printer refuses it, the printer goes away in the middle.
enum class Ending { Success, PrinterCancels, BlockRefused, LinkLost, NoStart };

// One way for one kind of job to end. The test turns the ending into faults of the virtual
// printer, runs the job and compares the status line.
struct EndCase {
  const char* name;
  DownloadKind kind;
  Ending ending;
  std::string status;  // the whole line; empty: the job's success line
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

// Begins the status line of a failed job; the cause follows it. A cancelled job does not use it.
const std::string kError = "Download Error! ";

// Adds nothing to the page's fixture but the parameter, so that the table below belongs to a suite
// of its own.
class UpgradeJobEnd : public UpgradePage, public ::testing::WithParamInterface<EndCase> {};

TEST_P(UpgradeJobEnd, TheStatusLineTellsHowTheJobEnded) {
  const EndCase& c = GetParam();
  sim::Options options;
  // A firmware job needs a printer that is already waiting for it. NoStart leaves that out, so the
  // job runs through its start phase in vain.
  options.upgradeMode = c.kind == DownloadKind::Firmware && c.ending != Ending::NoStart;
  if (c.ending == Ending::PrinterCancels) options.faults.cancelAtBlock = 2;
  // The comma keeps both settings under the one condition. Block 2 is refused up to 1000 times, so
  // the sender gives up before the printer does.
  if (c.ending == Ending::BlockRefused) options.faults.nakBlock = 2, options.faults.nakTimes = 1000;
  // It stops answering at block 2, and the test takes it away while the sender retries.
  if (c.ending == Ending::LinkLost) options.faults.stopAtBlock = 2;
  sim::VirtualPrinter& printer = AttachPrinter(options);
  // Copied, because the lost-link case destroys pty while the path is still needed to look for the
  // port in the list.
  const std::string portPath = pty->SlavePath();
  // Listed, as an adapter is until it is pulled out.
  RegisterVirtualPrinterPort(portPath, "Test printer");
  dlg->SelectSerialPort(portPath);
  ASSERT_GE(C().comList->findData(QString::fromStdString(portPath)), 0);

  std::size_t length = 3000;
  switch (c.kind) {
    case DownloadKind::LangPack: Load(P().langLoad, File(QStringLiteral("lang.fnt"), Pattern(length))); break;
    case DownloadKind::Firmware: Load(P().firmwareLoad, File(QStringLiteral("fw.bin"), Pattern(length))); break;
    case DownloadKind::Logo:
      Load(P().logoLoad, File(QStringLiteral("logo.bmp"), MakeBmp(384, 64, 24, Stripes)));
      ASSERT_TRUE(page->LogoData());
      // The success line counts the bytes sent, which for a logo is the raster and not the BMP
      // file: 48 bytes x 64 rows = 3072.
      length = page->LogoData()->size();
      break;
  }
  QLabel* status = page->StatusLine(c.kind);
  EXPECT_TRUE(status->text().isEmpty());
  QPushButton* start = c.kind == DownloadKind::LangPack   ? P().langStart
                       : c.kind == DownloadKind::Firmware ? P().firmwareStart
                                                          : P().logoStart;
  start->click();
  ASSERT_EQ(page->RunningJob(), c.kind);
  // Read before any event is processed, so the waiting text has to be set by the click itself.
  EXPECT_EQ(status->text().toStdString(), DownloadWaitingText(c.kind));
  if (c.ending == Ending::LinkLost) {
    // Waits until block 1 has been accepted, so the link is lost in the middle of the transfer and
    // not in the start phase, which would give another cause.
    ASSERT_TRUE(PumpUntil([&] { return page->Bar(c.kind)->GetPos() >= 1; }, kJobTimeoutMs));
    // The port leaves the list before the pty is destroyed, so by the time the failure is noticed
    // the device is already gone from both places, like an adapter pulled out.
    UnregisterVirtualPrinterPort(portPath);
    pty.reset();
  }
  ASSERT_TRUE(WaitForJobEnd());
  // Needed for the other endings, where the port is still listed and would otherwise stay so for
  // later tests.
  UnregisterVirtualPrinterPort(portPath);

  std::string expected = c.status;
  if (expected.empty()) {
    const char* line = c.kind == DownloadKind::Firmware ? "Bin file download OK! Transmit %zu bytes."
                                                        : "download OK! Transmit %zu bytes.";
    char text[80];
    // The length goes in as a number of bytes without grouping, so a language pack of 3000 bytes
    // reads "download OK! Transmit 3000 bytes."
    std::snprintf(text, sizeof text, line, length);
    expected = text;
  }
  EXPECT_EQ(status->text().toStdString(), expected);
  if (c.ending == Ending::LinkLost) {
    // The serial port says what failed in its own box, as it does for any user of the link,
    // and what to do about it follows.
    ASSERT_EQ(messages.size(), 1u);
    // A search that may match at position 0 only, so this asks whether the message starts with
    // that name.
    EXPECT_EQ(messages[0].rfind("CSerialPort::Read", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(texts::kLinkLostNextStep), std::string::npos) << messages[0];
    // The link controls show the truth: closed, ready to open again, the dead port gone.
    EXPECT_TRUE(PumpUntil([this] { return C().connect->isEnabled(); }, 2000));
    EXPECT_FALSE(C().disconnect->isEnabled());
    EXPECT_TRUE(C().comList->isEnabled());
    EXPECT_TRUE(C().baudList->isEnabled());
    // findData() gives -1 for an entry that is not in the list.
    EXPECT_LT(C().comList->findData(QString::fromStdString(portPath)), 0);
    EXPECT_TRUE(C().logBox->toPlainText().contains(QString::fromLatin1(texts::kLinkLostLogLine)));
  } else {
    // A link that lived through the job still shows as open.
    EXPECT_TRUE(C().disconnect->isEnabled());
    EXPECT_EQ(messages, std::vector<std::string>{});
  }
  EXPECT_FALSE(page->CancelButton(c.kind)->isEnabled());
  EXPECT_TRUE(start->isEnabled());
  // The printer is looked at only after a success. In the lost-link case it went with pty, and the
  // reference must not be used any more.
  if (c.ending == Ending::Success) {
    EXPECT_EQ(printer.State().images.size(), 1u);
  }
}

// The rows are a choice and not every combination: a refused block is tried with the language
// pack, and a printer that never starts with the firmware. An empty status stands for the success
// line, which the test builds from the length.
INSTANTIATE_TEST_SUITE_P(
    Jobs, UpgradeJobEnd,
    ::testing::Values(
        EndCase{"LangSuccess", DownloadKind::LangPack, Ending::Success, ""},
        EndCase{"FirmwareSuccess", DownloadKind::Firmware, Ending::Success, ""},
        EndCase{"LogoSuccess", DownloadKind::Logo, Ending::Success, ""},
        EndCase{"LangPrinterCancels", DownloadKind::LangPack, Ending::PrinterCancels, kError + kCausePrinterCancelled},
        EndCase{"FirmwarePrinterCancels", DownloadKind::Firmware, Ending::PrinterCancels,
                kError + kCausePrinterCancelled},
        EndCase{"LogoPrinterCancels", DownloadKind::Logo, Ending::PrinterCancels, kError + kCausePrinterCancelled},
        EndCase{"LangBlockRefused", DownloadKind::LangPack, Ending::BlockRefused, kError + kCauseBlockRefused},
        EndCase{"LangLinkLost", DownloadKind::LangPack, Ending::LinkLost, kError + kCauseLinkLost},
        EndCase{"FirmwareLinkLost", DownloadKind::Firmware, Ending::LinkLost, kError + kCauseLinkLost},
        EndCase{"LogoLinkLost", DownloadKind::Logo, Ending::LinkLost, kError + kCauseLinkLost},
        EndCase{"FirmwareNoUpgradeMode", DownloadKind::Firmware, Ending::NoStart, kError + kCauseNoStartFirmware}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpgradePage, OverUsbAPrinterThatNeverStartsIsNoAnswerNotALostLink) {
  // A USB (or Bluetooth) link closes itself when a read times out; the printer's silence is
  // still what the user has to hear about.
  test::FakeHidBus bus;
  LinkSettings settings;
  settings.vendorId = test::kPrinterVid;
  settings.productId = test::kPrinterPid;
  // The link has to look for the same ids under which the fake device is added, so the settings go
  // in before USB is chosen.
  Desk().UseSettings(settings);
  bus.Add(test::kPrinterVid, test::kPrinterPid);  // nobody answers at the printer's end
  C().usb->click();
  Load(P().firmwareLoad, File(QStringLiteral("fw.bin"), Pattern(3000)));
  P().firmwareStart->click();
  ASSERT_EQ(page->RunningJob(), DownloadKind::Firmware);
  ASSERT_TRUE(WaitForJobEnd());
  // The same cause as over a serial link whose printer never starts, and not the one for a lost
  // link.
  EXPECT_EQ(P().firmwareStatus->text().toStdString(), kError + kCauseNoStartFirmware);
  EXPECT_EQ(messages, std::vector<std::string>{});
}

TEST_F(UpgradePage, CancelStopsAFirmwareJobWhosePrinterNeverAnswers) {
  // Real time: the start phase would wait 20 x 2 s for a printer that never asks.
  clock::ScopedScale realTime{1.0};
  sim::Options options;
  // The printer answers nothing, so the job stays in its start phase for as long as the test needs
  // it there.
  options.faults.silent = true;
  sim::VirtualPrinter& printer = AttachPrinter(options);
  Load(P().firmwareLoad, File(QStringLiteral("fw.bin"), Pattern(5000)));
  // With no job running, none of the three Cancel buttons has anything to act on.
  for (QPushButton* cancel : {P().langCancel, P().firmwareCancel, P().logoCancel}) EXPECT_FALSE(cancel->isEnabled());
  EXPECT_EQ(P().firmwareCancel->text(), "Cancel");
  EXPECT_EQ(P().firmwareHint->text(), kFirmwareHintText);

  P().firmwareStart->click();
  ASSERT_EQ(page->RunningJob(), DownloadKind::Firmware);
  EXPECT_TRUE(P().firmwareCancel->isEnabled());
  EXPECT_FALSE(P().langCancel->isEnabled());
  EXPECT_FALSE(P().logoCancel->isEnabled());
  EXPECT_EQ(P().firmwareStatus->text(), kWaitingFirmwareText);
  // The greying-out for the link's owner has come and left Cancel alone.
  ASSERT_TRUE(PumpUntil([this] { return page->LinkBusy(); }));
  EXPECT_TRUE(P().firmwareCancel->isEnabled());
  // Expects the wait to fail: the job must still be running after 300 ms, or the rest of the test
  // would measure a job that ended by itself.
  EXPECT_FALSE(PumpUntil([this] { return !page->RunningJob(); }, 300)) << "ended before Cancel";

  // A firmware cut short leaves the printer without one: the first press only asks.
  stopWhenAsked = false;
  P().firmwareCancel->click();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("firmware"), std::string::npos) << questions[0];
  EXPECT_NE(questions[0].find(kAbandonQuestion), std::string::npos) << questions[0];
  // Gives a job that was stopped by mistake 300 ms to end, so that a late stop is noticed too.
  EXPECT_FALSE(PumpUntil([this] { return !page->RunningJob(); }, 300)) << "\"keep downloading\" stopped it";
  EXPECT_TRUE(P().firmwareCancel->isEnabled());
  EXPECT_EQ(P().firmwareStatus->text(), kWaitingFirmwareText);

  stopWhenAsked = true;
  // Started before the click, so the time includes the question and its answer.
  QElapsedTimer sinceCancel;
  sinceCancel.start();
  P().firmwareCancel->click();
  // The question is asked anew at each press; the earlier refusal is not remembered.
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_FALSE(P().firmwareCancel->isEnabled()) << "a second press has nothing left to do";
  EXPECT_EQ(P().firmwareStatus->text(), kCancellingText);
  ASSERT_TRUE(WaitForJobEnd());
  // The sender looks at the request before every read of the start phase; one read of the
  // serial link lasts up to twice its 2 s time-out. Without Cancel the phase lasts 40 s.
  const qint64 stoppedAfter = sinceCancel.elapsed();
  // Two 2 s time-outs for the read in progress, plus 2 s for a slow machine. That is still far
  // below the 40 s of a job that ignores the request.
  EXPECT_LT(stoppedAfter, 4000 + 2000);
  // Written to the test report, so the real figure can be followed even while the check passes.
  RecordProperty("CancelToEndMs", static_cast<int>(stoppedAfter));

  // A cancel reads as one, not as an error, and says where the printer stands.
  const QString status = P().firmwareStatus->text();
  EXPECT_TRUE(status.startsWith(QStringLiteral("Cancelled."))) << status.toStdString();
  EXPECT_FALSE(status.contains(QStringLiteral("Error"))) << status.toStdString();
  EXPECT_EQ(status.toStdString(), kCancelledFirmwareText);
  EXPECT_TRUE(C().logBox->toPlainText().contains(QString::fromLatin1(kCancelledLogLine)));
  EXPECT_TRUE(P().firmwareStart->isEnabled());
  EXPECT_TRUE(P().firmwareLoad->isEnabled());
  EXPECT_TRUE(P().logoStart->isEnabled());
  EXPECT_FALSE(P().firmwareCancel->isEnabled());
  EXPECT_EQ(messages, std::vector<std::string>{});
  // The printer was told to stop: three CANs.
  ASSERT_TRUE(printer.WaitFor([](const sim::PrinterState& s) { return s.console.size() >= 3; }, 3000));
  EXPECT_EQ(printer.State().console, std::vector<std::uint8_t>(3, 0x18));
}

TEST_F(UpgradePage, ClosingTheWindowDuringAFirmwareDownloadAsksBeforeGivingItUp) {
  sim::Options options;
  options.faults.silent = true;  // the job waits in its start phase until cancelled
  AttachPrinter(options);
  Load(P().firmwareLoad, File(QStringLiteral("fw.bin"), Pattern(5000)));
  // Nothing runs: the window closes without a question.
  dlg->close();
  EXPECT_TRUE(questions.empty());
  // The window was only hidden by the close, and the page with its loaded file is still there for
  // the second half of the test.
  dlg->show();
  Pump();

  P().firmwareStart->click();
  ASSERT_EQ(page->RunningJob(), DownloadKind::Firmware);
  stopWhenAsked = false;
  dlg->close();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find(kAbandonAndCloseQuestion), std::string::npos) << questions[0];
  // Visible and still downloading are checked separately: a refused close must leave both as they
  // were.
  EXPECT_TRUE(dlg->isVisible()) << "closed although the user chose to keep downloading";
  EXPECT_FALSE(PumpUntil([this] { return !page->RunningJob(); }, 300)) << "the download was stopped anyway";

  stopWhenAsked = true;
  dlg->close();
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_FALSE(dlg->isVisible());
  // Checked right after close() without pumping, so the close itself has to wait for the worker.
  // The worker uses the link, which must not go away under it.
  EXPECT_FALSE(IsDownloadRunning(Desk())) << "the window closed before its download had stopped";
}

TEST_F(UpgradePage, TheRunningJobShowsBlocksRateAndTimeLeft) {
  // Real time: every block waits 100 ms for its answer, so the figures are the sender's own.
  clock::ScopedScale realTime{1.0};
  sim::Options options;
  options.upgradeMode = true;
  AttachPrinter(options);
  // 12 full blocks, an exact fit, so a thirteenth closes the transfer. That is the 13 in the
  // pattern below.
  const std::size_t length = 12 * 1024;
  Load(P().firmwareLoad, File(QStringLiteral("fw.bin"), Pattern(length)));
  P().firmwareStart->click();

  // The rate in the user's own decimal mark.
  const QRegularExpression running(QStringLiteral("^Block (\\d+) of 13, (\\d+[.,]\\d) KiB/s, (\\d+):(\\d\\d) left$"));
  QRegularExpressionMatch seen;
  ASSERT_TRUE(PumpUntil(
      [&] {
        seen = running.match(P().firmwareStatus->text());
        // Waits for the third block or a later one, so the rate rests on several answers. The
        // match is kept, and the figures below all come from that one line.
        return seen.hasMatch() && seen.captured(1).toInt() >= 3;
      },
      kJobTimeoutMs))
      << P().firmwareStatus->text().toStdString();
  const int blocks = seen.captured(1).toInt();
  const double kibPerSecond = seen.captured(2).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
  const int secondsLeft = seen.captured(3).toInt() * 60 + seen.captured(4).toInt();
  // No block is answered in less than 100 ms.
  EXPECT_GT(kibPerSecond, 0);
  // One block of 1 KiB in at least 100 ms is at most 10 KiB in a second.
  EXPECT_LE(kibPerSecond, 10.0);
  // What is left at that rate, give or take the rounding of the rate shown.
  const double left = static_cast<double>(length - static_cast<std::size_t>(blocks) * 1024) / (kibPerSecond * 1024);
  // At block 3 and 10.0 KiB/s, 9216 bytes are left, which take 0.9 s. One second is allowed for
  // the whole seconds shown and 5 % for the single decimal of the rate.
  EXPECT_NEAR(secondsLeft, left, 1.0 + left * 0.05) << P().firmwareStatus->text().toStdString();
  // No event has been processed since the line matched, so the bar and the text must show the same
  // block.
  EXPECT_EQ(page->FirmwareBar()->GetPos(), blocks);

  ASSERT_TRUE(WaitForJobEnd());
  EXPECT_EQ(P().firmwareStatus->text(), "Bin file download OK! Transmit 12288 bytes.");
}

TEST_F(UpgradePage, GuidanceAndStatusLinesAreShownWholeAtAnyWindowSize) {
  dlg->resize(720, 600);
  Pump();
  // Gives a widget's place in the page's coordinates, so positions of widgets inside different
  // group boxes can be compared.
  const auto where = [this](QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
  // Taken while the status lines are still empty. The logo group's bar would move if a status line
  // grew.
  const QRect logoBarBefore = where(page->LogoBar());
  // The longest line a job ends with, in every group at once.
  const QString longest = QString::fromStdString(kError + kCauseNoStartFirmware);
  for (DownloadKind kind : {DownloadKind::LangPack, DownloadKind::Firmware, DownloadKind::Logo})
    page->StatusLine(kind)->setText(longest);
  Pump();
  // Room for it was kept: nothing moves under the mouse when a job ends.
  EXPECT_EQ(where(page->LogoBar()), logoBarBefore);
  // Wide windows need fewer lines of text and narrow ones more, so the usual size is tried
  // together with a smaller and a larger one.
  for (const QSize size : {QSize(720, 600), QSize(560, 400), QSize(1280, 800)}) {
    dlg->resize(size);
    Pump();
    for (QLabel* label : {P().firmwareHint, P().langStatus, P().firmwareStatus, P().logoStatus}) {
      SCOPED_TRACE(label->text().left(20).toStdString() + " at " + std::to_string(dlg->width()));
      // heightForWidth() is the height the wrapped text needs at the label's present width;
      // anything less would cut off its last line.
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the text is cut";
      EXPECT_TRUE(page->rect().contains(QRect(label->mapTo(page, QPoint(0, 0)), label->size())));
    }
  }
}

TEST_F(UpgradePage, DuringALanguagePackOnlyItsBarStatusAndCancelStayLive) {
  sim::Options options;
  options.faults.silent = true;  // the job waits in its start phase until cancelled
  AttachPrinter(options);
  Load(P().langLoad, File(QStringLiteral("lang.fnt"), Pattern(3000)));
  CTextProgressCtrl* bar = page->LangBar();
  // The image taken below is compared pixel by pixel later, so the layout must have come to rest
  // first; a single Pump() might be too short for that.
  Settle();
  // Some progress is set so that the filled part, the empty part and the text are all in the
  // picture.
  bar->SetPos(1);
  const QImage drawnIdle = bar->grab().toImage();
  bar->SetPos(0);

  P().langStart->click();
  ASSERT_EQ(page->RunningJob(), DownloadKind::LangPack);
  // Nothing else on any page that could reach the link can be used; the guide can be read.
  const int helpTab = 3;
  for (int i = 0; i < C().sheet->count(); ++i) {
    // Leaves out the tab that holds the upgrade page itself, which stays usable for its Cancel
    // button.
    if (C().sheet->widget(i)->isAncestorOf(page)) continue;
    EXPECT_EQ(C().sheet->isTabEnabled(i), i == helpTab) << i;
    // Both are checked: the tab decides whether the user can go there, the page whether its
    // controls would react.
    EXPECT_EQ(C().sheet->widget(i)->isEnabled(), i == helpTab) << i;
  }
  C().sheet->tabBar()->setCurrentIndex(helpTab);
  EXPECT_EQ(C().sheet->currentIndex(), helpTab);
  EXPECT_TRUE(dlg->Pages().help->isVisible());
  // Back to the upgrade page, because the bar has to be laid out and drawn there for the
  // comparison with the first image.
  C().sheet->setCurrentIndex(1);
  Settle();
  for (QWidget* w :
       std::initializer_list<QWidget*>{P().firmwareGroup, P().logoGroup, P().langPath, P().langLoad, P().langStart})
    EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
  // ...but the job's own controls are, and its bar is drawn as on an idle page.
  EXPECT_TRUE(P().langCancel->isEnabled());
  EXPECT_TRUE(P().langStatus->isEnabled());
  EXPECT_TRUE(bar->isEnabled());
  // The same position as in the first image, so a difference can only come from the way a bar is
  // drawn during a job.
  bar->SetPos(1);
  EXPECT_EQ(bar->grab().toImage(), drawnIdle);
  // Readable even where a window around it is disabled.
  P().langGroup->setEnabled(false);
  EXPECT_EQ(bar->grab().toImage(), drawnIdle);
  // Enabled again before Cancel is pressed: a button inside a disabled group is disabled as well,
  // and click() would do nothing.
  P().langGroup->setEnabled(true);

  P().langCancel->click();
  ASSERT_TRUE(WaitForJobEnd());
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("language pack"), std::string::npos) << questions[0];
  // A language pack has its own text for a cancelled job, different from the one for firmware.
  EXPECT_EQ(P().langStatus->text().toStdString(), kCancelledPackText);
  EXPECT_TRUE(C().sheet->tabBar()->isEnabled());
  for (int i = 0; i < C().sheet->count(); ++i) {
    EXPECT_TRUE(C().sheet->isTabEnabled(i)) << i;
    EXPECT_TRUE(C().sheet->widget(i)->isEnabled()) << i;
  }
  for (QWidget* w :
       std::initializer_list<QWidget*>{P().firmwareGroup, P().logoGroup, P().langPath, P().langLoad, P().langStart})
    EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
  EXPECT_EQ(messages, std::vector<std::string>{});
}

TEST_F(UpgradePage, FirmwareGoesAt115200AndTheLinkGoesBackToItsRateWhateverTheEnd) {
  struct Case {
    const char* name;
    bool upgradeMode;  // false: the printer never starts, the job fails
    std::string status;
  };
  const Case cases[] = {{"sent", true, "Bin file download OK! Transmit 4000 bytes."},
                        {"failed", false, kError + kCauseNoStartFirmware}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Options options;
    options.upgradeMode = c.upgradeMode;
    sim::VirtualPrinter& printer = AttachPrinter(options);
    // The window offers only listed ports, so the pty has to be listed before it can be selected
    // and opened by the Connect button.
    RegisterVirtualPrinterPort(pty->SlavePath(), "Test printer");
    dlg->SelectSerialPort(pty->SlavePath());
    // Overrides the rate set by AttachPrinter(). The job then has to change the rate of a port
    // that is already open.
    C().baudList->setCurrentIndex(C().baudList->findText(QStringLiteral("9600")));
    messages.clear();
    C().connect->click();
    UnregisterVirtualPrinterPort(pty->SlavePath());
    ASSERT_EQ(messages, std::vector<std::string>{"Open Serial Port OK!"});
    // Asked of the open port and not of the setting, so the starting point of 9600 is certain.
    ASSERT_EQ(Desk().SerialPort()->CurrentBaud(), 9600u);
    messages.clear();
    // Emptied so that the lines looked for below come from this job and not from the round before.
    C().logBox->clear();

    const auto firmware = Pattern(4000);
    Load(P().firmwareLoad, File(QStringLiteral("fw.bin"), firmware));
    P().firmwareStart->click();
    ASSERT_TRUE(WaitForJobEnd());
    const QString log = C().logBox->toPlainText();
    // Expected in both rounds: the rate is raised before the printer's answer is known, so a job
    // that fails has to undo it as well.
    EXPECT_TRUE(log.contains(QStringLiteral("runs at 9600 baud: reopening it at 115200"))) << log.toStdString();
    EXPECT_EQ(P().firmwareStatus->text().toStdString(), c.status);
    if (c.upgradeMode) {
      const sim::PrinterState s = printer.State();
      ASSERT_EQ(s.images.size(), 1u);
      EXPECT_EQ(s.images[0].data, firmware);
    }
    // Console text and Set meet the printer at its own rate again, and the window says so.
    EXPECT_TRUE(Desk().SerialPort()->IsOpen());
    // The port and the desk's setting are checked one by one, since either could be put back
    // without the other.
    EXPECT_EQ(Desk().SerialPort()->CurrentBaud(), 9600u);
    EXPECT_EQ(Desk().Baud(), 9600u);
    // The list is brought up to date by a later event, so it may lag behind the job's end and is
    // waited for.
    ASSERT_TRUE(PumpUntil([&] { return C().baudList->currentText() == "9600"; }, 2000))
        << C().baudList->currentText().toStdString();
    EXPECT_TRUE(C().disconnect->isEnabled());
    EXPECT_TRUE(C().logBox->toPlainText().contains(QStringLiteral("back at 9600 baud"))) << log.toStdString();
    EXPECT_EQ(messages, std::vector<std::string>{});

    // Closes the port before the pty behind it is destroyed, so the next round starts without an
    // open link.
    C().disconnect->click();
    pty.reset();
  }
}

}  // namespace
}  // namespace quillon::test

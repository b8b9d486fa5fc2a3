// The logo preview dialog: when OK becomes available, what the three panes show, Cancel in
// the middle of the conversion, a picture the conversion refuses, and changing the width, dither
// and level while it shows.
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "app/ui/QtUserInterface.h"
#include "base/Clock.h"
#include "logo/LogoConversion.h"
#include "logo/LogoFileCheck.h"
#include "logo/Picture.h"
#include "logo/ui/DlgLogoPreView.h"
#include "logo/ui/LogoPane.h"
#include "tests/logo/LogoJobGate.h"
#include "tests/ui/TestBmp.h"
#include "tests/ui/UiTestSupport.h"

namespace quillon::test {
namespace {

using Step = LogoJob::Step;

QRgb Seen(Bgr c) { return qRgb(c.r, c.g, c.b); }
QRgb Thresholded(Bgr c) { return (c.b + c.g + c.r) / 3 <= 165 ? qRgb(0, 0, 0) : qRgb(255, 255, 255); }

class LogoPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.SetMessageSink([this](const std::string& text) { messages.push_back(text); });
    ui.Install();
  }

  std::string Picture(const char* name, int width, int height) {
    const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
    WriteFile(path, MakeBmp(width, height, 24, Stripes));
    return path;
  }

  std::unique_ptr<CDlgLogoPreView> Open(const std::string& path, const LogoJobGate& gate) {
    auto dlg = std::make_unique<CDlgLogoPreView>();
    dlg->SetFilePath(QString::fromStdString(path));
    dlg->SetWorkerStepHook(gate.Hook());
    dlg->show();
    return dlg;
  }

  QtUserInterface ui;
  std::vector<std::string> messages;
  QTemporaryDir dir;
  clock::ScopedScale fast{0.1};
};

TEST_F(LogoPreview, OkComesOnlyAfterAllThreePanesAreDrawnAndOffersTheCoreRaster) {
  const std::string path = Picture("logo.bmp", 384, 20);
  LogoJobGate gate(LogoJob::kPackStep);
  auto dlg = Open(path, gate);
  EXPECT_TRUE(dlg->isModal());
  EXPECT_EQ(dlg->windowTitle(), "Logo");
  EXPECT_EQ(dlg->SourceLabel()->text(), "Original Logo ");
  EXPECT_EQ(dlg->ProcessedLabel()->text(), "Processed Preview");
  EXPECT_EQ(dlg->PrintLabel()->text(), "Print PreView");
  EXPECT_FALSE(dlg->OkButton()->isEnabled());
  EXPECT_TRUE(dlg->CancelButton()->isEnabled());

  // Held before packing: two panes drawn, and still nothing to accept.
  ASSERT_TRUE(PumpUntil([&] { return gate.Reached(LogoJob::kPackStep); }));
  ASSERT_TRUE(PumpUntil([&] { return !dlg->ProcessedPane()->Image().isNull(); }));
  EXPECT_FALSE(dlg->SourcePane()->Image().isNull());
  EXPECT_TRUE(dlg->PrintPane()->Image().isNull());
  EXPECT_FALSE(dlg->OkButton()->isEnabled());
  EXPECT_TRUE(dlg->LogoRaster().empty());

  gate.Release();
  ASSERT_TRUE(PumpUntil([&] { return dlg->OkButton()->isEnabled(); }));
  EXPECT_FALSE(dlg->PrintPane()->Image().isNull());

  const LogoConversion expected = ConvertLogoFile(path);
  ASSERT_TRUE(expected.ok()) << expected.error;
  EXPECT_EQ(dlg->LogoRaster(), expected.raster);
  EXPECT_EQ(dlg->LogoLen(), 384 * 20 / 8);
  EXPECT_EQ(dlg->ImageWidth(), 384);
  EXPECT_EQ(dlg->ImageHeight(), 20);
  EXPECT_EQ(dlg->PixelBytes(), 384 * 4 * 20);

  // The panes hold the picture upright, the threshold applied, and a print preview that
  // matches the processed picture dot for dot.
  const QImage& source = dlg->SourcePane()->Image();
  const QImage& processed = dlg->ProcessedPane()->Image();
  ASSERT_EQ(source.size(), QSize(384, 20));
  int mismatches = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 384; ++x) {
      mismatches += source.pixel(x, y) != Seen(Stripes(x, y));
      mismatches += processed.pixel(x, y) != Thresholded(Stripes(x, y));
    }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(dlg->PrintPane()->Image(), processed);
  // On a 1280-px screen the common 384-dot logo shows whole in every pane, no scrolling.
  Pump();
  for (CLogoPane* pane : {dlg->SourcePane(), dlg->ProcessedPane(), dlg->PrintPane()})
    EXPECT_EQ(pane->horizontalScrollBar()->maximum(), 0) << pane->viewport()->width();

  dlg->OkButton()->click();
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

// White, with an 8-dot black band at the right edge: the part a 384-wide view misses.
Bgr RightEdgeMark(int x, int) { return x >= 632 ? Bgr{0, 0, 0} : Bgr{255, 255, 255}; }

TEST_F(LogoPreview, EveryPaneReachesTheWholePictureDotForDotAndTheyScrollTogether) {
  const std::string path = dir.filePath(QStringLiteral("wide.bmp")).toStdString();
  WriteFile(path, MakeBmp(640, 200, 24, RightEdgeMark));
  LogoJobGate gate;
  auto dlg = Open(path, gate);
  ASSERT_TRUE(PumpUntil([&] { return dlg->OkButton()->isEnabled(); }));
  EXPECT_EQ(dlg->LogoLen(), 640 * 200 / 8);
  // The dialog fits the screen it is on (a 1280 x 800 one included).
  const QRect screen = dlg->screen()->availableGeometry();
  EXPECT_LE(dlg->frameGeometry().width(), screen.width());
  EXPECT_LE(dlg->frameGeometry().height(), screen.height());
  EXPECT_LE(dlg->minimumSizeHint().width(), 1280);
  EXPECT_LE(dlg->minimumSizeHint().height(), 800);

  CLogoPane* panes[] = {dlg->SourcePane(), dlg->ProcessedPane(), dlg->PrintPane()};
  // Scrolled to its right end by the user in one pane, all three show the same place.
  QScrollBar* scroll = dlg->ProcessedPane()->horizontalScrollBar();
  ASSERT_GT(scroll->maximum(), 0) << "the pane shows all 640 dots at once; nothing here to prove";
  scroll->setValue(scroll->maximum());
  Pump();
  for (CLogoPane* pane : panes) {
    SCOPED_TRACE(pane == panes[0] ? "source" : pane == panes[1] ? "processed" : "print");
    // Panes may differ by a pixel in width; each is at its own right end.
    const int offset = pane->horizontalScrollBar()->value();
    EXPECT_EQ(offset, pane->horizontalScrollBar()->maximum());
    const QImage shown = pane->viewport()->grab().toImage();
    ASSERT_GE(shown.width() + offset, 640) << "the right edge is still out of sight";
    // One screen pixel per dot: the band is 8 pixels wide, white before it.
    for (int y : {0, 100, 199}) {
      EXPECT_EQ(shown.pixel(631 - offset, y), qRgb(255, 255, 255)) << y;
      for (int x = 632; x < 640; ++x) EXPECT_EQ(shown.pixel(x - offset, y), qRgb(0, 0, 0)) << x << "," << y;
    }
  }
  // Repainted from what the pane keeps, as after being covered and uncovered.
  const QImage shown = panes[2]->viewport()->grab().toImage();
  dlg->hide();
  dlg->show();
  EXPECT_EQ(panes[2]->viewport()->grab().toImage(), shown);
}

TEST_F(LogoPreview, EnterAcceptsOnceTheConversionIsDoneAndNeverCancelsBefore) {
  const std::string path = Picture("logo.bmp", 384, 40);
  LogoJobGate gate(LogoJob::kPackStep);
  auto dlg = Open(path, gate);
  dlg->activateWindow();
  QApplication::setActiveWindow(dlg.get());
  auto pressEnter = [&] {
    QWidget* target = dlg->focusWidget() ? dlg->focusWidget() : dlg.get();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    Pump();
  };
  ASSERT_TRUE(PumpUntil([&] { return gate.Reached(LogoJob::kPackStep); }));
  pressEnter();
  EXPECT_TRUE(dlg->isVisible()) << "Enter while converting ended the dialog";

  gate.Release();
  ASSERT_TRUE(PumpUntil([&] { return dlg->OkButton()->isEnabled(); }));
  EXPECT_EQ(dlg->focusWidget(), dlg->OkButton());
  EXPECT_TRUE(dlg->OkButton()->isDefault());
  pressEnter();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(dlg->LogoRaster(), ConvertLogoFile(path).raster);
}

// Enter in a setting's box, the level most of all, is how one finishes typing a value.
TEST_F(LogoPreview, EnterInTheLevelBoxAcceptsWhatThePreviewShows) {
  const std::string path = Picture("logo.bmp", 384, 40);
  LogoJobGate gate;
  auto dlg = Open(path, gate);
  dlg->activateWindow();
  QApplication::setActiveWindow(dlg.get());
  ASSERT_TRUE(PumpUntil([&] { return dlg->OkButton()->isEnabled(); }));
  dlg->LevelBox()->setValue(120);
  ASSERT_TRUE(PumpUntil([&] { return dlg->OkButton()->isEnabled(); }));
  dlg->LevelBox()->setFocus();
  QWidget* target = dlg->focusWidget();
  ASSERT_TRUE(target == dlg->LevelBox() || dlg->LevelBox()->isAncestorOf(target));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
  Pump();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(dlg->LogoRaster(), ConvertLogoFile(path, {384, LogoDither::kThreshold, 120}).raster);
}

struct CancelCase {
  const char* name;
  bool waitForWorker;          // false: Cancel before the start timer has fired
  std::optional<Step> holdAt;  // where the worker is when Cancel is pressed
  std::vector<Step> stepsRun;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class LogoPreviewCancel : public LogoPreview, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(LogoPreviewCancel, WorkerStopsAndIsWaitedForBeforeTheDialogGoes) {
  const CancelCase& c = GetParam();
  const std::string path = Picture("logo.bmp", 384, 64);
  LogoJobGate gate(c.holdAt);
  auto dlg = Open(path, gate);
  if (c.waitForWorker) {
    ASSERT_TRUE(PumpUntil([&] { return gate.Reached(*c.holdAt); }));
  }

  dlg->CancelButton()->click();
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  gate.Release();
  // Let the start timer and any drawing the worker posted come due while the dialog exists.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 50) Pump();
  EXPECT_FALSE(dlg->OkButton()->isEnabled());
  EXPECT_TRUE(dlg->LogoRaster().empty());

  dlg.reset();
  if (c.waitForWorker) {
    EXPECT_TRUE(gate.Ended()) << "the dialog was released while its worker still ran";
  }
  EXPECT_EQ(gate.Steps(), c.stepsRun);
  Pump();  // posts the worker made must not reach the released dialog
}

INSTANTIATE_TEST_SUITE_P(
    Moments, LogoPreviewCancel,
    ::testing::Values(
        CancelCase{"BeforeTheWorkerStarts", false, std::nullopt, {}},
        CancelCase{"WhileReading", true, LogoJob::kReadStep, {LogoJob::kReadStep, LogoJob::kRunEnd}},
        CancelCase{"WhileToning", true, LogoJob::kToneStep, {LogoJob::kReadStep, LogoJob::kToneStep, LogoJob::kRunEnd}},
        CancelCase{"WhilePacking",
                   true,
                   LogoJob::kPackStep,
                   {LogoJob::kReadStep, LogoJob::kToneStep, LogoJob::kPackStep, LogoJob::kRunEnd}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogoPreview, BrokenPictureIsReportedAndCannotBeAccepted) {
  // Passes the page's checks (a 24-bit, 384-wide header) but lacks most of its pixels.
  const std::string path = dir.filePath(QStringLiteral("cut.bmp")).toStdString();
  std::vector<std::uint8_t> bytes = MakeBmp(384, 40, 24, Stripes);
  bytes.resize(54 + 1000);
  WriteFile(path, bytes);
  ASSERT_EQ(CheckLogoPicture(path, false), "");
  const std::string reason = ReadPicture(path).error;
  ASSERT_FALSE(reason.empty());

  LogoJobGate gate;
  auto dlg = Open(path, gate);
  ASSERT_TRUE(PumpUntil([&] { return gate.Ended() && !messages.empty(); }));
  Pump();
  EXPECT_EQ(messages, std::vector<std::string>{reason});
  EXPECT_FALSE(dlg->OkButton()->isEnabled());
  EXPECT_TRUE(dlg->SourcePane()->Image().isNull());
  EXPECT_TRUE(dlg->LogoRaster().empty());
}

QImage Dots(const std::vector<std::uint8_t>& raster, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, raster[y * (width / 8) + x / 8] & (0x80 >> (x % 8)) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  return image;
}

// A photo-like PNG: colour ramps and a transparent corner.
std::string Photo(const QString& path, int width, int height) {
  QImage photo(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      photo.setPixel(x, y,
                     x < 20 && y < 20 ? qRgba(0, 0, 0, 0) : qRgb(x * 255 / width, y * 255 / height, (x + y) % 256));
  photo.save(path);
  return path.toStdString();
}

TEST_F(LogoPreview, ChangedSettingsRedrawBothResultPanesAndOkTakesTheRasterShown) {
  const std::string path = Photo(dir.filePath(QStringLiteral("photo.png")), 800, 300);
  LogoJobGate gate;
  auto dlg = Open(path, gate);
  ASSERT_TRUE(PumpUntil([&] { return dlg->OkButton()->isEnabled(); }));
  // Not 384 or 640 wide: printed at 384 unless another width is chosen.
  EXPECT_EQ(dlg->WidthList()->currentText(), "384");
  EXPECT_EQ(dlg->DitherList()->currentText(), "Threshold");
  EXPECT_EQ(dlg->LevelBox()->value(), 165);
  EXPECT_EQ(dlg->ImageWidth(), 384);
  EXPECT_EQ(dlg->ImageHeight(), 144);
  EXPECT_EQ(dlg->LogoRaster(), ConvertLogoFile(path).raster);

  struct Change {
    const char* name;
    std::function<void()> apply;
    LogoOptions options;
  };
  const Change changes[] = {
      {"dither",
       [&] { dlg->DitherList()->setCurrentText(QStringLiteral("Floyd-Steinberg")); },
       {384, LogoDither::kFloydSteinberg, 165}},
      {"level", [&] { dlg->LevelBox()->setValue(120); }, {384, LogoDither::kFloydSteinberg, 120}},
      {"width",
       [&] { dlg->WidthList()->setCurrentText(QStringLiteral("640")); },
       {640, LogoDither::kFloydSteinberg, 120}},
      {"ordered",
       [&] { dlg->DitherList()->setCurrentText(QStringLiteral("Ordered")); },
       {640, LogoDither::kOrdered, 120}},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const QImage before = dlg->ProcessedPane()->Image();
    c.apply();
    // Never a raster that differs from what the panes are about to show.
    EXPECT_FALSE(dlg->OkButton()->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return dlg->OkButton()->isEnabled(); }));
    const LogoConversion expected = ConvertLogoFile(path, c.options);
    ASSERT_TRUE(expected.ok()) << expected.error;
    EXPECT_EQ(dlg->LogoRaster(), expected.raster);
    EXPECT_EQ(dlg->ImageWidth(), expected.width);
    EXPECT_EQ(dlg->PrintPane()->Image(), Dots(expected.raster, expected.width, expected.height));
    EXPECT_EQ(dlg->ProcessedPane()->Image(), dlg->PrintPane()->Image());
    EXPECT_NE(dlg->ProcessedPane()->Image(), before);
  }
  dlg->OkButton()->click();
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(dlg->LogoRaster(), ConvertLogoFile(path, {640, LogoDither::kOrdered, 120}).raster);
}

TEST_F(LogoPreview, SettingsChangedDuringTheFirstConversionAreTheOnesOffered) {
  const std::string path = Picture("logo.bmp", 640, 30);
  LogoJobGate gate(LogoJob::kReadStep);
  auto dlg = Open(path, gate);
  ASSERT_TRUE(PumpUntil([&] { return gate.Reached(LogoJob::kReadStep); }));
  dlg->DitherList()->setCurrentText(QStringLiteral("Atkinson"));
  dlg->LevelBox()->setValue(200);
  gate.Release();
  ASSERT_TRUE(PumpUntil([&] { return dlg->OkButton()->isEnabled(); }));
  // The picture's own width stays: a 640-dot BMP is not shrunk because a dither was picked.
  EXPECT_EQ(dlg->WidthList()->currentText(), "640");
  const LogoConversion expected = ConvertLogoFile(path, {0, LogoDither::kAtkinson, 200});
  EXPECT_EQ(expected.width, 640);
  EXPECT_EQ(dlg->LogoRaster(), expected.raster);
  EXPECT_EQ(dlg->PrintPane()->Image(), Dots(expected.raster, 640, 30));
}

// The result of the old settings is being packed when the user picks another dither: OK must
// first come with the raster of the new one, never briefly with the old.
TEST_F(LogoPreview, ASettingChangedWhileTheResultIsPackedIsTheOneOkFirstOffers) {
  const std::string path = Picture("logo.bmp", 384, 48);
  LogoJobGate gate(LogoJob::kPackStep);
  auto dlg = Open(path, gate);
  ASSERT_TRUE(PumpUntil([&] { return gate.Reached(LogoJob::kPackStep); }));
  dlg->DitherList()->setCurrentText(QStringLiteral("Atkinson"));
  gate.Release();
  ASSERT_TRUE(PumpUntil([&] { return dlg->OkButton()->isEnabled(); }));
  const LogoConversion expected = ConvertLogoFile(path, {384, LogoDither::kAtkinson, 165});
  EXPECT_EQ(dlg->LogoRaster(), expected.raster);
  EXPECT_NE(dlg->LogoRaster(), ConvertLogoFile(path).raster);
  EXPECT_EQ(dlg->PrintPane()->Image(), Dots(expected.raster, 384, 48));
}

TEST_F(LogoPreview, AWidthTooLongForTheStoreIsToldAndCannotBeAccepted) {
  // 2400 rows fit at 384 dots (115200 bytes); at 640 they become 4000 rows, 320000 bytes.
  const std::string path = Picture("tall.bmp", 384, 2400);
  LogoJobGate gate;
  auto dlg = Open(path, gate);
  ASSERT_TRUE(PumpUntil([&] { return dlg->OkButton()->isEnabled(); }));
  dlg->WidthList()->setCurrentText(QStringLiteral("640"));
  ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }));
  EXPECT_NE(messages[0].find("can store at most"), std::string::npos) << messages[0];
  EXPECT_FALSE(dlg->OkButton()->isEnabled());
  EXPECT_TRUE(dlg->PrintPane()->Image().isNull());
  dlg->WidthList()->setCurrentText(QStringLiteral("384"));
  ASSERT_TRUE(PumpUntil([&] { return dlg->OkButton()->isEnabled(); }));
  EXPECT_EQ(dlg->LogoRaster(), ConvertLogoFile(path).raster);
}

}  // namespace
}  // namespace quillon::test

#include "logo/ui/DlgLogoPreView.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <system_error>

#include "base/Clock.h"
#include "base/UserInterface.h"
#include "base/ui/UiThreadRelay.h"
#include "logo/LogoRaster.h"
#include "logo/ui/LogoPane.h"

namespace quillon {
namespace {

constexpr int kStartDelayMs = 100;

// The picture as read, laid on white paper where it is transparent.
QImage PictureToImage(const Picture& picture) {
  QImage image(picture.width, picture.height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  const std::uint8_t* p = picture.rgba.data();
  for (int y = 0; y < picture.height; ++y) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < picture.width; ++x, p += 4) {
      const auto over = [a = p[3]](int c) { return 255 - ((255 - c) * a + 127) / 255; };
      out[x] = qRgb(over(p[0]), over(p[1]), over(p[2]));
    }
  }
  return image;
}

QImage DotsToImage(const DotImage& dots) {
  QImage image(dots.width, dots.height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  const std::uint8_t* d = dots.dots.data();
  for (int y = 0; y < dots.height; ++y) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < dots.width; ++x) out[x] = *d++ ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
  }
  return image;
}

QImage RasterToImage(const std::vector<std::uint8_t>& raster, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  image.fill(Qt::white);
  DrawLogoRaster(raster, width, height, [&image](int x, int y, std::uint32_t colour) {
    reinterpret_cast<QRgb*>(image.scanLine(y))[x] = 0xFF000000u | colour;
  });
  return image;
}

const char* DitherCaption(LogoDither dither) {
  switch (dither) {
    case LogoDither::kThreshold: return "Threshold";
    case LogoDither::kFloydSteinberg: return "Floyd-Steinberg";
    case LogoDither::kAtkinson: return "Atkinson";
    case LogoDither::kOrdered: return "Ordered";
  }
  return "";
}

}  // namespace

CDlgLogoPreView::CDlgLogoPreView(QWidget* parent)
    : QDialog(parent),
      relay_(std::make_shared<UiThreadRelay>(this)),
      stop_(std::make_shared<std::atomic<bool>>(false)) {
  setWindowTitle(QStringLiteral("Logo"));
  setModal(true);

  lblSource_ = new QLabel(this);
  lblProcessed_ = new QLabel(this);
  lblPrint_ = new QLabel(this);
  paneSource_ = new CLogoPane(this);
  paneProcessed_ = new CLogoPane(this);
  panePrint_ = new CLogoPane(this);

  cbWidth_ = new QComboBox(this);
  for (int width : kLogoWidths) cbWidth_->addItem(QString::number(width), width);
  cbDither_ = new QComboBox(this);
  for (LogoDither dither : kAllLogoDithers)
    cbDither_->addItem(QString::fromLatin1(DitherCaption(dither)), static_cast<int>(dither));
  spinLevel_ = new QSpinBox(this);
  spinLevel_->setRange(0, 255);
  spinLevel_->setValue(kDefaultLogoLevel);
  spinLevel_->setToolTip(
      QStringLiteral("Threshold: the grey at or below which a dot prints. Dithers: higher prints darker."));
  auto* settings = new QHBoxLayout;
  const auto addSetting = [this, settings](const char* caption, QWidget* control) {
    auto* label = new QLabel(QString::fromLatin1(caption), this);
    label->setBuddy(control);
    settings->addWidget(label);
    settings->addWidget(control);
  };
  addSetting("&Width:", cbWidth_);
  addSetting("&Dither:", cbDither_);
  addSetting("&Level:", spinLevel_);
  settings->addStretch(1);

  buttons_ = new QDialogButtonBox(this);
  btnOk_ = buttons_->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  btnCancel_ = buttons_->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  btnOk_->setDefault(true);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* grid = new QGridLayout(this);
  grid->addWidget(lblSource_, 0, 0);
  grid->addWidget(lblProcessed_, 0, 1);
  grid->addWidget(lblPrint_, 0, 2);
  grid->addWidget(paneSource_, 1, 0);
  grid->addWidget(paneProcessed_, 1, 1);
  grid->addWidget(panePrint_, 1, 2);
  grid->addLayout(settings, 2, 0, 1, 3);
  grid->addWidget(buttons_, 3, 0, 1, 3);
  grid->setRowStretch(1, 1);
  for (int column = 0; column < 3; ++column) grid->setColumnStretch(column, 1);
  LinkScrolling();

  connect(cbWidth_, &QComboBox::currentIndexChanged, this, [this] {
    options_.width = cbWidth_->currentData().toInt();
    OnSettingsChanged();
  });
  connect(cbDither_, &QComboBox::currentIndexChanged, this, [this] {
    options_.dither = static_cast<LogoDither>(cbDither_->currentData().toInt());
    OnSettingsChanged();
  });
  connect(spinLevel_, &QSpinBox::valueChanged, this, [this](int level) {
    // Enter in the box announces its value again, unchanged: that must not withdraw OK just
    // as the same Enter is about to press it.
    if (level == options_.level) return;
    options_.level = level;
    OnSettingsChanged();
  });

  startTimer_ = new QTimer(this);
  startTimer_->setSingleShot(true);
  connect(startTimer_, &QTimer::timeout, this, &CDlgLogoPreView::StartWorker);
}

CDlgLogoPreView::~CDlgLogoPreView() {
  stop_->store(true);
  relay_->Detach();
  // The worker never waits for this thread, so joining cannot deadlock.
  if (worker_.joinable()) worker_.join();
}

void CDlgLogoPreView::LinkScrolling() {
  // The three stages of one picture: scrolling one pane scrolls the others to the same place.
  const CLogoPane* panes[] = {paneSource_, paneProcessed_, panePrint_};
  for (const CLogoPane* from : panes)
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
      const QScrollBar* bar = orientation == Qt::Horizontal ? from->horizontalScrollBar() : from->verticalScrollBar();
      connect(bar, &QScrollBar::valueChanged, this, [this, bar, orientation, panes] {
        if (syncingScroll_) return;
        syncingScroll_ = true;
        for (const CLogoPane* to : panes) {
          QScrollBar* other = orientation == Qt::Horizontal ? to->horizontalScrollBar() : to->verticalScrollBar();
          if (other == bar) continue;
          // The source may be larger than the result: the same share of the way.
          other->setValue(
              bar->maximum() == other->maximum() || bar->maximum() == 0
                  ? bar->value()
                  : static_cast<int>(static_cast<long long>(bar->value()) * other->maximum() / bar->maximum()));
        }
        syncingScroll_ = false;
      });
    }
}

void CDlgLogoPreView::OfferOk() {
  btnOk_->setEnabled(true);
  btnOk_->setDefault(true);
  // Enter now accepts. After a change of the settings, the one being chosen keeps the focus
  // (Enter there accepts too); the first time, OK takes it wherever it was.
  const bool first = !okOffered_;
  okOffered_ = true;
  const QWidget* settings[] = {cbWidth_, cbDither_, spinLevel_};
  const QWidget* focus = focusWidget();
  for (const QWidget* setting : settings)
    if (!first && focus && (focus == setting || setting->isAncestorOf(focus))) return;
  btnOk_->setFocus(Qt::OtherFocusReason);
}

void CDlgLogoPreView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (initDone_) return;
  initDone_ = true;
  // Three panes of a 384-dot logo side by side, as far as the screen allows: a window's
  // first size is held to two thirds of the screen otherwise. The panes scroll, so the
  // dialog may be as small as the screen needs.
  if (const QScreen* where = screen()) {
    const QRect room = where->availableGeometry();
    const QSize wanted = sizeHint();
    resize(std::min(wanted.width(), room.width()), std::min(wanted.height(), room.height()));
  }
  lblSource_->setText(QStringLiteral("Original Logo "));
  lblProcessed_->setText(QStringLiteral("Processed Preview"));
  lblPrint_->setText(QStringLiteral("Print PreView"));
  btnOk_->setEnabled(false);
  // Started a little later so the dialog is on screen before the work begins.
  startTimer_->start(clock::ScaledMs(kStartDelayMs));
}

void CDlgLogoPreView::done(int result) {
  // Cancel may come mid-conversion: the worker stops at its next step; the destructor waits.
  if (result != QDialog::Accepted) stop_->store(true);
  QDialog::done(result);
}

void CDlgLogoPreView::OnSettingsChanged() {
  // OK offers only a raster made with what the dialog shows.
  ++generation_;
  btnOk_->setEnabled(false);
  if (!workerBusy_ && picture_) StartRender();
}

void CDlgLogoPreView::OnWorkerDone() {
  if (worker_.joinable()) worker_.join();
  workerBusy_ = false;
  if (stop_->load() || !picture_) return;
  // Settings changed while the worker ran: draw them now.
  if (startedGeneration_ != generation_) StartRender();
}

void CDlgLogoPreView::StartWorker() { Launch(nullptr); }

void CDlgLogoPreView::StartRender() { Launch(picture_); }

void CDlgLogoPreView::Launch(std::shared_ptr<const Picture> known) {
  if (workerBusy_ || stop_->load()) return;
  if (!known && strFilePath_.isEmpty()) return;
  const std::string path = QFile::encodeName(strFilePath_).toStdString();
  const unsigned generation = generation_;
  const LogoOptions options = options_;
  startedGeneration_ = generation;
  // The worker gets copies and shared handles only; it reaches the dialog solely through
  // the relay, which drops its posts once the dialog is going away.
  try {
    worker_ = std::thread([this, path, known, options, generation, relay = relay_, stop = stop_, hook = stepHook_] {
      auto step = [&hook](WorkerStep s) {
        if (hook) hook(s);
      };
      struct EndReport {
        std::function<void()> report;
        ~EndReport() { report(); }
      } end{[&step, &relay, this] {
        step(kWorkerEnd);
        relay->Post([this] { OnWorkerDone(); });
      }};

      std::shared_ptr<const Picture> picture = known;
      if (!picture) {
        step(kReadStep);
        PictureRead read = ReadPicture(path);
        if (!read.ok()) {
          relay->Post([error = read.error] { Ui().ShowMessage(error); });
          return;
        }
        picture = std::make_shared<const Picture>(std::move(read.picture));
        relay->Post([this, picture, image = PictureToImage(*picture)] {
          picture_ = picture;
          pixelBytes_ = static_cast<int>(picture->rgba.size());
          paneSource_->SetImage(image);
          // Until a width is chosen, the picture's own decides; show which.
          if (options_.width == 0) {
            const QSignalBlocker quiet(cbWidth_);
            options_.width = LogoPrintWidth(picture->width, 0);
            cbWidth_->setCurrentIndex(cbWidth_->findData(options_.width));
          }
        });
        if (stop->load()) return;
      }

      step(kToneStep);
      ScaledGrey grey = PrepareLogoGrey(*picture, options.width);
      if (!grey.ok()) {
        relay->Post([this, generation, error = grey.error] {
          if (generation != generation_) return;
          paneProcessed_->SetImage({});
          panePrint_->SetImage({});
          Ui().ShowMessage(error);
        });
        return;
      }
      const int width = grey.image.width;
      const int height = grey.image.height;
      DotImage dots = ToneDots(grey.image, options.dither, options.level);
      relay->Post([this, generation, image = DotsToImage(dots)] {
        if (generation == generation_) paneProcessed_->SetImage(image);
      });
      if (stop->load()) return;

      step(kPackStep);
      std::vector<std::uint8_t> raster = PackLogoRaster(dots);
      relay->Post([this, generation, image = RasterToImage(raster, width, height)] {
        if (generation == generation_) panePrint_->SetImage(image);
      });
      if (stop->load()) return;

      // Last: the raster and OK arrive together, so OK never offers a half-made raster.
      relay->Post([this, generation, raster = std::move(raster), width, height]() mutable {
        if (generation != generation_) return;
        width_ = width;
        height_ = height;
        m_nLogoLen = static_cast<int>(raster.size());
        logoRaster_ = std::move(raster);
        OfferOk();
      });
    });
    workerBusy_ = true;
  } catch (const std::system_error&) {
    Ui().ShowMessage("No worker thread could be started for the logo preview.");
  }
}

}  // namespace quillon

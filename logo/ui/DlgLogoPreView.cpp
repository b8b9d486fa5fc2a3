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

#include "base/Clock.h"
#include "base/UserInterface.h"
#include "base/ui/UiThreadRelay.h"
#include "logo/ui/LogoPane.h"

namespace quillon {
namespace {

constexpr int kStartDelayMs = 100;

QImage ToImage(const PreviewImage& preview) {
  if (preview.width <= 0 || preview.height <= 0 ||
      preview.pixels.size() < static_cast<std::size_t>(preview.width) * static_cast<std::size_t>(preview.height))
    return {};
  QImage image(preview.width, preview.height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  const std::uint32_t* row = preview.pixels.data();
  for (int y = 0; y < preview.height; ++y, row += preview.width)
    std::copy_n(row, preview.width, reinterpret_cast<QRgb*>(image.scanLine(y)));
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
      job_(JobEvents(), [relay = relay_](std::function<void()> event) { relay->Post(std::move(event)); }) {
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
  connect(startTimer_, &QTimer::timeout, this, &CDlgLogoPreView::StartJob);
}

CDlgLogoPreView::~CDlgLogoPreView() {
  job_.Cancel();
  relay_->Detach();
}

LogoJobEvents CDlgLogoPreView::JobEvents() {
  LogoJobEvents events;
  events.onPicture = [this](LogoPicture picture) { OnPictureRead(std::move(picture)); };
  events.onDots = [this](PreviewImage dots) { paneProcessed_->SetImage(ToImage(dots)); };
  events.onFinished = [this](LogoResult result) { OnFinished(std::move(result)); };
  events.onFailed = [this](const std::string& reason) { OnFailed(reason); };
  return events;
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
  // Cancel may come mid-conversion: the job stops at its next step; the destructor waits.
  if (result != QDialog::Accepted) job_.Cancel();
  QDialog::done(result);
}

void CDlgLogoPreView::StartJob() {
  if (strFilePath_.isEmpty()) return;
  job_.Start(QFile::encodeName(strFilePath_).toStdString(), options_);
}

void CDlgLogoPreView::OnSettingsChanged() {
  // OK offers only a raster made with what the dialog shows.
  btnOk_->setEnabled(false);
  job_.Convert(options_);
}

void CDlgLogoPreView::OnPictureRead(LogoPicture picture) {
  pixelBytes_ = static_cast<int>(picture.pixelBytes);
  paneSource_->SetImage(ToImage(picture.preview));
  // Until a width is chosen, the picture's own decides; show which.
  if (options_.width == 0) {
    const QSignalBlocker quiet(cbWidth_);
    options_.width = LogoPrintWidth(picture.width, 0);
    cbWidth_->setCurrentIndex(cbWidth_->findData(options_.width));
  }
}

void CDlgLogoPreView::OnFinished(LogoResult result) {
  panePrint_->SetImage(ToImage(result.preview));
  // The raster and OK arrive together, so OK never offers a half-made raster.
  width_ = result.width;
  height_ = result.height;
  m_nLogoLen = static_cast<int>(result.raster.size());
  logoRaster_ = std::move(result.raster);
  OfferOk();
}

void CDlgLogoPreView::OnFailed(const std::string& reason) {
  paneProcessed_->SetImage({});
  panePrint_->SetImage({});
  Ui().ShowMessage(reason);
}

}  // namespace quillon

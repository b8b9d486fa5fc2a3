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
      m_relay(std::make_shared<UiThreadRelay>(this)),
      m_stop(std::make_shared<std::atomic<bool>>(false)) {
  setWindowTitle(QStringLiteral("Logo"));
  setModal(true);

  m_lblSource = new QLabel(this);
  m_lblProcessed = new QLabel(this);
  m_lblPrint = new QLabel(this);
  m_paneSource = new CLogoPane(this);
  m_paneProcessed = new CLogoPane(this);
  m_panePrint = new CLogoPane(this);

  m_cbWidth = new QComboBox(this);
  for (int width : kLogoWidths) m_cbWidth->addItem(QString::number(width), width);
  m_cbDither = new QComboBox(this);
  for (LogoDither dither : kAllLogoDithers)
    m_cbDither->addItem(QString::fromLatin1(DitherCaption(dither)), static_cast<int>(dither));
  m_spinLevel = new QSpinBox(this);
  m_spinLevel->setRange(0, 255);
  m_spinLevel->setValue(kDefaultLogoLevel);
  m_spinLevel->setToolTip(QStringLiteral("Threshold: the grey at or below which a dot prints. Dithers: higher prints darker."));
  auto* settings = new QHBoxLayout;
  const auto addSetting = [this, settings](const char* caption, QWidget* control) {
    auto* label = new QLabel(QString::fromLatin1(caption), this);
    label->setBuddy(control);
    settings->addWidget(label);
    settings->addWidget(control);
  };
  addSetting("&Width:", m_cbWidth);
  addSetting("&Dither:", m_cbDither);
  addSetting("&Level:", m_spinLevel);
  settings->addStretch(1);

  m_buttons = new QDialogButtonBox(this);
  m_btnOk = m_buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  m_btnCancel = m_buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  m_btnOk->setDefault(true);
  connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* grid = new QGridLayout(this);
  grid->addWidget(m_lblSource, 0, 0);
  grid->addWidget(m_lblProcessed, 0, 1);
  grid->addWidget(m_lblPrint, 0, 2);
  grid->addWidget(m_paneSource, 1, 0);
  grid->addWidget(m_paneProcessed, 1, 1);
  grid->addWidget(m_panePrint, 1, 2);
  grid->addLayout(settings, 2, 0, 1, 3);
  grid->addWidget(m_buttons, 3, 0, 1, 3);
  grid->setRowStretch(1, 1);
  for (int column = 0; column < 3; ++column) grid->setColumnStretch(column, 1);
  LinkScrolling();

  connect(m_cbWidth, &QComboBox::currentIndexChanged, this, [this] {
    m_options.width = m_cbWidth->currentData().toInt();
    OnSettingsChanged();
  });
  connect(m_cbDither, &QComboBox::currentIndexChanged, this, [this] {
    m_options.dither = static_cast<LogoDither>(m_cbDither->currentData().toInt());
    OnSettingsChanged();
  });
  connect(m_spinLevel, &QSpinBox::valueChanged, this, [this](int level) {
    m_options.level = level;
    OnSettingsChanged();
  });

  m_startTimer = new QTimer(this);
  m_startTimer->setSingleShot(true);
  connect(m_startTimer, &QTimer::timeout, this, &CDlgLogoPreView::StartWorker);
}

CDlgLogoPreView::~CDlgLogoPreView() {
  m_stop->store(true);
  m_relay->Detach();
  // The worker never waits for this thread, so joining cannot deadlock.
  if (m_worker.joinable()) m_worker.join();
}

void CDlgLogoPreView::LinkScrolling() {
  // The three stages of one picture: scrolling one pane scrolls the others to the same place.
  const CLogoPane* panes[] = {m_paneSource, m_paneProcessed, m_panePrint};
  for (const CLogoPane* from : panes)
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
      const QScrollBar* bar = orientation == Qt::Horizontal ? from->horizontalScrollBar() : from->verticalScrollBar();
      connect(bar, &QScrollBar::valueChanged, this, [this, bar, orientation, panes] {
        if (m_syncingScroll) return;
        m_syncingScroll = true;
        for (const CLogoPane* to : panes) {
          QScrollBar* other = orientation == Qt::Horizontal ? to->horizontalScrollBar() : to->verticalScrollBar();
          if (other == bar) continue;
          // The source may be larger than the result: the same share of the way.
          other->setValue(bar->maximum() == other->maximum() || bar->maximum() == 0
                              ? bar->value()
                              : static_cast<int>(static_cast<long long>(bar->value()) * other->maximum() / bar->maximum()));
        }
        m_syncingScroll = false;
      });
    }
}

void CDlgLogoPreView::OfferOk() {
  m_btnOk->setEnabled(true);
  m_btnOk->setDefault(true);
  // Enter now accepts. After a change of the settings, the one being chosen keeps the focus
  // (Enter there accepts too); the first time, OK takes it wherever it was.
  const bool first = !m_okOffered;
  m_okOffered = true;
  const QWidget* settings[] = {m_cbWidth, m_cbDither, m_spinLevel};
  const QWidget* focus = focusWidget();
  for (const QWidget* setting : settings)
    if (!first && focus && (focus == setting || setting->isAncestorOf(focus))) return;
  m_btnOk->setFocus(Qt::OtherFocusReason);
}

void CDlgLogoPreView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_initDone) return;
  m_initDone = true;
  // Three panes of a 384-dot logo side by side, as far as the screen allows: a window's
  // first size is held to two thirds of the screen otherwise. The panes scroll, so the
  // dialog may be as small as the screen needs.
  if (const QScreen* where = screen()) {
    const QRect room = where->availableGeometry();
    const QSize wanted = sizeHint();
    resize(std::min(wanted.width(), room.width()), std::min(wanted.height(), room.height()));
  }
  m_lblSource->setText(QStringLiteral("Original Logo "));
  m_lblProcessed->setText(QStringLiteral("Processed Preview"));
  m_lblPrint->setText(QStringLiteral("Print PreView"));
  m_btnOk->setEnabled(false);
  // Started a little later so the dialog is on screen before the work begins.
  m_startTimer->start(clock::ScaledMs(kStartDelayMs));
}

void CDlgLogoPreView::done(int result) {
  // Cancel may come mid-conversion: the worker stops at its next step; the destructor waits.
  if (result != QDialog::Accepted) m_stop->store(true);
  QDialog::done(result);
}

void CDlgLogoPreView::OnSettingsChanged() {
  // OK offers only a raster made with what the dialog shows.
  ++m_generation;
  m_btnOk->setEnabled(false);
  if (!m_workerBusy && m_picture) StartRender();
}

void CDlgLogoPreView::OnWorkerDone() {
  if (m_worker.joinable()) m_worker.join();
  m_workerBusy = false;
  if (m_stop->load() || !m_picture) return;
  // Settings changed while the worker ran: draw them now.
  if (m_startedGeneration != m_generation) StartRender();
}

void CDlgLogoPreView::StartWorker() { Launch(nullptr); }

void CDlgLogoPreView::StartRender() { Launch(m_picture); }

void CDlgLogoPreView::Launch(std::shared_ptr<const Picture> known) {
  if (m_workerBusy || m_stop->load()) return;
  if (!known && m_strFilePath.isEmpty()) return;
  const std::string path = QFile::encodeName(m_strFilePath).toStdString();
  const unsigned generation = m_generation;
  const LogoOptions options = m_options;
  m_startedGeneration = generation;
  // The worker gets copies and shared handles only; it reaches the dialog solely through
  // the relay, which drops its posts once the dialog is going away.
  try {
    m_worker = std::thread([this, path, known, options, generation, relay = m_relay, stop = m_stop,
                            hook = m_stepHook] {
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
          m_picture = picture;
          m_nPixelBytes = static_cast<int>(picture->rgba.size());
          m_paneSource->SetImage(image);
          // Until a width is chosen, the picture's own decides; show which.
          if (m_options.width == 0) {
            const QSignalBlocker quiet(m_cbWidth);
            m_options.width = LogoPrintWidth(picture->width, 0);
            m_cbWidth->setCurrentIndex(m_cbWidth->findData(m_options.width));
          }
        });
        if (stop->load()) return;
      }

      step(kToneStep);
      ScaledGrey grey = PrepareLogoGrey(*picture, options.width);
      if (!grey.ok()) {
        relay->Post([this, generation, error = grey.error] {
          if (generation != m_generation) return;
          m_paneProcessed->SetImage({});
          m_panePrint->SetImage({});
          Ui().ShowMessage(error);
        });
        return;
      }
      const int width = grey.image.width;
      const int height = grey.image.height;
      DotImage dots = ToneDots(grey.image, options.dither, options.level);
      relay->Post([this, generation, image = DotsToImage(dots)] {
        if (generation == m_generation) m_paneProcessed->SetImage(image);
      });
      if (stop->load()) return;

      step(kPackStep);
      std::vector<std::uint8_t> raster = PackDots(dots);
      relay->Post([this, generation, image = RasterToImage(raster, width, height)] {
        if (generation == m_generation) m_panePrint->SetImage(image);
      });
      if (stop->load()) return;

      // Last: the raster and OK arrive together, so OK never offers a half-made raster.
      relay->Post([this, generation, raster = std::move(raster), width, height]() mutable {
        if (generation != m_generation) return;
        m_nWidth = width;
        m_nHeight = height;
        m_nLogoLen = static_cast<int>(raster.size());
        m_logoRaster = std::move(raster);
        OfferOk();
      });
    });
    m_workerBusy = true;
  } catch (const std::system_error&) {
    Ui().ShowMessage("No worker thread could be started for the logo preview.");
  }
}

}  // namespace quillon

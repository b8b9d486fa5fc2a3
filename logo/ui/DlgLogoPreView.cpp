#include "logo/ui/DlgLogoPreView.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <system_error>

#include "app/Clock.h"
#include "app/UserInterface.h"
#include "download/ui/UiThreadRelay.h"
#include "logo/BmpPixels.h"
#include "logo/LogoRaster.h"
#include "logo/ui/LogoPane.h"

namespace quillon {
namespace {

constexpr int kStartDelayMs = 100;

// The pixel array is bottom-up BGR; the image is top-down.
QImage PixelsToImage(const BmpPixels& px) {
  QImage image(px.width, px.height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  for (int y = 0; y < px.height; ++y) {
    const std::uint8_t* row = px.pixels.data() + static_cast<std::size_t>(px.height - 1 - y) * px.stride;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < px.width; ++x) out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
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
  grid->addWidget(m_buttons, 2, 0, 1, 3);
  grid->setSizeConstraint(QLayout::SetFixedSize);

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

void CDlgLogoPreView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_initDone) return;
  m_initDone = true;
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

void CDlgLogoPreView::StartWorker() {
  if (m_worker.joinable() || m_stop->load()) return;
  const std::string path = QFile::encodeName(m_strFilePath).toStdString();
  // The worker gets copies and shared handles only; it reaches the dialog solely through
  // the relay, which drops its posts once the dialog is going away.
  try {
  m_worker = std::thread([this, path, relay = m_relay, stop = m_stop, hook = m_stepHook] {
    auto step = [&hook](WorkerStep s) {
      if (hook) hook(s);
    };
    struct EndReport {
      std::function<void()> report;
      ~EndReport() { report(); }
    } end{[&step] { step(kWorkerEnd); }};

    if (path.empty()) return;
    step(kReadStep);
    BmpReadResult read = ReadBmpPixels(path);
    if (!read.ok()) {
      relay->Post([error = read.error] { Ui().ShowMessage(error); });
      return;
    }
    BmpPixels& image = read.image;
    const int width = image.width;
    const int height = image.height;
    const int pixelBytes = static_cast<int>(image.byteCount());
    relay->Post([this, picture = PixelsToImage(image)] { m_paneSource->SetImage(picture); });
    if (stop->load()) return;

    step(kThresholdStep);
    ThresholdPixels(image);
    relay->Post([this, picture = PixelsToImage(image)] { m_paneProcessed->SetImage(picture); });
    if (stop->load()) return;

    step(kPackStep);
    std::vector<std::uint8_t> raster = PackLogoRaster(image);
    relay->Post([this, picture = RasterToImage(raster, width, height)] { m_panePrint->SetImage(picture); });
    if (stop->load()) return;

    // Last: the raster and OK arrive together, so OK never offers a half-made raster.
    relay->Post([this, raster = std::move(raster), width, height, pixelBytes]() mutable {
      m_nWidth = width;
      m_nHeight = height;
      m_nPixelBytes = pixelBytes;
      m_nLogoLen = static_cast<int>(raster.size());
      m_logoRaster = std::move(raster);
      m_btnOk->setEnabled(true);
    });
  });
  } catch (const std::system_error&) {
    Ui().ShowMessage("No worker thread could be started for the logo preview.");
  }
}

}  // namespace quillon

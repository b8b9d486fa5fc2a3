#pragma once
// The logo preview: shows the picture as read, after scaling and the threshold or dither, and as
// the printer will print it, while the core's logo job converts it. The print width, the dither
// and the level can be changed; the two result panes follow. OK becomes available only when the
// raster for the settings shown is complete.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "logo/LogoConversion.h"
#include "logo/LogoJob.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace quillon {

class CLogoPane;
class UiThreadRelay;

class CDlgLogoPreView : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgLogoPreView(QWidget* parent = nullptr);
  // Stops the job and waits for its worker: nothing it uses is released before it has ended.
  ~CDlgLogoPreView() override;

  // Set before the dialog is shown.
  void SetFilePath(const QString& path) { strFilePath_ = path; }

  // Valid after OK; empty before.
  const std::vector<std::uint8_t>& LogoRaster() const { return logoRaster_; }
  int LogoLen() const { return m_nLogoLen; }
  // The raster's size in dots.
  int ImageWidth() const { return width_; }
  int ImageHeight() const { return height_; }
  // The picture as read: its size, and the bytes its pixels take (four a pixel).
  int PixelBytes() const { return pixelBytes_; }
  // The settings the raster was made with.
  LogoOptions Options() const { return options_; }

  CLogoPane* SourcePane() const { return paneSource_; }
  CLogoPane* ProcessedPane() const { return paneProcessed_; }
  CLogoPane* PrintPane() const { return panePrint_; }
  QPushButton* OkButton() const { return btnOk_; }
  QPushButton* CancelButton() const { return btnCancel_; }
  QLabel* SourceLabel() const { return lblSource_; }
  QLabel* ProcessedLabel() const { return lblProcessed_; }
  QLabel* PrintLabel() const { return lblPrint_; }
  QComboBox* WidthList() const { return cbWidth_; }
  QComboBox* DitherList() const { return cbDither_; }
  QSpinBox* LevelBox() const { return spinLevel_; }

  // Called on the job's worker as it reaches each step (tests hold it there). Set before the
  // dialog is shown.
  void SetWorkerStepHook(std::function<void(LogoJob::Step)> hook) { job_.SetStepHook(std::move(hook)); }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  LogoJobEvents JobEvents();
  void StartJob();
  void LinkScrolling();
  // OK with the focus and the default, once the raster for the settings shown is complete.
  void OfferOk();
  void OnSettingsChanged();
  void OnPictureRead(LogoPicture picture);
  void OnFinished(LogoResult result);
  void OnFailed(const std::string& reason);

  QString strFilePath_;
  int pixelBytes_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> logoRaster_;
  int m_nLogoLen = 0;
  LogoOptions options_;

  QLabel* lblSource_;
  QLabel* lblProcessed_;
  QLabel* lblPrint_;
  CLogoPane* paneSource_;
  CLogoPane* paneProcessed_;
  CLogoPane* panePrint_;
  QComboBox* cbWidth_;
  QComboBox* cbDither_;
  QSpinBox* spinLevel_;
  QDialogButtonBox* buttons_;
  QPushButton* btnOk_;
  QPushButton* btnCancel_;
  QTimer* startTimer_;
  bool initDone_ = false;
  bool syncingScroll_ = false;
  bool okOffered_ = false;

  std::shared_ptr<UiThreadRelay> relay_;
  // Last: it goes first, waiting for its worker while everything the events touch still exists.
  LogoJob job_;
};

}  // namespace quillon

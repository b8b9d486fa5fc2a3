#pragma once
// The logo preview: converts the chosen picture on a worker thread and shows the picture as
// read, after scaling and the threshold or dither, and as the printer will print it. The print
// width, the dither and the level can be changed; the two result panes follow. OK becomes
// available only when the raster for the settings shown is complete.
#include <QDialog>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "logo/LogoConversion.h"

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
  // Stops the worker and waits for it: nothing it uses is released before it has ended.
  ~CDlgLogoPreView() override;

  // Set before the dialog is shown.
  void SetFilePath(const QString& path) { m_strFilePath = path; }

  // Valid after OK; empty before.
  const std::vector<std::uint8_t>& LogoRaster() const { return m_logoRaster; }
  int LogoLen() const { return m_nLogoLen; }
  // The raster's size in dots.
  int ImageWidth() const { return m_nWidth; }
  int ImageHeight() const { return m_nHeight; }
  // The picture as read: its size, and the bytes its pixels take (four a pixel).
  int PixelBytes() const { return m_nPixelBytes; }
  // The settings the raster was made with.
  LogoOptions Options() const { return m_options; }

  CLogoPane* SourcePane() const { return m_paneSource; }
  CLogoPane* ProcessedPane() const { return m_paneProcessed; }
  CLogoPane* PrintPane() const { return m_panePrint; }
  QPushButton* OkButton() const { return m_btnOk; }
  QPushButton* CancelButton() const { return m_btnCancel; }
  QLabel* SourceLabel() const { return m_lblSource; }
  QLabel* ProcessedLabel() const { return m_lblProcessed; }
  QLabel* PrintLabel() const { return m_lblPrint; }
  QComboBox* WidthList() const { return m_cbWidth; }
  QComboBox* DitherList() const { return m_cbDither; }
  QSpinBox* LevelBox() const { return m_spinLevel; }

  // The worker's stages, in order; kWorkerEnd is reported on every way out. A change of the
  // settings runs the stages again from kToneStep.
  enum WorkerStep { kReadStep, kToneStep, kPackStep, kWorkerEnd };
  // Called on the worker thread as it reaches each step (tests hold it there). Set before
  // the dialog is shown.
  void SetWorkerStepHook(std::function<void(WorkerStep)> hook) { m_stepHook = std::move(hook); }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void StartWorker();
  void LinkScrolling();
  // OK with the focus and the default, once the raster for the settings shown is complete.
  void OfferOk();
  void OnSettingsChanged();
  void StartRender();
  // Runs the stages on a new worker: from reading the file when no picture is given.
  void Launch(std::shared_ptr<const Picture> known);
  void OnWorkerDone();

  QString m_strFilePath;
  int m_nPixelBytes = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  std::vector<std::uint8_t> m_logoRaster;
  int m_nLogoLen = 0;
  LogoOptions m_options;

  QLabel* m_lblSource;
  QLabel* m_lblProcessed;
  QLabel* m_lblPrint;
  CLogoPane* m_paneSource;
  CLogoPane* m_paneProcessed;
  CLogoPane* m_panePrint;
  QComboBox* m_cbWidth;
  QComboBox* m_cbDither;
  QSpinBox* m_spinLevel;
  QDialogButtonBox* m_buttons;
  QPushButton* m_btnOk;
  QPushButton* m_btnCancel;
  QTimer* m_startTimer;
  bool m_initDone = false;
  bool m_syncingScroll = false;
  bool m_okOffered = false;

  // The picture as read, kept for redrawing with other settings; the worker shares it.
  std::shared_ptr<const Picture> m_picture;
  // Each change of the settings gets a number; results of older ones are dropped.
  unsigned m_generation = 0;
  unsigned m_startedGeneration = 0;
  bool m_workerBusy = false;

  std::function<void(WorkerStep)> m_stepHook;
  std::shared_ptr<UiThreadRelay> m_relay;
  std::shared_ptr<std::atomic<bool>> m_stop;
  std::thread m_worker;
};

}  // namespace quillon

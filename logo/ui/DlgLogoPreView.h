#pragma once
// The logo preview: converts the chosen picture on a worker thread and shows the picture as
// read, after the black/white threshold, and as the printer will print it. OK becomes
// available only when the raster is complete.
#include <QDialog>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QPushButton;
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
  int ImageWidth() const { return m_nWidth; }
  int ImageHeight() const { return m_nHeight; }
  int PixelBytes() const { return m_nPixelBytes; }

  CLogoPane* SourcePane() const { return m_paneSource; }
  CLogoPane* ProcessedPane() const { return m_paneProcessed; }
  CLogoPane* PrintPane() const { return m_panePrint; }
  QPushButton* OkButton() const { return m_btnOk; }
  QPushButton* CancelButton() const { return m_btnCancel; }
  QLabel* SourceLabel() const { return m_lblSource; }
  QLabel* ProcessedLabel() const { return m_lblProcessed; }
  QLabel* PrintLabel() const { return m_lblPrint; }

  // The worker's stages, in order; kWorkerEnd is reported on every way out.
  enum WorkerStep { kReadStep, kThresholdStep, kPackStep, kWorkerEnd };
  // Called on the worker thread as it reaches each step (tests hold it there). Set before
  // the dialog is shown.
  void SetWorkerStepHook(std::function<void(WorkerStep)> hook) { m_stepHook = std::move(hook); }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void StartWorker();

  QString m_strFilePath;
  int m_nPixelBytes = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  std::vector<std::uint8_t> m_logoRaster;
  int m_nLogoLen = 0;

  QLabel* m_lblSource;
  QLabel* m_lblProcessed;
  QLabel* m_lblPrint;
  CLogoPane* m_paneSource;
  CLogoPane* m_paneProcessed;
  CLogoPane* m_panePrint;
  QDialogButtonBox* m_buttons;
  QPushButton* m_btnOk;
  QPushButton* m_btnCancel;
  QTimer* m_startTimer;
  bool m_initDone = false;

  std::function<void(WorkerStep)> m_stepHook;
  std::shared_ptr<UiThreadRelay> m_relay;
  std::shared_ptr<std::atomic<bool>> m_stop;
  std::thread m_worker;
};

}  // namespace quillon

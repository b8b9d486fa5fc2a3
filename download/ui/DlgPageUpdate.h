#pragma once
// The "Upgrade" tab: load a language pack, a firmware image or a logo picture, and send it
// to the printer. The transfers are download jobs on worker threads; the page starts them,
// watches their progress bars and hears of their end.
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ui/ToolPage.h"
#include "download/DownloadJob.h"
#include "download/TransferPace.h"
#include "ports/Link.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace quillon {

class CTextProgressCtrl;
class UiThreadRelay;

// What the page asks of an open-file dialog.
struct FileDialogRequest {
  QString title;
  QString filter;         // Qt filter syntax, "Name (*.ext)"
  QString defaultSuffix;  // appended to a typed name without an extension
};
// Returns the chosen existing file, or an empty string when the user cancelled.
using FileChooser = std::function<QString(QWidget* parent, const FileDialogRequest&)>;
// Asks whether to go ahead; true = yes.
using Confirmer = std::function<bool(QWidget* parent, const QString& question)>;

// A tab page (or a widget inside one) with this property set to true stays usable while a
// language pack locks the other pages: it cannot reach the link.
inline constexpr const char* kStaysUsableDuringJobs = "quillonStaysUsableDuringJobs";

class CDlgPageUpdate : public CToolPage {
  Q_OBJECT

 public:
  // Works on `link` (the desktop's), which outlives the page.
  explicit CDlgPageUpdate(Link& link, QWidget* parent = nullptr);
  ~CDlgPageUpdate() override;

  void RefreshLanguage() override;
  void OnMainMessage(int message, std::uint32_t wParam) override;

  // Replaces the platform's file dialog (tests load files without one).
  void SetFileChooser(FileChooser chooser);
  // Replaces the question box asked before a running download is given up.
  void SetConfirmer(Confirmer confirmer);
  // Before a running firmware or language pack download is given up (its Cancel, or the
  // window closing): true when nothing needs asking or the user agreed to stop it.
  bool ConfirmAbandon(bool closing);

  struct Controls {
    QGroupBox* langGroup;
    QLineEdit* langPath;
    QPushButton* langLoad;
    QPushButton* langStart;
    QGroupBox* firmwareGroup;
    QLineEdit* firmwarePath;
    QPushButton* firmwareLoad;
    QPushButton* firmwareStart;
    QGroupBox* logoGroup;
    QLineEdit* logoPath;
    QPushButton* logoLoad;
    QPushButton* logoStart;
    QLabel* logoNoLabel;
    // Beside each bar: stops that group's running job at the next block.
    QPushButton* langCancel;
    QPushButton* firmwareCancel;
    QPushButton* logoCancel;
    // Under each bar: what the job waits for, how far it got, how it ended.
    QLabel* langStatus;
    QLabel* firmwareStatus;
    QLabel* logoStatus;
    // How to bring a printer into upgrade mode.
    QLabel* firmwareHint;
  };
  // All null until the page has been shown once.
  const Controls& Ctl() const { return ctl_; }
  CTextProgressCtrl* LangBar() const { return m_progLang; }
  CTextProgressCtrl* FirmwareBar() const { return m_progFirmware; }
  CTextProgressCtrl* LogoBar() const { return m_progLogo; }
  QComboBox* LogoNoList() const { return m_cbLogoNo; }
  CTextProgressCtrl* Bar(DownloadKind kind) const { return Group(kind).bar; }
  QPushButton* CancelButton(DownloadKind kind) const { return Group(kind).cancel; }
  QLabel* StatusLine(DownloadKind kind) const { return Group(kind).status; }

  // The loaded images (null when none) and their expected block counts.
  const ImageBytes& LangData() const { return m_pLangData; }
  const ImageBytes& FirmwareData() const { return m_pFirmwareData; }
  const ImageBytes& LogoData() const { return m_pLogoData; }
  int LangBlocks() const { return m_nLangBlocks; }
  int FirmwareBlocks() const { return m_nFirmwareBlocks; }
  int LogoBlocks() const { return m_nLogoBlocks; }
  const std::string& LangFileName() const { return m_strLangFileName; }
  // The kind of the job this page started and has not yet heard the end of.
  std::optional<DownloadKind> RunningJob() const { return running_; }

 protected:
  bool OnInitPage() override;
  void UpdateLinkActions() override { UpdateButtons(); }

 private:
  Link& link_;
  void OnLoadLang();
  void OnStartLang();
  void OnLoadFirmware();
  void OnStartFirmware();
  void OnLoadLogo();
  void OnStartLogo();
  void OnCancel(DownloadKind kind);
  void OnBlockAccepted(DownloadKind kind, int blocks, TransferPace::TimePoint when);
  // The end of our job; without an outcome (a bare done message) the status line stays.
  void OnDownloadDone(const DownloadOutcome* outcome);

  QString ChooseFile(const FileDialogRequest& request);
  // Where one of the two pack groups keeps its file.
  struct PackGroup {
    DownloadKind kind;  // what the file must be to be loaded
    ImageBytes* data;
    std::uint64_t* length;
    int* blocks;
    CTextProgressCtrl* bar;
    QLabel* status;
    QLineEdit* path;
    // The file name goes to the printer in a command line: refused (a message) before loading.
    std::string (*nameCheck)(const std::string& fileName);
  };
  // Reads the chosen file into the group; returns its path, or nothing when nothing changed.
  QString LoadPack(const FileDialogRequest& request, PackGroup group);
  void Start(DownloadKind kind, const ImageBytes& image, int blocks);
  void UpdateButtons();
  static void ResetBar(CTextProgressCtrl* bar, int blocks);
  QTabWidget* TabSheet() const;
  // While a language pack goes out nothing else on any page may be used, but the job's own
  // bar, status line and Cancel stay live: everything around them is disabled instead of
  // the sheet that holds them.
  void LockAllButTheLangPackJob();
  void Unlock();

  // What each group shows of its job.
  struct JobGroup {
    CTextProgressCtrl* bar = nullptr;
    QPushButton* cancel = nullptr;
    QLabel* status = nullptr;
    TransferPace pace;
    int blocks = 0;  // the running job's expected count
  };
  JobGroup& Group(DownloadKind kind);
  const JobGroup& Group(DownloadKind kind) const;

  ImageBytes m_pLangData;
  std::uint64_t m_nLangLen = 0;
  int m_nLangBlocks = 0;
  std::string m_strLangFileName;
  ImageBytes m_pFirmwareData;
  std::uint64_t m_nFirmwareLen = 0;
  int m_nFirmwareBlocks = 0;
  ImageBytes m_pLogoData;
  int m_nLogoLen = 0;
  int m_nLogoBlocks = 0;

  CTextProgressCtrl* m_progLang = nullptr;
  CTextProgressCtrl* m_progFirmware = nullptr;
  CTextProgressCtrl* m_progLogo = nullptr;
  QComboBox* m_cbLogoNo = nullptr;
  Controls ctl_{};

  FileChooser chooser_;
  Confirmer confirmer_;
  JobGroup langJob_;
  JobGroup firmwareJob_;
  JobGroup logoJob_;
  std::optional<DownloadKind> running_;
  bool cancelling_ = false;
  std::vector<QPointer<QWidget>> locked_;
  std::vector<QPointer<QWidget>> lockedTabs_;
  std::shared_ptr<UiThreadRelay> relay_;
};

}  // namespace quillon

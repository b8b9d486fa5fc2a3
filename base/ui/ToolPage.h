#pragma once
// The base of the main window's tab pages. A page builds its controls the first time it
// is shown, then sets its captions through RefreshLanguage; the "English" button calls
// RefreshLanguage on every page, so a page shown later gets the same captions as one
// shown before the button was pressed.
#include <QWidget>
#include <cstdint>

namespace quillon {

class CToolPage : public QWidget {
  Q_OBJECT

 public:
  explicit CToolPage(QWidget* parent = nullptr);

  // Sets the page's captions. Overrides must return at once while m_bInitDone is false:
  // the controls do not exist yet.
  virtual void RefreshLanguage() {}

  // Main-window messages the window itself does not handle (WM_DOWNLOAD_DONE) are passed
  // to every page.
  virtual void OnMainMessage(int message, std::uint32_t wParam);

  bool IsInitDone() const { return m_bInitDone; }

  // A job owns the link (true) or has given it back: the page greys out, or offers again,
  // its actions that would use the link.
  void SetLinkBusy(bool busy);
  bool LinkBusy() const { return linkBusy_; }

 protected:
  // Builds the page's controls; runs once, on the first show. Returning false leaves the
  // page uninitialised for good (its RefreshLanguage stays inert).
  virtual bool OnInitPage() { return true; }

  // Sets the enabled state of the page's link actions from LinkBusy() and the page's own
  // state; called after initialisation and on every change. Pages without link actions
  // keep the base version.
  virtual void UpdateLinkActions() {}

  void showEvent(QShowEvent* event) override;

  bool m_bInitDone = false;

 private:
  bool initTried_ = false;
  bool linkBusy_ = false;
};

}  // namespace quillon

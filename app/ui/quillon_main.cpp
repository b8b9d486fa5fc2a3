#include <cstdio>
#include <cstdlib>

#include "app/ui/PostedEvents.h"
#include "app/ui/QuillonApp.h"
#include "app/ui/QuitSignals.h"
#include "download/DownloadJob.h"

int main(int argc, char** argv) {
  quillon::CQuillonApp app(argc, argv);
  int code = 0;
  {
    quillon::QuitSignals quitSignals;
    code = app.Run();
  }
  quillon::DeliverPostedEventsBeforeQuit();
  quillon::QuitSignals::DieOfReceivedSignal();
  // A download that did not stop while the window closed may still be running: end without
  // tearing down what its thread could still touch.
  if (!quillon::WaitForDownloadsToEnd(0)) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}

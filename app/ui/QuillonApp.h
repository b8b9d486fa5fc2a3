#pragma once
// The application object: reads the command line, installs the Qt side of the user-interface
// seam, runs the main window until it is closed.
#include <QApplication>
#include <QString>

namespace quillon {

struct StartOptions {
  QString configFile;  // --config FILE
  bool demo = false;   // --demo: a virtual printer inside the program
  QString screenshot;  // --screenshot FILE: grab the window to a PNG and quit
  int tab = 0;         // --tab N: the page shown first (with --screenshot)
  QString drive;       // --drive SCRIPT: the window worked by a script (tests)
};

class CQuillonApp : public QApplication {
  Q_OBJECT

 public:
  CQuillonApp(int& argc, char** argv);

  // Returns the process exit code.
  int Run();

  // A serial error that escapes a handler ends that handler, not the program: the user
  // sees the system's text for it, as with any failed port call.
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  StartOptions ParseCommandLine();
};

}  // namespace quillon

// Placeholder window until the desktop shell lands.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label("Quillon: the desktop window is being built. Use quillon-cli meanwhile.");
  label.setWindowTitle("Mini-Printer Tool (V2015.03.12)");
  label.resize(480, 120);
  label.show();
  return app.exec();
}

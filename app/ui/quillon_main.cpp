#include "app/ui/QuillonApp.h"

int main(int argc, char** argv) {
  quillon::CQuillonApp app(argc, argv);
  return app.Run();
}

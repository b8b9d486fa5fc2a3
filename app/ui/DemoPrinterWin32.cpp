// A virtual printer needs the other end of a serial line inside this program, and on Windows
// only a driver can make a COM port: demo mode says so, and the program starts without it.
#include "app/ui/DemoPrinter.h"

namespace quillon {

CDemoPrinter::CDemoPrinter(DesktopLink& link, QObject* parent) : QObject(parent), link_(link) {}

CDemoPrinter::~CDemoPrinter() = default;

void CDemoPrinter::Stop() {}

bool CDemoPrinter::Start(CQuillonDlg&, bool, std::string* error) {
  if (error)
    *error =
        "Windows has no pseudo-terminal to attach it to. Connect a printer, or try the demo in the Linux "
        "build.";
  return false;
}

void CDemoPrinter::AddMenuEntries(CQuillonDlg&) {}

void CDemoPrinter::Restart(CQuillonDlg&, bool) {}

}  // namespace quillon

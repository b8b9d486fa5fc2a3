#include "app/ui/ToolPages.h"

#include "app/ui/DlgPageHelp.h"

namespace quillon {

ToolPages CreateToolPages(QWidget* parent) {
  ToolPages pages;
  // The parameter, upgrade and testing pages are plain pages until their own classes land.
  pages.paramSet = new CToolPage(parent);
  pages.update = new CToolPage(parent);
  pages.test = new CToolPage(parent);
  pages.help = new CDlgPageHelp(parent);
  return pages;
}

}  // namespace quillon

#include "app/ui/ToolPages.h"

#include "app/ui/DlgPageHelp.h"
#include "app/ui/DlgPageParamSet.h"
#include "download/ui/DlgPageUpdate.h"
#include "printtest/ui/DlgPageTest.h"

namespace quillon {

ToolPages CreateToolPages(QWidget* parent) {
  ToolPages pages;
  pages.paramSet = new CDlgPageParamSet(parent);
  pages.update = new CDlgPageUpdate(parent);
  pages.test = new CDlgPageTest(parent);
  pages.help = new CDlgPageHelp(parent);
  return pages;
}

}  // namespace quillon

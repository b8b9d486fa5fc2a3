/*
 * Creates the tab pages as Qt children of parent, so the returned pointers do not own them; help
 * alone gets no link.
 */
#include "app/ui/ToolPages.h"

#include "app/ui/DlgPageHelp.h"
#include "app/ui/DlgPageParamSet.h"
#include "download/ui/DlgPageUpdate.h"
#include "printtest/ui/DlgPageTest.h"

namespace quillon {

ToolPages CreateToolPages(QWidget* parent, Link& link) {
  ToolPages pages;
  pages.paramSet = new CDlgPageParamSet(link, parent);
  pages.update = new CDlgPageUpdate(link, parent);
  pages.test = new CDlgPageTest(link, parent);
  pages.help = new CDlgPageHelp(parent);
  return pages;
}

}  // namespace quillon

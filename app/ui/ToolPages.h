#pragma once
// The four pages of the main window's tab sheet, in tab order.
#include <array>
#include <functional>

#include "base/ui/ToolPage.h"
#include "ports/Link.h"

namespace quillon {

struct ToolPages {
  CToolPage* paramSet = nullptr;  // " Set parameters "
  CToolPage* update = nullptr;    // " Upgrade "
  CToolPage* test = nullptr;      // " Testing "
  CToolPage* help = nullptr;      // " Help "

  std::array<CToolPage*, 4> InTabOrder() const { return {paramSet, update, test, help}; }
};

// Builds the program's pages as children of parent, working on link.
ToolPages CreateToolPages(QWidget* parent, Link& link);

using ToolPageFactory = std::function<ToolPages(QWidget* parent, Link& link)>;

}  // namespace quillon

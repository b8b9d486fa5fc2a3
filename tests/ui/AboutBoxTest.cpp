// The about box and the menu entry that opens it (the desktop has no system menu).
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "app/ui/AboutDlg.h"
#include "tests/ui/UiTestSupport.h"

namespace quillon::test {
namespace {

using AboutBox = WindowTest;

TEST_F(AboutBox, TheHelpMenuEntryOpensItWithItsTextsAndItsButtonClosesIt) {
  OpenWindow();
  QAction* entry = nullptr;
  for (QAction* menu : dlg->menuBar()->actions())
    if (menu->menu())
      for (QAction* action : menu->menu()->actions())
        if (action->text() == QStringLiteral("关于 Quillon(&A)...")) entry = action;
  ASSERT_NE(entry, nullptr);

  QStringList labels;
  QString title;
  bool closedByButton = false;
  // The box is modal: look at it from inside its own event loop, then press its button.
  QTimer::singleShot(0, [&] {
    auto* box = dlg->findChild<CAboutDlg*>();
    if (!box) return;
    title = box->windowTitle();
    for (auto* label : box->findChildren<QLabel*>())
      if (!label->text().isEmpty()) labels << label->text();
    auto buttons = box->findChildren<QPushButton*>();
    if (buttons.size() == 1 && buttons[0]->text() == QStringLiteral("确定")) {
      buttons[0]->click();
      closedByButton = true;
    } else {
      box->reject();
    }
  });
  entry->trigger();

  EXPECT_EQ(title, QStringLiteral("关于 Quillon"));
  ASSERT_EQ(labels.size(), 2);
  EXPECT_EQ(labels[0], QStringLiteral("Quillon，1.0 版"));
  EXPECT_TRUE(closedByButton);
  EXPECT_EQ(dlg->findChild<CAboutDlg*>(), nullptr);  // not kept after it closed
}

}  // namespace
}  // namespace quillon::test

// The window on the small and scaled screens technicians carry: every control of every page
// can be reached, scrolling where the room is short, and the window never grows by itself.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>

#include "tests/ui/UiTestSupport.h"

namespace quillon::test {
namespace {

using ScreenFit = WindowTest;

QScrollArea* ScrollAreaAround(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(p)) return area;
  return nullptr;
}

// What a user works with or reads on a page.
bool IsControl(QWidget* w) {
  return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
         qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QLabel*>(w);
}

TEST_F(ScreenFit, EveryControlOfEveryPageCanBeReachedInTheRoomOfASmallScreen) {
  // 1024 x 600 less a title bar, maximised; 1366 x 768 at 125 % is 1093 x 614 before its own.
  const struct {
    const char* name;
    QSize room;
  } screens[] = {{"1024x600", QSize(1024, 560)}, {"1366x768 at 125%", QSize(1093, 580)}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen.name);
    OpenWindow();
    dlg->resize(screen.room);
    Pump();
    EXPECT_LE(dlg->width(), screen.room.width());
    EXPECT_LE(dlg->height(), screen.room.height());
    const QSize fitted = dlg->size();
    const auto pages = dlg->Pages().InTabOrder();
    for (int tab = 0; tab < C().sheet->count(); ++tab) {
      // The first visit builds the page.
      C().sheet->setCurrentIndex(tab);
      Pump();
      EXPECT_EQ(dlg->size(), fitted) << "the window grew by itself on tab " << tab;
      for (QWidget* w : pages[tab]->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(pages[tab]) || !IsControl(w) || qobject_cast<QLabel*>(w->parentWidget())) continue;
        const std::string name = w->metaObject()->className() + std::string(" ") +
                                 (qobject_cast<QAbstractButton*>(w) ? Shown(static_cast<QAbstractButton*>(w)->text())
                                  : qobject_cast<QLabel*>(w)        ? static_cast<QLabel*>(w)->text().left(30)
                                                                    : QString())
                                     .toStdString();
        SCOPED_TRACE(name + " on tab " + std::to_string(tab));
        EXPECT_GT(w->width(), 0);
        EXPECT_GT(w->height(), 0);
        // Scrolled to, as moving the focus there does.
        QScrollArea* area = ScrollAreaAround(w);
        if (area) area->ensureWidgetVisible(w, 0, 0);
        Pump();
        const QRect inWindow(w->mapTo(dlg.get(), QPoint(0, 0)), w->size());
        const QWidget* shownIn = area ? area->viewport() : static_cast<QWidget*>(dlg.get());
        const QRect room(shownIn->mapTo(dlg.get(), QPoint(0, 0)), shownIn->size());
        // A control taller than the room shows its top; every other one shows whole.
        if (w->height() <= room.height()) {
          EXPECT_TRUE(room.contains(inWindow)) << "at " << inWindow.x() << "," << inWindow.y() << " size "
                                               << inWindow.width() << "x" << inWindow.height();
        } else {
          EXPECT_TRUE(room.contains(inWindow.topLeft()));
        }
        EXPECT_TRUE(dlg->rect().contains(room));
      }
    }
    dlg.reset();
  }
}

}  // namespace
}  // namespace quillon::test

// The tab sheet, the "English" button's contract with the pages, and the help page.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include "app/ui/DlgPageHelp.h"
#include "app/ui/HelpText.h"
#include "base/AppConfig.h"
#include "tests/ui/UiTestSupport.h"

namespace quillon::test {
namespace {

// A page that builds one label on its first show and sets its caption in RefreshLanguage.
class CaptionPage : public CToolPage {
 public:
  using CToolPage::CToolPage;
  void RefreshLanguage() override {
    ++refreshCalls;
    if (!m_bInitDone) return;
    caption->setText("caption");
    ++captionsSet;
  }
  QLabel* caption = nullptr;
  int refreshCalls = 0;
  int captionsSet = 0;

 protected:
  bool OnInitPage() override {
    caption = new QLabel(this);
    return true;
  }
};

class TabPages : public WindowTest {
 protected:
  CQuillonDlg& OpenWithCaptionPages() {
    MainWindowOptions options;
    options.makePages = [this](QWidget* parent, Link&) {
      for (auto*& page : pages) page = new CaptionPage(parent);
      return ToolPages{pages[0], pages[1], pages[2], pages[3]};
    };
    return OpenWindow(options);
  }
  QStringList WindowTexts() const {
    QStringList texts;
    for (int i = 0; i < C().sheet->count(); ++i) texts << C().sheet->tabText(i);
    texts << C().linkGroup->title() << C().portGroup->title() << C().baudLabel->text() << C().comLabel->text()
          << C().connect->text() << C().disconnect->text() << C().refresh->text() << C().english->text()
          << dlg->windowTitle();
    return texts;
  }
  CaptionPage* pages[4] = {};
};

TEST_F(TabPages, EnglishChangesOnlyTheFirstTabTitleAndRefreshesOnlyPagesAlreadyShown) {
  OpenWithCaptionPages();
  ASSERT_EQ(C().sheet->currentIndex(), 0);
  EXPECT_TRUE(pages[0]->IsInitDone());
  EXPECT_EQ(pages[0]->captionsSet, 1);  // by its own initialisation
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(pages[i]->IsInitDone()) << i;

  QStringList expected = WindowTexts();
  expected[0] = " Set Parameters ";
  C().english->click();
  EXPECT_EQ(WindowTexts(), expected);
  for (auto* page : pages) EXPECT_EQ(page->refreshCalls, page == pages[0] ? 2 : 1);
  EXPECT_EQ(pages[0]->captionsSet, 2);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(pages[i]->captionsSet, 0) << i;
    EXPECT_EQ(pages[i]->caption, nullptr) << i;
  }

  // A page shown after the button builds its controls and then gets its captions.
  C().sheet->setCurrentIndex(2);
  Pump();
  ASSERT_TRUE(pages[2]->IsInitDone());
  EXPECT_EQ(pages[2]->caption->text(), "caption");

  // Twice: the same texts again, nothing else.
  C().english->click();
  EXPECT_EQ(WindowTexts(), expected);
  EXPECT_EQ(pages[2]->captionsSet, 2);
  EXPECT_FALSE(pages[1]->IsInitDone());
}

TEST_F(TabPages, ThePageInitialisesOnceHoweverOftenItIsShown) {
  OpenWithCaptionPages();
  for (int round = 0; round < 3; ++round) {
    C().sheet->setCurrentIndex(1);
    Pump();
    C().sheet->setCurrentIndex(0);
    Pump();
  }
  EXPECT_EQ(pages[1]->captionsSet, 1);
  EXPECT_EQ(pages[1]->findChildren<QLabel*>().size(), 1);
}

TEST(HelpText, IsCutBeforeTheFirstMarker) {
  struct Case {
    QByteArray block;
    QString shown;
  };
  const Case cases[] = {{"Guide\r\nline two\r\n%%%\r\n\r\n", "Guide\nline two\n"},
                        {"a%%%b%%%c", "a"},
                        {"%%%everything hidden", ""},
                        {"PIN {DEFAULT_PIN}, name {DEFAULT_BT_NAME}%%%", "PIN 0000, name KELVANE"}};
  for (const Case& c : cases) EXPECT_EQ(HelpTextFromBlock(c.block), c.shown) << c.block.constData();
}

TEST(HelpText, TheStoredGuideNamesTheDefaultsAndHidesTheMarker) {
  const auto text = LoadHelpText();
  ASSERT_TRUE(text.has_value());
  EXPECT_FALSE(text->contains("%%%"));
  EXPECT_FALSE(text->contains('{'));  // every placeholder filled in
  EXPECT_FALSE(text->contains('\r'));
  EXPECT_TRUE(text->contains(QString("Bluetooth pairing PIN ...... ") + kDefaultPairPin));
  for (const char* part : {"I. Set Parameters", "II. Upgrade", "III. Testing", "115200", "KELVANE", "12*24", "FEED",
                           "PNG, JPEG or GIF", "dither", "HEX", "SendNewLine", "+TIME?"})
    EXPECT_TRUE(text->contains(part)) << part;
  // ASCII only, as the block is stored.
  for (QChar ch : *text) EXPECT_LT(ch.unicode(), 0x80);
}

TEST_F(TabPages, TheHelpTabShowsTheGuideReadOnlyAndWithoutSelection) {
  OpenWindow();
  auto* help = qobject_cast<CDlgPageHelp*>(dlg->Pages().help);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->HelpView(), nullptr);  // not built before its tab is shown

  C().sheet->setCurrentIndex(3);
  Pump();
  QPlainTextEdit* view = help->HelpView();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(help->IsInitDone());
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(view->isReadOnly());
  EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(view->toPlainText(), *LoadHelpText());
  // The text wraps to the page: at the window's usual size and at a narrow one, nothing
  // needs scrolling sideways.
  for (int width : {720, 560}) {
    dlg->resize(width, dlg->height());
    Pump();
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << width;
  }

  // A selection made by the user is gone when the tab is chosen again.
  view->selectAll();
  ASSERT_TRUE(view->textCursor().hasSelection());
  C().sheet->setCurrentIndex(1);
  Pump();
  C().sheet->setCurrentIndex(3);
  Pump();
  EXPECT_FALSE(view->textCursor().hasSelection());
}

}  // namespace
}  // namespace quillon::test

// The logo: one colour transparent, normal colours although the button is disabled.
#include <QTemporaryDir>

#include "app/ui/LogoButton.h"
#include "tests/ui/UiTestSupport.h"

namespace quillon::test {
namespace {

// qRgb sets alpha to 255, as pixel() does for an image without an alpha channel, so the two can be
// compared directly.
constexpr QRgb kKey = qRgb(144, 255, 0);

TEST(LogoButton, TheKeyColourIsTransparentAndEveryOtherPixelKeepsItsColour) {
  // RGB888 has no alpha, so any transparency in the result has to come from WithTransparentKey.
  QImage picture(3, 1, QImage::Format_RGB888);
  picture.setPixel(0, 0, kKey);
  picture.setPixel(1, 0, qRgb(144, 255, 1));  // one step off the key: stays
  picture.setPixel(2, 0, qRgb(10, 20, 30));
  const QImage out = WithTransparentKey(picture);
  // Only the alpha is checked here: the colour stored under a fully transparent pixel doesn't
  // matter.
  EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
  EXPECT_EQ(out.pixel(1, 0), qRgba(144, 255, 1, 255));
  EXPECT_EQ(out.pixel(2, 0), qRgba(10, 20, 30, 255));
}

TEST(LogoButton, TheBuiltInPictureIs134By18With24BitsAndABackgroundOfTheKeyColour) {
  const QImage image = BuiltInLogoImage();
  EXPECT_EQ(image.size(), QSize(134, 18));
  EXPECT_EQ(image.depth(), 24);
  EXPECT_EQ(image.pixel(133, 0), kKey);
  // Counts the pixels that differ from the key, each comparison adding 0 or 1, so that a picture
  // of plain background can't pass.
  int ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += image.pixel(x, y) != kKey;
  EXPECT_GT(ink, 100);
}

// Pixel (1, 1) must not be greyed as Qt usually draws disabled icons, and the key-coloured pixel
// (0, 0) must let the parent's blue through.
TEST(LogoButton, DisabledItShowsThePictureInItsColoursOverTheBackground) {
  QWidget parent;
  parent.setAutoFillBackground(true);
  QPalette palette = parent.palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 255));
  parent.setPalette(palette);
  CLogoButton logo(&parent);
  QImage picture(4, 4, QImage::Format_RGB888);
  picture.fill(kKey);
  picture.setPixel(1, 1, qRgb(200, 30, 40));
  logo.SetPicture(picture);
  logo.resize(4, 4);
  parent.resize(4, 4);
  ASSERT_FALSE(logo.isEnabled());
  // Grabs the parent, not the button, so that the background under the transparent pixels is in
  // the shot.
  const QImage shot = parent.grab().toImage();
  EXPECT_EQ(shot.pixel(1, 1), qRgb(200, 30, 40));
  EXPECT_EQ(shot.pixel(0, 0), qRgb(0, 0, 255));
}

TEST(LogoButton, AMissingOrUnreadableFileFallsBackToTheBuiltInPicture) {
  QTemporaryDir dir;
  const QString bmp = dir.filePath("logo.bmp");
  // The pixels are left unset because only the size counts: 20 x 10 can't be mistaken for the
  // built-in 134 x 18.
  QImage(20, 10, QImage::Format_RGB888).save(bmp, "BMP");
  const QString broken = dir.filePath("broken.bmp");
  QFile f(broken);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Starts with a bitmap's signature but has no usable header, so the file exists and can be
  // opened yet fails to decode.
  f.write("BM not a bitmap");
  f.close();

  struct Case {
    QString path;
    QSize size;
  };
  for (const Case& c : {Case{bmp, QSize(20, 10)}, Case{broken, QSize(134, 18)},
                        Case{dir.filePath("none.bmp"), QSize(134, 18)}, Case{QString(), QSize(134, 18)}}) {
    CLogoButton logo;
    logo.LoadPicture(c.path);
    EXPECT_EQ(logo.Picture().size(), c.size) << c.path.toStdString();
  }
}

// The pictures must fit a 400 x 64 box with their proportions kept: 3000 x 300 is limited by width
// (divided by 7.5), 200 x 400 by height (divided by 6.25), and 400 x 64 fits exactly and stays as
// it is.
TEST(LogoButton, ALargePictureIsShownSmallerWithItsShapeAndTransparencyKept) {
  struct Case {
    QSize picture;
    QSize shown;
  };
  for (const Case& c : {Case{{3000, 300}, {400, 40}}, Case{{200, 400}, {32, 64}}, Case{{400, 64}, {400, 64}}}) {
    QImage picture(c.picture, QImage::Format_RGB888);
    picture.fill(kKey);
    CLogoButton logo;
    logo.SetPicture(picture);
    EXPECT_EQ(logo.Picture().size(), c.shown) << c.picture.width() << "x" << c.picture.height();
    EXPECT_EQ(logo.sizeHint(), c.shown);
    // The whole picture is the key colour, so its centre must still be fully transparent after the
    // scaling.
    EXPECT_EQ(qAlpha(logo.Picture().toImage().pixel(c.shown.width() / 2, c.shown.height() / 2)), 0);
  }
}

}  // namespace
}  // namespace quillon::test

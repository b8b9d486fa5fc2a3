#pragma once
// The grey picture a logo's dots are decided from: one byte a pixel, 0 black to 255 white,
// rows from the top.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logo/Picture.h"

namespace quillon {

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> grey;
};

// Plain integer mean of red, green and blue (no luminance weights), as a 24-bit logo has always
// been judged. Transparent pixels are paper: the colour is laid over white by its alpha first.
void RgbaRowToGrey(const std::uint8_t* rgba, int width, std::uint8_t* grey);
GreyImage PictureToGrey(const Picture& picture);

// The height a picture of w x h gets at the given width, keeping its aspect ratio, rounded.
int ScaledHeight(int w, int h, int width);

// Resamples to width x height, each axis on its own. Shrinking: each new pixel is the mean of
// the area of the old picture it covers, so tones are averaged instead of pixels dropped.
// Enlarging: each new pixel is blended from the two old ones nearest it (bilinear), so a small
// logo grows smooth edges rather than blocks. The same size is returned as is.
GreyImage ScaleGrey(const GreyImage& image, int width, int height);

class GreyResampler;

// A picture's rows turned grey and resampled as they arrive, so that only the result and a few
// rows are ever held. The size rule gets the picture's size and sets the result's, or refuses.
class ScaledGreyRows : public PictureRows {
 public:
  using SizeRule = std::function<std::string(int w, int h, int& width, int& height)>;
  explicit ScaledGreyRows(SizeRule rule);
  ~ScaledGreyRows() override;

  std::string Begin(int width, int height) override;
  void Row(const std::uint8_t* rgba) override;
  void RowRgb(const std::uint8_t* rgb) override;
  // The grey picture, once every row has arrived.
  GreyImage Take();

 private:
  SizeRule rule_;
  std::vector<std::uint8_t> greyRow_;
  std::unique_ptr<GreyResampler> resampler_;
};

}  // namespace quillon

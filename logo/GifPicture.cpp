// GIF through giflib: the first frame only, drawn onto the logical screen. Whatever the frame
// leaves uncovered, and its transparent colour, are paper.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/TextFormat.h"
#include "logo/LogoTexts.h"
#include "logo/Picture.h"

namespace quillon {
namespace {

struct Source {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* into, int wanted) {
  auto* src = static_cast<Source*>(gif->UserData);
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)), src->bytes.size() - src->pos);
  std::memcpy(into, src->bytes.data() + src->pos, n);
  src->pos += n;
  return static_cast<int>(n);
}

struct Closer {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};
using GifFile = std::unique_ptr<GifFileType, Closer>;

std::string Reason(int error) {
  const char* text = GifErrorString(error);
  return FormatText(texts::kGifUnreadableFormat, text ? text : texts::kGifUnknownError);
}

// The row of the frame that the n-th stored line belongs to.
int FrameRow(int line, int height, bool interlaced) {
  if (!interlaced) return line;
  static constexpr int kStart[] = {0, 4, 2, 1};
  static constexpr int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int rows = height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (line < rows) return kStart[pass] + line * kStep[pass];
    line -= rows;
  }
  return -1;
}

PictureRead Refused(std::string why) {
  PictureRead out;
  out.error = std::move(why);
  return out;
}

// The frame may be interlaced and need not cover the screen: it is drawn whole first, once the
// receiver has taken the screen's size.
PictureRead DrawFirstFrame(GifFileType* gif, int transparent, PictureRows& rows) {
  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  // A zero screen is broken but common enough: the frame's own extent stands in.
  const std::int64_t width = gif->SWidth > 0 ? gif->SWidth : std::int64_t{desc.Left} + desc.Width;
  const std::int64_t height = gif->SHeight > 0 ? gif->SHeight : std::int64_t{desc.Top} + desc.Height;
  if (auto why = CheckPictureSize(desc.Width, desc.Height); !why.empty()) return Refused(why);
  if (auto why = BeginPicture(rows, width, height); !why.empty()) return Refused(why);
  PictureRead out = BlankPicture(width, height);
  if (!out.ok()) return out;
  std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
  for (int n = 0; n < desc.Height; ++n) {
    if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return Refused(Reason(gif->Error));
    const std::int64_t y = std::int64_t{desc.Top} + FrameRow(n, desc.Height, desc.Interlace);
    if (y < 0 || y >= height) continue;
    std::uint8_t* row = out.picture.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    for (int i = 0; i < desc.Width; ++i) {
      const std::int64_t x = std::int64_t{desc.Left} + i;
      if (x >= width || line[i] == transparent) continue;
      std::uint8_t* px = row + x * 4;
      if (map && line[i] < map->ColorCount) {
        const GifColorType& c = map->Colors[line[i]];
        px[0] = c.Red, px[1] = c.Green, px[2] = c.Blue;
      } else {
        px[0] = px[1] = px[2] = 0;
      }
      px[3] = 255;
    }
  }
  return out;
}

}  // namespace

std::string DecodeGifRows(std::span<const std::uint8_t> file, PictureRows& rows) {
  Source src{file};
  int error = 0;
  GifFile gif(DGifOpen(&src, ReadBytes, &error));
  if (!gif) return Reason(error);
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return Reason(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return texts::kGifNoPicture;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return Reason(gif->Error);
      PictureRead canvas = DrawFirstFrame(gif.get(), transparent, rows);
      if (!canvas.ok()) return canvas.error;
      SendRows(canvas.picture, rows);
      return {};
    }
    if (type != EXTENSION_RECORD_TYPE) continue;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return Reason(gif->Error);
    // The graphic control block before the first frame names its transparent colour.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1)) transparent = block[4];
    while (block) {
      if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return Reason(gif->Error);
    }
  }
}

}  // namespace quillon

// PNG through libspng: every colour type and depth comes out as 8-bit RGBA, with the tRNS
// chunk applied so that a transparent background is paper. Opaque 8-bit RGB, the photo, is
// inflated by libdeflate instead where the file allows it.
#include <spng.h>

#include <memory>
#include <vector>

#include "base/TextFormat.h"
#include "logo/LogoTexts.h"
#include "logo/Picture.h"
#include "logo/PngTruecolour.h"

namespace quillon {
namespace {

std::string Reason(int error) { return PngUnreadable(error); }

// Passes rows on to a receiver that has been told the picture's size already.
class AlreadyBegun : public PictureRows {
 public:
  explicit AlreadyBegun(PictureRows& to) : to_(to) {}
  std::string Begin(int, int) override { return {}; }
  void Row(const std::uint8_t* rgba) override { to_.Row(rgba); }
  void RowRgb(const std::uint8_t* rgb) override { to_.RowRgb(rgb); }

 private:
  PictureRows& to_;
};

// libspng's own way, for a picture that is not interlaced: RGB when `rgb`, else RGBA.
std::string DecodeRowByRow(spng_ctx* ctx, const spng_ihdr& ihdr, bool rgb, PictureRows& rows) {
  const int format = rgb ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8;
  if (int e = spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) return Reason(e);
  if (auto why = BeginPicture(rows, ihdr.width, ihdr.height); !why.empty()) return why;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(ihdr.width) * (rgb ? 3 : 4));
  for (std::uint32_t y = 0; y < ihdr.height; ++y) {
    // The last row comes with SPNG_EOI instead of 0.
    const int e = spng_decode_row(ctx, row.data(), row.size());
    if (e != 0 && !(e == SPNG_EOI && y + 1 == ihdr.height)) return Reason(e);
    if (rgb) rows.RowRgb(row.data());
    else rows.Row(row.data());
  }
  return {};
}

}  // namespace

std::string DecodePngRows(std::span<const std::uint8_t> file, PictureRows& rows) {
  // The stream's own checksum stays on: libspng does not check the CRC of the last IDAT chunk,
  // so for a file with one IDAT it is the only check of the pixel data.
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  if (!ctx) return texts::kNoMemoryToRead;
  // Text and other side chunks are skipped past a modest size; the pixels are bounded below.
  spng_set_chunk_limits(ctx.get(), 1u << 20, 4u << 20);
  if (int e = spng_set_png_buffer(ctx.get(), file.data(), file.size())) return Reason(e);
  spng_ihdr ihdr{};
  if (int e = spng_get_ihdr(ctx.get(), &ihdr)) return Reason(e);
  if (auto why = CheckPictureSize(ihdr.width, ihdr.height); !why.empty()) return why;
  if (ihdr.interlace_method != SPNG_INTERLACE_NONE) {
    // Interlaced rows arrive in passes: the picture is put together whole first.
    if (auto why = BeginPicture(rows, ihdr.width, ihdr.height); !why.empty()) return why;
    PictureRead whole = BlankPicture(ihdr.width, ihdr.height);
    if (!whole.ok()) return whole.error;
    if (int e = spng_decode_image(ctx.get(), whole.picture.rgba.data(), whole.picture.rgba.size(), SPNG_FMT_RGBA8,
                                  SPNG_DECODE_TRNS))
      return Reason(e);
    SendRows(whole.picture, rows);
    return {};
  }
  // Opaque 8-bit colour, what photos are, is handed over as RGB: libspng then only unfilters.
  bool rgb = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR && ihdr.bit_depth == 8;
  if (rgb) {
    // This reads every chunk before the pixels: a fault there is the file's answer, since
    // libspng refuses any later call with no more than "non-recoverable state".
    spng_trns trns{};
    const int e = spng_get_trns(ctx.get(), &trns);
    if (e != 0 && e != SPNG_ECHUNKAVAIL) return Reason(e);
    rgb = e == SPNG_ECHUNKAVAIL;
  }
  if (!rgb) return DecodeRowByRow(ctx.get(), ihdr, false, rows);
  TruecolourOutcome fast = DecodeTruecolourPngRows(file, {ihdr.width, ihdr.height}, rows);
  if (fast.result) return *fast.result;
  if (!fast.begun) return DecodeRowByRow(ctx.get(), ihdr, true, rows);
  AlreadyBegun begun(rows);
  return DecodeRowByRow(ctx.get(), ihdr, true, begun);
}

}  // namespace quillon

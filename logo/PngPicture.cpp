// PNG through libspng: every colour type and depth comes out as 8-bit RGBA, with the tRNS
// chunk applied so that a transparent background is paper.
#include <spng.h>

#include <memory>
#include <new>

#include "logo/Picture.h"

namespace quillon {
namespace {

using Context = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

PictureRead Refused(const std::string& why) {
  PictureRead out;
  out.error = why;
  return out;
}

std::string Reason(int error) { return std::string("The PNG picture cannot be read: ") + spng_strerror(error) + "."; }

}  // namespace

PictureRead DecodePngPicture(std::span<const std::uint8_t> file) {
  Context ctx(spng_ctx_new(0), &spng_ctx_free);
  if (!ctx) return Refused("Not enough memory to read the picture.");
  // Text and other side chunks are skipped unread past a modest size; the pixels are bounded below.
  spng_set_chunk_limits(ctx.get(), 1u << 20, 4u << 20);
  if (int e = spng_set_png_buffer(ctx.get(), file.data(), file.size())) return Refused(Reason(e));
  spng_ihdr ihdr{};
  if (int e = spng_get_ihdr(ctx.get(), &ihdr)) return Refused(Reason(e));
  if (auto why = CheckPictureSize(ihdr.width, ihdr.height); !why.empty()) return Refused(why);
  std::size_t size = 0;
  if (int e = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return Refused(Reason(e));
  PictureRead out = BlankPicture(ihdr.width, ihdr.height);
  if (!out.ok()) return out;
  if (size != out.picture.rgba.size()) return Refused("The PNG picture cannot be read: unexpected image size.");
  if (int e = spng_decode_image(ctx.get(), out.picture.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
    return Refused(Reason(e));
  return out;
}

}  // namespace quillon

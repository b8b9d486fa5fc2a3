/*
 * Checks a one-bit raster against its stated size, then encodes it into an indexed PNG through
 * libspng. The size check comes before the file is opened, so a mismatch leaves whatever is at the
 * path untouched, while a later failure may leave an incomplete file there.
 */
#include "logo/RasterPng.h"

#include <spng.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/FileNames.h"
#include "base/TextFormat.h"
#include "logo/LogoTexts.h"

namespace quillon {

bool WriteRasterPng(const std::string& path, const std::vector<std::uint8_t>& raster, int width, int height,
                    std::string* error) {
  const auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  // The signs are tested first, so the casts cannot wrap. A 384 by 240 raster needs 48 * 240 =
  // 11520 bytes; a width of 380 is refused because its rows would not end on a byte.
  if (width <= 0 || height <= 0 || width % 8 != 0 ||
      raster.size() != static_cast<std::size_t>(width / 8) * static_cast<std::size_t>(height))
    return fail(FormatText(texts::kRasterMismatchFormat, width, height));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(path, "wb"), &std::fclose);
  if (!file) return fail(FormatText(texts::kCanNotWriteFormat, path.c_str(), std::strerror(errno)));
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
  if (!ctx) return fail(FormatText(texts::kNoMemoryToWriteFormat, path.c_str()));
  // A two-colour palette with black at index 1, so the raster's bits go in as they are.
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = 1;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_plte plte{};
  plte.n_entries = 2;
  plte.entries[0] = {255, 255, 255, 0};
  plte.entries[1] = {0, 0, 0, 0};
  // Each step runs only while e is 0, so the first error is the one reported.
  int e = spng_set_png_file(ctx.get(), file.get());
  if (!e) e = spng_set_ihdr(ctx.get(), &ihdr);
  if (!e) e = spng_set_plte(ctx.get(), &plte);
  if (!e) e = spng_encode_image(ctx.get(), raster.data(), raster.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  if (e) return fail(FormatText(texts::kCanNotEncodeFormat, path.c_str(), spng_strerror(e)));
  // The encoder goes before the file it writes to.
  ctx.reset();
  // Buffered bytes may fail to reach the disk only at closing, and the deleter would drop that
  // result.
  if (std::fclose(file.release()) != 0)
    return fail(FormatText(texts::kCanNotWriteFormat, path.c_str(), std::strerror(errno)));
  return true;
}

}  // namespace quillon

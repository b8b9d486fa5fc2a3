// JPEG through libjpeg-turbo. Its errors end in a longjmp back here, so nothing between
// setjmp and the decoder's calls may own memory that a jump would leak: the pixels live in a
// vector that the caller made before.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "logo/Picture.h"

namespace quillon {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  err->pub.format_message(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (corrupt but readable data) are not worth stopping for; libjpeg-turbo keeps going.
void OnMessage(j_common_ptr, int) {}

// CMYK rows to RGBA. Adobe's files store the inks inverted, which is all we see in practice.
void CmykToRgba(const std::uint8_t* in, std::uint8_t* out, int width, bool inverted) {
  for (int x = 0; x < width; ++x, in += 4, out += 4) {
    const unsigned k = inverted ? in[3] : 255u - in[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned ink = inverted ? in[c] : 255u - in[c];
      out[c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
    }
    out[3] = 255;
  }
}

// False when the decoder gave up (its message is in err); a refusal of ours is in out.
bool Decode(jpeg_decompress_struct& cinfo, ErrorManager& err, std::span<const std::uint8_t> file,
            PictureRead& out, std::vector<std::uint8_t>& row) {
  if (setjmp(err.jump)) return false;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  out = BlankPicture(cinfo.image_width, cinfo.image_height);
  if (!out.ok()) return true;
  row.resize(static_cast<std::size_t>(cinfo.image_width) * 4);
  jpeg_start_decompress(&cinfo);
  const std::size_t rowBytes = static_cast<std::size_t>(out.picture.width) * 4;
  while (cinfo.output_scanline < cinfo.output_height) {
    std::uint8_t* dest = out.picture.rgba.data() + cinfo.output_scanline * rowBytes;
    JSAMPROW rows[1] = {cmyk ? row.data() : dest};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    if (cmyk) CmykToRgba(row.data(), dest, out.picture.width, cinfo.saw_Adobe_marker);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

}  // namespace

PictureRead DecodeJpegPicture(std::span<const std::uint8_t> file) {
  PictureRead out;
  std::vector<std::uint8_t> row;
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  try {
    if (!Decode(cinfo, err, file, out, row)) {
      out = PictureRead{};
      out.error = std::string("The JPEG picture cannot be read: ") + err.message + ".";
    }
  } catch (const std::bad_alloc&) {
    out = PictureRead{};
    out.error = "Not enough memory to read the picture.";
  }
  jpeg_destroy_decompress(&cinfo);
  return out;
}

}  // namespace quillon

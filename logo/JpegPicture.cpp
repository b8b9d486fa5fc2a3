// JPEG through libjpeg-turbo. Its errors end in a longjmp back here, so no object in the frame
// that calls setjmp may own memory that a jump would leak: buffers belong to the caller.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include <string>
#include <vector>

#include "base/TextFormat.h"
#include "logo/LogoTexts.h"
#include "logo/Orientation.h"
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

// libjpeg-turbo warns of a file that ends early or of corrupt data, and goes on with grey or
// repeated blocks in their place; a logo printed so is spoiled, so a warning ends the decoding.
// Higher levels are trace messages.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level < 0) OnError(cinfo);
}

// The orientation of the first Exif segment, which the caller asked libjpeg to keep.
int Orientation(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1) {
      const int orientation = ExifSegmentOrientation({m->data, m->data_length});
      if (orientation != 1) return orientation;
    }
  return 1;
}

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

// Where the rows go: straight on, or for a picture that must be turned upright first, into a
// whole picture (the caller's, so that no jump leaks it).
struct Destination {
  PictureRows& rows;
  PictureCollector& whole;
  int orientation = 1;
};

// False when the decoder gave up (its message is in err); a refusal of ours is in *refusal.
bool Decode(jpeg_decompress_struct& cinfo, ErrorManager& err, std::span<const std::uint8_t> file, Destination& to,
            std::vector<std::uint8_t>& buffers, std::string* refusal) {
  if (setjmp(err.jump)) return false;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  to.orientation = Orientation(cinfo);
  PictureRows& rows = to.orientation == 1 ? to.rows : to.whole;
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  *refusal = BeginPicture(rows, cinfo.image_width, cinfo.image_height);
  if (!refusal->empty()) return true;
  const std::size_t rowBytes = static_cast<std::size_t>(cinfo.image_width) * 4;
  buffers.resize(2 * rowBytes);
  std::uint8_t* decoded = buffers.data();
  std::uint8_t* rgba = cmyk ? decoded + rowBytes : decoded;
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row[1] = {decoded};
    // Only a suspending source returns no row, and memory never suspends.
    if (jpeg_read_scanlines(&cinfo, row, 1) != 1) ERREXIT(&cinfo, JERR_INPUT_EMPTY);
    if (cmyk) CmykToRgba(decoded, rgba, static_cast<int>(cinfo.image_width), cinfo.saw_Adobe_marker);
    rows.Row(rgba);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

}  // namespace

std::string DecodeJpegRows(std::span<const std::uint8_t> file, PictureRows& rows) {
  std::string refusal;
  std::vector<std::uint8_t> buffers;
  Picture whole;
  PictureCollector collector(whole);
  Destination to{rows, collector};
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  bool decoded = false;
  try {
    decoded = Decode(cinfo, err, file, to, buffers, &refusal);
  } catch (...) {
    jpeg_destroy_decompress(&cinfo);
    throw;
  }
  jpeg_destroy_decompress(&cinfo);
  if (!decoded) return FormatText(texts::kJpegUnreadableFormat, err.message);
  if (!refusal.empty() || to.orientation == 1) return refusal;
  buffers = {};
  return SendTurned(whole, to.orientation, rows);
}

}  // namespace quillon

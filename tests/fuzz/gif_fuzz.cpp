// The GIF reader over arbitrary bytes: the first frame on its screen, or a refusal.
#include "tests/fuzz/PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillon::fuzz::FuzzReader(quillon::DecodeGifRows, {data, size});
  return 0;
}

// The JPEG reader over arbitrary bytes: libjpeg-turbo's errors come back as refusals.
#include "tests/fuzz/PictureFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillon::fuzz::FuzzReader(quillon::DecodeJpegRows, {data, size});
  return 0;
}

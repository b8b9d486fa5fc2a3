// Converting a tall logo picture (640 x 2000, 3.8 MB of pixels) into the printer's raster.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logo/LogoConversion.h"
#include "logo/LogoTones.h"
#include "logo/Picture.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 2000;

// A bottom-up 24-bit BMP whose pixels vary around the threshold, so no branch is predictable.
const std::vector<std::uint8_t>& Picture() {
  static const std::vector<std::uint8_t> bmp = [] {
    const std::size_t pixels = static_cast<std::size_t>(kWidth) * 3 * kHeight;
    std::vector<std::uint8_t> b(54 + pixels, 0);
    const auto put32 = [&b](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, kWidth);
    put32(22, kHeight);
    b[26] = 1;
    b[28] = 24;
    std::uint32_t state = 12345;
    for (std::size_t i = 54; i < b.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      b[i] = static_cast<std::uint8_t>(125 + (state >> 24) % 81);
    }
    return b;
  }();
  return bmp;
}

void BM_DecodeThresholdPack(benchmark::State& state) {
  const auto& bmp = Picture();
  for (auto _ : state) {
    auto read = quillon::DecodeBmpPicture(bmp);
    auto logo = quillon::ConvertLogoPicture(read.picture, {});
    benchmark::DoNotOptimize(logo.raster.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bmp.size()));
}
BENCHMARK(BM_DecodeThresholdPack)->Unit(benchmark::kMillisecond);

// The preview's half: the picture already grey at its print size, threshold and pack.
void BM_ThresholdPack(benchmark::State& state) {
  const auto grey = quillon::PrepareLogoGrey(quillon::DecodeBmpPicture(Picture()).picture, 0);
  for (auto _ : state) {
    auto dots = quillon::ToneDots(grey.image, quillon::LogoDither::kThreshold);
    benchmark::DoNotOptimize(quillon::PackLogoRaster(dots).data());
  }
}
BENCHMARK(BM_ThresholdPack)->Unit(benchmark::kMillisecond);

// From a file in the page cache, as the CLI and the preview do it.
void BM_ConvertLogoFile(benchmark::State& state) {
  const auto path = (std::filesystem::temp_directory_path() / "quillon-bench-logo.bmp").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Picture().data()), static_cast<std::streamsize>(Picture().size()));
  }
  for (auto _ : state) {
    auto logo = quillon::ConvertLogoFile(path);
    if (!logo.ok()) state.SkipWithError(logo.error.c_str());
    benchmark::DoNotOptimize(logo.raster.data());
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_ConvertLogoFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

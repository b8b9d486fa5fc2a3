// quillon-cli logo convert: a BMP picture to the raster the printer stores, and a picture of
// what it will print. quillon-cli download logo: the same raster sent to the printer.
#include <QImage>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/UserInterface.h"
#include "cli/CliCommand.h"
#include "cli/CliContext.h"
#include "cli/DownloadRun.h"
#include "download/DownloadJob.h"
#include "logo/LogoConversion.h"
#include "logo/LogoFileCheck.h"
#include "logo/LogoRaster.h"

namespace quillon::cli {
namespace {

// The page's checks, then the conversion; each refusal is told as the desktop would tell it.
bool LoadLogo(const std::string& bmp, LogoConversion& out) {
  if (auto refusal = CheckLogoFile(bmp); !refusal.empty()) {
    Ui().ShowMessage(refusal);
    return false;
  }
  out = ConvertLogoFile(bmp);
  if (!out.ok()) {
    Ui().ShowMessage(out.error);
    return false;
  }
  return true;
}

bool WriteRaster(const std::string& path, const std::vector<std::uint8_t>& raster) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file.write(reinterpret_cast<const char*>(raster.data()), static_cast<std::streamsize>(raster.size()));
  if (file) file.close();
  if (!file) {
    Ui().ShowMessage("Can not write " + path + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

bool WritePreview(const std::string& path, const LogoConversion& logo) {
  // One bit a dot: the file stays small and the PNG encoder has a fraction of the work.
  QImage image(logo.width, logo.height, QImage::Format_Mono);
  image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  DrawLogoRaster(logo.raster, logo.width, logo.height, [&image](int x, int y, std::uint32_t colour) {
    image.setPixel(x, y, colour == 0 ? 1 : 0);
  });
  if (!image.save(QString::fromStdString(path), "PNG")) {
    Ui().ShowMessage("Can not write the preview " + path + ".");
    return false;
  }
  return true;
}

struct ConvertOptions {
  std::string bmp;
  std::string raster;
  std::string preview;
};

struct DownloadOptions {
  std::string bmp;
  int slot = 1;
};

int DownloadLogo(CliContext& ctx, const DownloadOptions& options) {
  LogoConversion logo;
  if (!LoadLogo(options.bmp, logo) || !ctx.PrepareLink()) return 1;
  DownloadJob job;
  job.image = std::make_shared<const std::vector<std::uint8_t>>(std::move(logo.raster));
  // The Logo No. list's index: entry "1" is index 0, entry "2" index 1.
  job.logoIndex = options.slot - 1;
  return RunDownloadJob(DownloadKind::Logo, std::move(job));
}

const int registeredLogo = RegisterCommand("logo", [](CLI::App& app, CliContext& ctx) {
  auto* logo = app.add_subcommand("logo", "Logo pictures");
  logo->require_subcommand(1);
  auto options = std::make_shared<ConvertOptions>();
  auto* convert = logo->add_subcommand(
      "convert", "Convert a 24-bit BMP (384 or 640 wide) into the printer's logo raster, as it would be sent");
  convert->add_option("BMP", options->bmp, "The picture")->required();
  convert->add_option("-o,--output", options->raster, "File for the raster bytes")->required();
  convert->add_option("--preview", options->preview, "PNG of what the printer will print, one pixel per dot");
  convert->callback([&ctx, options] {
    LogoConversion logo;
    ctx.exitCode = 1;
    if (!LoadLogo(options->bmp, logo) || !WriteRaster(options->raster, logo.raster)) return;
    if (!options->preview.empty() && !WritePreview(options->preview, logo)) return;
    std::cout << logo.width << " x " << logo.height << ": " << logo.raster.size() << " bytes written to "
              << options->raster << std::endl;
    ctx.exitCode = 0;
  });

  // "download" registers first (commands are set up in name order).
  auto downloadOptions = std::make_shared<DownloadOptions>();
  auto* download = app.get_subcommand("download")->add_subcommand(
      "logo", "Convert a 24-bit BMP (384 or 640 wide) and store it in the printer as its NV logo");
  download->add_option("BMP", downloadOptions->bmp, "The picture")->required();
  download->add_option("--slot", downloadOptions->slot, "Logo number on the printer")
      ->check(CLI::IsMember({1, 2}))
      ->capture_default_str();
  download->callback([&ctx, downloadOptions] { ctx.exitCode = DownloadLogo(ctx, *downloadOptions); });
});

}  // namespace
}  // namespace quillon::cli

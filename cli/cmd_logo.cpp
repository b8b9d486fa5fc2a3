// quillon-cli logo convert: a picture (PNG, JPEG, GIF or BMP) to the raster the printer stores,
// and a picture of what it will print. quillon-cli download logo: the same raster sent to the
// printer.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>

#include "base/FileNames.h"
#include "base/PrinterFile.h"
#include "base/TextFormat.h"
#include "base/UserInterface.h"
#include "cli/CliContext.h"
#include "cli/CliTexts.h"
#include "cli/Commands.h"
#include "cli/DownloadRun.h"
#include "download/DownloadJob.h"
#include "logo/LogoConversion.h"
#include "logo/LogoTexts.h"
#include "logo/RasterPng.h"

namespace quillon::cli {
namespace {

// What both commands take: the picture and how it becomes dots.
struct PictureOptions {
  std::string picture;
  int width = 0;
  std::string dither = std::string(LogoDitherName(LogoDither::kThreshold));
  int level = kDefaultLogoLevel;

  // The option check admits only names from kAllLogoDithers, so the threshold fallback is just a
  // default for a name that does not resolve. A width of 0 means none was given.
  LogoOptions Logo() const { return {width, LogoDitherFromName(dither).value_or(LogoDither::kThreshold), level}; }
};

// CLI11 keeps references to these fields and writes them while parsing, so options must outlive
// this call. Both callers pass a member of an object their callback shares.
void AddPictureOptions(CLI::App* command, PictureOptions& options) {
  command
      ->add_option("PICTURE", options.picture,
                   "The picture: PNG, JPEG, GIF (first frame) or BMP, known by what it holds whatever its name")
      ->required();
  command
      ->add_option("--width", options.width,
                   "Print width in dots; default: the picture's own when it is 384 or 640, else 384")
      ->check(CLI::IsMember({384, 640}));
  // The accepted names are built from the same table that names the dithers, so a new entry there
  // becomes a valid option value by itself.
  std::vector<std::string> names;
  for (LogoDither d : kAllLogoDithers) names.emplace_back(LogoDitherName(d));
  command->add_option("--dither", options.dither, "How greys become dots")
      ->check(CLI::IsMember(names))
      ->capture_default_str();
  command
      ->add_option("--level", options.level,
                   "The grey (0 black .. 255 white) at or below which the threshold prints a dot; "
                   "with a dither, higher prints darker")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
}

// The file is read by what it holds, whatever it is called, and scaled to the print width
// whatever its kind: a shell has no file dialog whose name filter the desktop's checks follow.
bool LoadLogo(const PictureOptions& options, LogoConversion& out) {
  // The refusal check comes before the conversion, so a file it turns down is never decoded.
  // Either failure is shown here, and callers only need to return their status.
  if (const std::string refusal = PrinterFileRefusal(options.picture, PrinterFileKind::LogoPicture); !refusal.empty()) {
    Ui().ShowMessage(refusal);
    return false;
  }
  out = ConvertLogoFile(options.picture, options.Logo());
  if (!out.ok()) {
    Ui().ShowMessage(out.error);
    return false;
  }
  return true;
}

// Each step runs only while the stream is still good. The file is closed before the last test
// because buffered bytes may fail to reach the disk only then; without that, a full disk could
// pass for success.
bool WriteRaster(const std::string& path, const std::vector<std::uint8_t>& raster) {
  std::ofstream file = OpenForWriting(path);
  if (file) file.write(reinterpret_cast<const char*>(raster.data()), static_cast<std::streamsize>(raster.size()));
  if (file) file.close();
  if (!file) {
    Ui().ShowMessage(FormatText(texts::kCanNotWriteFormat, path.c_str(), std::strerror(errno)));
    return false;
  }
  return true;
}

struct ConvertOptions {
  PictureOptions picture;
  std::string raster;
  std::string preview;
};

struct DownloadOptions {
  PictureOptions picture;
  int slot = 1;
};

// The raster is written before the preview, so a preview that fails gives status 1 but leaves the
// raster file in place. The success line comes only after both.
int Convert(const ConvertOptions& options) {
  LogoConversion logo;
  if (!LoadLogo(options.picture, logo) || !WriteRaster(options.raster, logo.raster)) return 1;
  std::string error;
  if (!options.preview.empty() && !WriteRasterPng(options.preview, logo.raster, logo.width, logo.height, &error)) {
    Ui().ShowMessage(error);
    return 1;
  }
  std::cout << FormatText(texts::kRasterWrittenFormat, logo.width, logo.height, logo.raster.size(),
                          options.raster.c_str())
            << std::endl;
  return 0;
}

// The picture is converted before the link is prepared, so one that cannot be used never involves
// the printer. RunDownloadJob then waits for the transfer to end and returns the exit status.
int DownloadLogo(CliContext& ctx, const DownloadOptions& options) {
  LogoConversion logo;
  if (!LoadLogo(options.picture, logo)) return 1;
  Link* link = ctx.PrepareLink();
  if (!link) return 1;
  DownloadJob job;
  job.link = link;
  // The bytes are moved, not copied, into a buffer the job shares; logo.raster must not be used
  // after this.
  job.image = std::make_shared<const std::vector<std::uint8_t>>(std::move(logo.raster));
  // The Logo No. list's index: entry "1" is index 0, entry "2" index 1.
  job.logoIndex = options.slot - 1;
  return RunDownloadJob(DownloadKind::Logo, std::move(job));
}

}  // namespace

void SetUpLogoCommand(CLI::App& app, CliContext& ctx) {
  auto* logo = app.add_subcommand("logo", "Logo pictures");
  logo->require_subcommand(1);
  // The options are shared with the callback because parsing happens after this function returns.
  auto options = std::make_shared<ConvertOptions>();
  auto* convert = logo->add_subcommand(
      "convert", "Convert a picture into the printer's logo raster, exactly as download logo would send it");
  AddPictureOptions(convert, options->picture);
  convert->add_option("-o,--output", options->raster, "File for the raster bytes")->required();
  convert->add_option("--preview", options->preview, "PNG of what the printer will print, one pixel per dot");
  convert->callback([&ctx, options] { ctx.exitCode = Convert(*options); });

  // SetUpCommands adds "download" first.
  auto downloadOptions = std::make_shared<DownloadOptions>();
  // CLI11's get_subcommand throws when no such subcommand exists, so registering this command
  // before "download" would fail at start-up.
  auto* download =
      app.get_subcommand("download")
          ->add_subcommand("logo", "Convert a picture as logo convert does and store it in the printer as its NV logo");
  AddPictureOptions(download, downloadOptions->picture);
  // Only 1 and 2 pass the check, so the index derived from the slot is 0 or 1.
  download->add_option("--slot", downloadOptions->slot, "Logo number on the printer")
      ->check(CLI::IsMember({1, 2}))
      ->capture_default_str();
  download->callback([&ctx, downloadOptions] { ctx.exitCode = DownloadLogo(ctx, *downloadOptions); });
}

}  // namespace quillon::cli

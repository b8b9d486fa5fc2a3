#pragma once
// Runs one download job from a command to its end: progress on stderr, Ctrl-C cancels, the
// outcome printed. Shared by the download subcommands.
#include "download/DownloadJob.h"

namespace quillon::cli {

// Fills in the expected block count and the progress bar; the caller sets the link, the image and
// what the kind needs (file name, logo index). Returns the exit status.
int RunDownloadJob(DownloadKind kind, DownloadJob job);

}  // namespace quillon::cli

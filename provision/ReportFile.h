#pragma once
// The JSON report on disk. Each write replaces the file whole: the new text goes to a file of
// its own beside it, which then takes the report's name, so a reader, a full disk or a signal
// never meets half a report, and a failed write leaves the last good one.
#include <string>

#include "provision/ProvisionReport.h"

namespace quillon::provision {

// False, with the reason in error, when the text could not be stored whole; the file at
// `path` is then as it was.
bool ReplaceFileText(const std::string& path, const std::string& text, std::string& error);

// The report as JSON at `path`.
bool WriteReportFile(const std::string& path, const ProvisionReport& report, std::string& error);

}  // namespace quillon::provision

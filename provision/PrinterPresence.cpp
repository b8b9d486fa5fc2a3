/*
 * Asks a port for a sign of life over a link made for this one question. Every failure, from a
 * port that names no printer to one that will not open or stays silent, comes out as the same
 * false.
 */
#include "provision/PrinterPresence.h"

#include <array>
#include <memory>

#include "base/SilentUi.h"
#include "ports/VirtualPort.h"
#include "protocol/Commands.h"
#include "provision/PortLinks.h"

namespace quillon::provision {
namespace {

// A port asked twice a second would fill the screen with its opening and closing.
class QuietLog : public LogBox {
 public:
  void AppendText(const std::string&) override {}
};

}  // namespace

bool PrinterAnswers(const std::string& port, const LinkSettings& settings) {
  QuietLog quiet;
  std::string error;
  const std::unique_ptr<Link> link = MakePortLink(port, settings, SilentUi(), &quiet, error);
  if (!link) return false;
  try {
    if (!link->Open()) return false;
    const std::string line = cmd::TimeLineNow();
    std::array<char, 4> reply{};
    // Reads only if something was written; a single byte back is enough, whatever it says.
    const bool answered = link->Port()->Write(line.data(), static_cast<int>(line.size())) > 0 &&
                          link->Port()->Read(reply.data(), static_cast<int>(reply.size()), 0) > 0;
    link->Close();
    // The link is closed before the result is returned, which leaves the port free for the next
    // asker.
    return answered;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace quillon::provision

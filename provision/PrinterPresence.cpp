#include "provision/PrinterPresence.h"

#include <array>
#include <ctime>
#include <memory>

#include "ports/VirtualPort.h"
#include "protocol/Commands.h"
#include "provision/PortLinks.h"

namespace quillon::provision {
namespace {

// A port asked twice a second would fill the screen with its opening and closing.
class Quiet : public IUserInterface, public LogBox {
 public:
  void ShowMessage(const std::string&) override {}
  int ChooseRemoteDevice(const std::vector<RemoteDev>&) override { return -1; }
  void SendMainMessage(int, std::uint32_t) override {}
  void PostMainMessage(int, std::uint32_t) override {}
  void SetWaitCursor(bool) override {}
  void AppendText(const std::string&) override {}
};

}  // namespace

bool PrinterAnswers(const std::string& port, std::uint32_t baud) {
  Quiet quiet;
  std::string error;
  const std::unique_ptr<Link> link = MakePortLink(port, baud, quiet, &quiet, error);
  if (!link) return false;
  try {
    if (!link->Open()) return false;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string line = cmd::TimeLine(local);
    std::array<char, 4> reply{};
    const bool answered = link->Port()->Write(line.data(), static_cast<int>(line.size())) > 0 &&
                          link->Port()->Read(reply.data(), static_cast<int>(reply.size()), 0) > 0;
    link->Close();
    return answered;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace quillon::provision

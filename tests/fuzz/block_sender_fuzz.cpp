// Arbitrary printer replies against the block sender: whatever the printer answers, the
// sender must end within its time bound, return one of its codes, and only ever write
// well-formed blocks and control bytes; when it reports success the blocks it sent must carry
// the image exactly. Time is the clock's manual time: waits cost nothing, a silent read
// costs its whole time-out, so the bound is checked as the serial link would run it.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/Clock.h"
#include "base/LogLine.h"
#include "download/BlockSender.h"
#include "download/DownloadJob.h"
#include "tests/download/BlockDecoder.h"
#include "tests/download/ScriptedPort.h"
#include "tests/support/PortLink.h"

namespace {

class DiscardLog : public quillon::LogBox {
 public:
  void AppendText(const std::string& text) override { bytes += text.size(); }
  std::size_t bytes = 0;
};

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  static const bool once = [] {
    clock::SetManualTime(true);
    return true;
  }();
  (void)once;
  if (size < 2) return 0;

  // The first two bytes choose the image length (up to 4 blocks and a bit); the rest are replies.
  const int length = ((data[0] << 8) | data[1]) % (4 * 1024 + 100);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 37 + 11);

  test::ScriptedPort port;
  for (std::size_t i = 2; i < size; ++i) port.script.push_back(data[i]);
  DiscardLog log;
  g_pLogBox = &log;
  test::PortLink link(&port);
  const auto started = clock::Now();
  const int result = SendBlocks(link, image.empty() ? nullptr : image.data(), length, nullptr);
  const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock::Now() - started).count();
  g_pLogBox = nullptr;

  const int blocks = ExpectedBlockCount(static_cast<std::uint64_t>(length));
  // The serial port waits up to twice a read's time-out for one byte. The start: 20 reads of
  // 2 x 2000 ms, each maybe followed by the read after a CAN (2 x 1000 ms). An attempt at a
  // block: two settles of 100 ms, the reply and its skipped start requests within
  // 2 x 1000 ms, and the read after a CAN. The end: 10 reads of 2 x 2000 ms.
  const long long boundMs = 20LL * (4000 + 2000) + 25LL * blocks * (200 + 2000 + 2000) + 10LL * 4000;
  Require(elapsedMs <= boundMs);
  Require(result == blocks || result == kSendAborted || result == kSendNoStart || result == kSendBlockRefused ||
          result == kSendNoEotAck);

  // Mode: a block's size tells it; all blocks of one transfer share it.
  std::vector<std::vector<std::uint8_t>> distinct;
  std::size_t blockSize = 0;
  int blockWrites = 0;
  for (const auto& w : port.writes) {
    if (w.size() == 1) {
      Require(w[0] == ACK || w[0] == CAN || w[0] == EOT);
      continue;
    }
    Require(w.size() == kCrcBlockSize || w.size() == kSumBlockSize);
    Require(blockSize == 0 || w.size() == blockSize);
    blockSize = w.size();
    ++blockWrites;
    // A repeated block is written again unchanged.
    if (distinct.empty() || distinct.back() != w) distinct.push_back(w);
  }
  Require(blockWrites <= 25 * blocks);
  Require(static_cast<int>(distinct.size()) <= blocks);
  if (result > 0) {
    const auto decoded = test::DecodeBlocks(distinct, blockSize == kCrcBlockSize);
    Require(decoded.error.empty());
    Require(decoded.image == image);
  }
  return 0;
}

/*
 * Drives SendBlocks and ReadPortByte through a PortLink whose port is a ScriptedPort, so each
 * printer reply is queued before the call and each write can be read back afterwards. The tests
 * then compare the return value, the writes, the progress positions and the log lines. Manual time
 * stands in for real waiting: a scripted byte moves the clock 1 ms and a silent read its full
 * time-out, which lets retry limits and reply windows be checked quickly and exactly. A test has
 * to fill the script before it sends, because a used-up script counts as silence unless
 * afterScript says otherwise.
 */
#include "download/BlockSender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "download/Crc16.h"
#include "download/PortByte.h"
#include "tests/download/BlockDecoder.h"
#include "tests/download/ScriptedPort.h"
#include "tests/support/PortLink.h"
#include "tests/support/RecordingUi.h"

namespace quillon::test {
namespace {

// Short name for the tables below: a scripted read that times out and returns 0 bytes.
constexpr int S = ScriptedPort::kSilence;

// The hook runs inside SetPos, after the position is stored, so a test can act in the middle of a
// transfer, between two blocks.
class RecordingBar : public ProgressBar {
 public:
  void SetRange(int lo, int hi) override { range = {lo, hi}; }
  void SetPos(int pos) override {
    positions.push_back(pos);
    if (onPos) onPos(pos);
  }
  std::pair<int, int> range{0, 0};
  std::vector<int> positions;
  std::function<void(int)> onPos;
};

// The i / 251 term makes blocks differ. With i * 7 alone the bytes repeat every 256, so 1024-byte
// blocks would all be equal and a swapped or repeated block would go unnoticed. Now byte 0 is 0
// and byte 1024 is (7168 + 4) & 0xFF = 4.
std::vector<std::uint8_t> Pattern(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  // Includes 0x1A and 0x00 so a sender that trusts the data's own bytes is caught.
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// The writes as a compact trace: "B<n>" for a block with wire number n, else control bytes.
std::string Trace(const std::vector<std::vector<std::uint8_t>>& writes) {
  std::string out;
  for (const auto& w : writes) {
    if (!out.empty()) out += ' ';
    // The sum-mode block is the shorter of the two forms, so this one bound recognises both. The
    // number shown is the wire byte, so the 256th block appears as B0.
    if (w.size() >= kSumBlockSize) {
      out += "B" + std::to_string(w[1]);
      continue;
    }
    for (std::size_t i = 0; i < w.size(); ++i) {
      if (i) out += ' ';
      switch (w[i]) {
        case EOT: out += "EOT"; break;
        case ACK: out += "ACK"; break;
        case CAN: out += "CAN"; break;
        default: out += "0x" + std::to_string(w[i]);
      }
    }
  }
  return out;
}

// Drops the announcement, EOT, ACK and CAN writes, which the block decoder is not meant to see.
std::vector<std::vector<std::uint8_t>> BlockWrites(const ScriptedPort& port) {
  std::vector<std::vector<std::uint8_t>> blocks;
  for (const auto& w : port.writes)
    if (w.size() >= kSumBlockSize) blocks.push_back(w);
  return blocks;
}

class BlockSenderTest : public ::testing::Test {
 protected:
  void SetUp() override { link.SetPort(&port); }

  int Send(const std::vector<std::uint8_t>& image) {
    // An empty image goes in as a null pointer with length 0. The result is the number of blocks
    // sent or one of the kSend codes.
    return SendBlocks(link, image.empty() ? nullptr : image.data(), static_cast<int>(image.size()), &bar);
  }
  // Matches a whole log line, not a part of one.
  bool Logged(const std::string& line) const {
    const auto lines = ui.diagLog.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Waits cost nothing and a read takes the time a serial port's would (ScriptedPort).
  clock::ScopedScale realScale{1.0};
  clock::ScopedManualTime manual;
  RecordingUi ui;
  // Declared before the link, so the port that SetUp attaches is destroyed after the link that
  // points to it.
  ScriptedPort port;
  PortLink link;
  RecordingBar bar;
};

// Payload, end marker, fill and trailer for the lengths around the block size, in both modes.
struct LayoutCase {
  std::size_t length;
  bool crc;
  // Equals length / 1024 + 1, as the end marker needs a place even when the data fills its last
  // block.
  int blocks;
};

class BlockLayoutTest : public BlockSenderTest, public ::testing::WithParamInterface<LayoutCase> {};

// A strict decode of the recorded blocks must give back exactly the image, which also proves that
// the marker and fill can be told from data.
TEST_P(BlockLayoutTest, StrictReceiverGetsTheImageBack) {
  const LayoutCase c = GetParam();
  const auto image = Pattern(c.length);
  // The first request selects the trailer: 'C' asks for a CRC, NAK for a one-byte sum.
  port.Answer({c.crc ? 'C' : NAK});
  port.AnswerTimes(ACK, c.blocks + 1);  // every block, then the EOT

  EXPECT_EQ(Send(image), c.blocks);

  const auto decoded = DecodeBlocks(BlockWrites(port), c.crc);
  EXPECT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.blocks, c.blocks);
  EXPECT_EQ(decoded.image, image);
  EXPECT_EQ(port.writes.back(), std::vector<std::uint8_t>{EOT});
  // One progress step per acknowledged block, counted from 1: three blocks would give 1, 2, 3.
  std::vector<int> expectedPositions(static_cast<std::size_t>(c.blocks));
  std::iota(expectedPositions.begin(), expectedPositions.end(), 1);
  EXPECT_EQ(bar.positions, expectedPositions);
}

// 1023 bytes leave exactly one byte for the marker, so one block is enough. 1024 bytes fill the
// block and push the marker into a second one, and likewise 3072 bytes need four.
INSTANTIATE_TEST_SUITE_P(Lengths, BlockLayoutTest,
                         ::testing::Values(LayoutCase{0, true, 1}, LayoutCase{0, false, 1}, LayoutCase{1, true, 1},
                                           LayoutCase{1023, true, 1}, LayoutCase{1024, true, 2},
                                           LayoutCase{1024, false, 2}, LayoutCase{1025, true, 2},
                                           LayoutCase{1500, true, 2}, LayoutCase{1500, false, 2},
                                           LayoutCase{3072, false, 4}));

TEST_F(BlockSenderTest, ClosingBlocksCarryMarkerThenZeroFill) {
  // 1500 bytes: 476 data bytes, the marker, 547 zeros; after 1024 bytes a block of the marker alone.
  port.Answer({'C', ACK, ACK, ACK});
  ASSERT_EQ(Send(Pattern(1500)), 2);
  const auto& last = port.writes[1];
  ASSERT_EQ(last.size(), static_cast<std::size_t>(kCrcBlockSize));
  // The payload starts after three header bytes, and 1500 - 1024 = 476 data bytes come before the
  // marker.
  EXPECT_EQ(last[3 + 476], END_MARKER);
  EXPECT_TRUE(std::all_of(last.begin() + 3 + 477, last.begin() + 3 + kBlockPayload, [](auto b) { return b == 0; }));

  // A fresh port starts with no writes, so index 0 below is the block of the empty image. NAK
  // makes it a sum-mode block.
  ScriptedPort empty;
  link.SetPort(&empty);
  empty.Answer({NAK, ACK, ACK});
  ASSERT_EQ(SendBlocks(link, nullptr, 0, nullptr), 1);
  const auto& only = empty.writes[0];
  ASSERT_EQ(only.size(), static_cast<std::size_t>(kSumBlockSize));
  EXPECT_EQ(only[3], END_MARKER);
  EXPECT_TRUE(std::all_of(only.begin() + 4, only.begin() + 3 + kBlockPayload, [](auto b) { return b == 0; }));
  EXPECT_EQ(only[1027], END_MARKER);  // the sum of one 0x1A
}

TEST_F(BlockSenderTest, BlockNumberWrapsOnTheWireButNotInLogOrProgress) {
  const auto image = Pattern(256 * 1024 + 1);  // 257 blocks
  port.Answer({'C'});
  // 257 blocks plus the EOT.
  port.AnswerTimes(ACK, 258);
  ASSERT_EQ(Send(image), 257);
  const auto blocks = BlockWrites(port);
  ASSERT_EQ(blocks.size(), 257u);
  // Index 255 is the 256th block: 256 & 0xFF = 0, with complement 0xFF. The next block carries 1
  // and 0xFE.
  EXPECT_EQ(blocks[255][1], 0x00);
  EXPECT_EQ(blocks[255][2], 0xFF);
  EXPECT_EQ(blocks[256][1], 0x01);
  EXPECT_EQ(blocks[256][2], 0xFE);
  EXPECT_TRUE(Logged("download packet No:256"));
  EXPECT_TRUE(Logged("download packet No:257"));
  EXPECT_EQ(bar.positions.back(), 257);
  EXPECT_EQ(DecodeBlocks(blocks, true).image, image);
}

// The printer's replies against what the sender writes and returns (a one-block image).
struct HandshakeCase {
  const char* name;
  std::vector<int> script;
  int result;
  const char* trace;
  const char* logLine;  // a line the log must hold ("" = none checked)
};

class HandshakeTest : public BlockSenderTest, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(HandshakeTest, RepliesDecideWritesAndResult) {
  const HandshakeCase& c = GetParam();
  // Replaces the script. Once these entries are used up the port is silent, so a case may end
  // early to stand for a printer that stops answering.
  port.script.assign(c.script.begin(), c.script.end());
  EXPECT_EQ(Send(Pattern(100)), c.result);
  EXPECT_EQ(Trace(port.writes), c.trace);
  if (*c.logLine) {
    EXPECT_TRUE(Logged(c.logLine)) << ui.diagLog.Text();
  }
}

// Used on both sides of the start phase's limit: after 19 unrelated bytes a 'C' still starts the
// transfer, while the 20th makes the sender give up before it reads the 'C'.
std::vector<int> Garbage(int n, std::vector<int> then) {
  std::vector<int> script(static_cast<std::size_t>(n), 'x');
  script.insert(script.end(), then.begin(), then.end());
  return script;
}

// The first 'C' starts the transfer and the n others arrive as replies to the block. Purging a
// ScriptedPort does not empty its script, so of 1100 requests those left over from the first
// attempt are read by the second, which still reaches its ACK in time.
std::vector<int> StartThenRequests(int n, std::vector<int> then) {
  std::vector<int> script{'C'};
  script.insert(script.end(), static_cast<std::size_t>(n), 'C');
  script.insert(script.end(), then.begin(), then.end());
  return script;
}

// Two CANs in a row abort the transfer and are answered with one ACK. A lone CAN followed by
// another byte does not: at the start reading goes on, and after a block the block is repeated. In
// the end phase CAN has no special meaning, so CAN, CAN, ACK simply costs three EOTs. A printer
// that never acknowledges gets ten EOTs and no CANs after them.
const HandshakeCase kHandshakes[] = {
    {"Plain", {'C', ACK, ACK}, 1, "B1 EOT", "Send EOT"},
    {"RepeatedStartRequestThenAck", {'C', 'C', ACK, ACK}, 1, "B1 EOT", "recv \x06"},
    {"SilentStartReadsCount", {S, S, 'C', ACK, ACK}, 1, "B1 EOT", ""},
    {"SingleCanAtStartIsOneRead", {CAN, 'x', 'C', ACK, ACK}, 1, "B1 EOT", "recv char=x"},
    {"CanCanAtStart", {CAN, CAN}, kSendAborted, "ACK", "Send ACK"},
    {"CanCanAfterBlock", {'C', CAN, CAN}, kSendAborted, "B1 ACK", "Send ACK"},
    {"SingleCanAfterBlockRepeatsIt", {'C', CAN, 'x', ACK, ACK}, 1, "B1 B1 EOT", ""},
    {"NakRepeatsBlock", {'C', NAK, ACK, ACK}, 1, "B1 B1 EOT", ""},
    {"UnansweredBlockRepeats", {'C', S, ACK, ACK}, 1, "B1 B1 EOT", ""},
    {"CanDuringEndIsJustNoAck", {'C', ACK, CAN, CAN, ACK}, 1, "B1 EOT EOT EOT", ""},
    {"NineteenOtherBytesThenStart", Garbage(19, {'C', ACK, ACK}), 1, "B1 EOT", ""},
    {"TwentyOtherBytesGiveUp", Garbage(20, {'C', ACK, ACK}), kSendNoStart, "CAN CAN CAN", "Send CAN for 3!"},
    {"SilentPrinter", {}, kSendNoStart, "CAN CAN CAN", "Send CAN for 3!"},
    // Start requests after a block are skipped while its reply is due (1000 ms, a byte taking
    // 1 ms here); past that the attempt counts as refused and the block goes again.
    {"StartRequestsWithinTheReplyWindowAreSkipped", StartThenRequests(900, {ACK, ACK}), 1, "B1 EOT", ""},
    {"StartRequestsPastTheReplyWindowRefuseTheAttempt", StartThenRequests(1100, {ACK, ACK}), 1, "B1 B1 EOT", ""},
    {"EotNeverAcknowledged", {'C', ACK}, kSendNoEotAck, "B1 EOT EOT EOT EOT EOT EOT EOT EOT EOT EOT", "Send EOT"},
};

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Replies, HandshakeTest, ::testing::ValuesIn(kHandshakes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlockSenderTest, BlockRefused25TimesGivesUpWithThreeCans) {
  port.Answer({'C'});
  // The first sending counts as an attempt, so 25 refusals mean 25 writes of block 1, not 26.
  port.AnswerTimes(NAK, 25);
  EXPECT_EQ(Send(Pattern(10)), kSendBlockRefused);
  std::string expected;
  for (int i = 0; i < 25; ++i) expected += "B1 ";
  EXPECT_EQ(Trace(port.writes), expected + "CAN CAN CAN");
  EXPECT_TRUE(bar.positions.empty());
}

TEST_F(BlockSenderTest, PrinterThatOnlyEverAsksToStartEndsLikeARefusedBlock) {
  // No read ever times out here, so only the elapsed time of the reply phase can end an attempt.
  port.afterScript = 'C';  // every read, for ever
  const auto started = clock::Now();
  EXPECT_EQ(Send(Pattern(3000)), kSendBlockRefused);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock::Now() - started);
  std::string expected;
  for (int i = 0; i < 25; ++i) expected += "B1 ";
  EXPECT_EQ(Trace(port.writes), expected + "CAN CAN CAN");
  EXPECT_TRUE(Logged("Send CAN for 3!"));
  // Each of the 25 attempts: two settles and a reply phase of at most 2 x 1000 ms.
  EXPECT_LE(elapsed.count(), 1 + 25 * (100 + 2000 + 100));
}

TEST_F(BlockSenderTest, WaitsAreAskedOfThePortPerPhase) {
  port.Answer({'C', ACK, ACK});
  ASSERT_EQ(Send(Pattern(10)), 1);
  // start read, block reply, EOT reply
  ASSERT_EQ(port.timeouts.size(), 3u);
  const std::uint32_t waits[] = {2000, 1000, 2000};
  for (std::size_t i = 0; i < 3; ++i) {
    const CommTimeouts& t = port.timeouts[i];
    EXPECT_EQ(t.ReadIntervalTimeout, waits[i]);
    // The multiplier applies per byte and the constant is added once, so a silent one-byte read
    // lasts twice the wait: 4000 ms at the start, 2000 ms for a block reply.
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, waits[i]);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, waits[i]);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 100u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 1000u);
  }
  EXPECT_EQ(port.readCounts, (std::vector<int>{1, 1, 1}));
  // Purged once before the start and once before each block write.
  EXPECT_EQ(port.receivePurges, 2);
  // Pending output is discarded only at the opening, not again before the block.
  EXPECT_EQ(port.transmitPurges, 1);
}

TEST_F(BlockSenderTest, ReadTimeoutFlagFollowsEachRead) {
  port.Answer({'A', S});
  EXPECT_EQ(ReadPortByte(link, 10), 'A');
  EXPECT_FALSE(link.ReadTimeout());
  // The returned byte is ignored, because after a time-out only the flag tells silence from data.
  ReadPortByte(link, 10);
  EXPECT_TRUE(link.ReadTimeout());
  port.Answer({'B'});
  EXPECT_EQ(ReadPortByte(link, 10), 'B');
  EXPECT_FALSE(link.ReadTimeout());
}

TEST_F(BlockSenderTest, PortFailuresEndWithMinusOne) {
  // A port exception before a block write drops the link; a short write only logs.
  {
    ScriptedPort p;
    link.SetPort(&p);
    // The first receive purge is the opening one and the second comes just before block 1, so the
    // failure strikes before anything is written.
    p.throwOnReceivePurge = 2;
    p.Answer({'C', ACK, ACK});
    EXPECT_EQ(SendBlocks(link, nullptr, 0, nullptr), kSendAborted);
    EXPECT_TRUE(p.writes.empty());
    EXPECT_EQ(p.cancels, 1);
    EXPECT_EQ(p.closes, 1);
  }
  {
    ScriptedPort p;
    link.SetPort(&p);
    // ScriptedPort throws before it records, so a failing write never shows up in writes.
    p.throwOnWrite = 2;  // the second block
    p.Answer({'C', ACK, ACK, ACK});
    EXPECT_EQ(SendBlocks(link, Pattern(1500).data(), 1500, nullptr), kSendAborted);
    EXPECT_EQ(p.closes, 1);
  }
  {
    ScriptedPort p;
    link.SetPort(&p);
    p.shortWrite = 1;
    p.Answer({'C', ACK, ACK});
    EXPECT_EQ(SendBlocks(link, nullptr, 0, nullptr), kSendAborted);
    EXPECT_TRUE(Logged("Write COMM error!"));
    // The port stays open, unlike after an exception.
    EXPECT_EQ(p.closes, 0);
    EXPECT_EQ(p.writes.size(), 1u);  // no CAN after a short write
  }
}

TEST_F(BlockSenderTest, AnnouncementFollowsThePurgesAndPrecedesTheStart) {
  const std::string line = "+DOWNLOAD FONT:pack.bin\r\n";
  port.Answer({'C', ACK, ACK});
  EXPECT_EQ(SendBlocks(link, nullptr, 0, nullptr, line), 1);
  ASSERT_GE(port.writes.size(), 2u);
  EXPECT_EQ(std::string(port.writes[0].begin(), port.writes[0].end()), line);
  EXPECT_EQ(port.purgesAtWrite[0], 2);  // both opening purges, so neither can cut it short
  // The announcement is left out because Trace would spell it byte by byte.
  EXPECT_EQ(Trace({port.writes.begin() + 1, port.writes.end()}), "B1 EOT");

  ScriptedPort broken;
  link.SetPort(&broken);
  // The first write is now the announcement itself. Its failure ends the call before any block and
  // closes the port.
  broken.throwOnWrite = 1;
  broken.Answer({'C', ACK, ACK});
  EXPECT_EQ(SendBlocks(link, nullptr, 0, nullptr, line), kSendAborted);
  EXPECT_TRUE(broken.writes.empty());
  EXPECT_EQ(broken.closes, 1);
}

TEST_F(BlockSenderTest, CancelStopsAtTheNextBlockWithThreeCans) {
  std::atomic<bool>& cancel = link.Cancel();
  // The flag is raised while block 2 is being reported. The image has five blocks, and the sender
  // notices the flag before it writes block 3.
  bar.onPos = [&](int pos) {
    if (pos == 2) cancel = true;
  };
  port.Answer({'C'});
  // More ACKs than are needed, so that the cancel and not a silent printer ends the transfer.
  port.AnswerTimes(ACK, 10);
  EXPECT_EQ(Send(Pattern(5000)), kSendCancelled);
  EXPECT_EQ(Trace(port.writes), "B1 B2 CAN CAN CAN");
  EXPECT_EQ(bar.positions, (std::vector<int>{1, 2}));
}

TEST_F(BlockSenderTest, CancelBeforeStartSendsNoBlock) {
  std::atomic<bool>& cancel = link.Cancel();
  // SendBlocks must not clear a cancel that was set before the call.
  cancel = true;
  port.Answer({'C', ACK, ACK});
  EXPECT_EQ(Send(Pattern(10)), kSendCancelled);
  EXPECT_EQ(Trace(port.writes), "CAN CAN CAN");
}

// These values pin down the variant: polynomial 0x1021, initial value 0, high bit first and no
// final XOR. A non-zero initial value would give the zeros a non-zero CRC, and a single 0x01
// yields the polynomial itself.
TEST(Crc16Test, CheckValues) {
  const std::string digits = "123456789";
  EXPECT_EQ(CalcCrc16(reinterpret_cast<const std::uint8_t*>(digits.data()), 9), 0x31C3);
  const std::vector<std::uint8_t> zeros(1024, 0);
  EXPECT_EQ(CalcCrc16(zeros.data(), 1024), 0x0000);
  const std::uint8_t one = 0x01;
  EXPECT_EQ(CalcCrc16(&one, 1), 0x1021);
}

}  // namespace
}  // namespace quillon::test

/*
 * Tests the printer's block receiver by feeding it bytes and comparing its answers, state and
 * stored image. ReceiverDriver holds the receiver and a clock that moves only in Wait, so timeouts
 * are tested without sleeping. A normal run takes the start request, sends the blocks from
 * FramesFor one by one, then sends EOT, which turns a running transfer into a stored one. The
 * fault tests run the same steps with one misbehaviour switched on.
 */
#include "sim/BlockReceiver.h"

#include <gtest/gtest.h>

#include "tests/sim/BlockFrames.h"

namespace quillon::sim {
namespace {

using test::Frame;
using test::FramesFor;
using test::Pattern;
using namespace std::chrono_literals;

const std::string kAck = "\x06";
const std::string kNak = "\x15";
const std::string kCanCan = "\x18\x18";
const std::string kEot = "\x04";

// Drives a receiver on a clock of its own: every byte arrives at the same instant unless the
// test moves time on.
class ReceiverDriver {
 public:
  explicit ReceiverDriver(Faults faults = {}, std::string kind = "font")
      : rx(std::move(kind), "f.bin", -1, faults), now(BlockReceiver::Clock::time_point{} + 1h) {
    // Begin starts the transfer and returns the first start request: "C" asks for CRC blocks, NAK
    // for 8-bit sums. It needs the clock, which is set up just before.
    first = rx.Begin(now);
  }
  // What the receiver answered to the bytes.
  std::string Send(const std::string& bytes) {
    // The reply is added after every byte, so Feed has to leave in it the answer to that byte
    // alone. taken keeps the result for the last byte sent.
    std::string answered, reply;
    for (char c : bytes) {
      taken = rx.Feed(static_cast<std::uint8_t>(c), now, reply);
      answered += reply;
    }
    return answered;
  }
  // Moves the clock in one step and runs the timer once, however long the wait. A test that counts
  // repeated requests has to call it once for each.
  std::string Wait(std::chrono::milliseconds d) {
    now += d;
    return rx.OnTimer(now);
  }
  BlockReceiver rx;
  BlockReceiver::Clock::time_point now;
  std::string first;
  bool taken = false;
};

struct ImageCase {
  std::size_t length;
  bool checksum;
  bool zeroTail;  // the image itself ends in zero bytes
};

class ReceiverImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ReceiverImageTest, StoresExactlyTheDataBeforeTheEndMarker) {
  const ImageCase c = GetParam();
  std::vector<std::uint8_t> image = Pattern(c.length);
  // Overwrites the last ten bytes, so it needs an image of at least ten; the two cases that use it
  // have 1500 and 2048. Zeros that belong to the image must survive although the padding is zeros
  // too.
  if (c.zeroTail) std::fill(image.end() - 10, image.end(), 0);
  ReceiverDriver d(Faults{.checksumMode = c.checksum});
  EXPECT_EQ(d.first, c.checksum ? kNak : "C");
  const auto frames = FramesFor(image, c.checksum);
  ASSERT_EQ(frames.size(), c.length / 1024 + 1);
  for (const auto& f : frames) EXPECT_EQ(d.Send(f), kAck);
  // The last block's ACK does not finish the transfer; the image counts as stored only after EOT.
  EXPECT_EQ(d.rx.State(), BlockReceiver::Outcome::Running);
  EXPECT_EQ(d.Send(kEot), kAck);
  EXPECT_EQ(d.rx.State(), BlockReceiver::Outcome::Stored);
  EXPECT_TRUE(d.rx.Finished());
  EXPECT_EQ(d.rx.Image().data, image);
  EXPECT_EQ(d.rx.Image().kind, "font");
  EXPECT_EQ(d.rx.Image().name, "f.bin");
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReceiverImageTest,
                         ::testing::Values(ImageCase{0, false, false}, ImageCase{1, false, false},
                                           ImageCase{1024, false, false}, ImageCase{1500, false, false},
                                           ImageCase{1500, false, true}, ImageCase{0, true, false},
                                           ImageCase{1, true, false}, ImageCase{1024, true, false},
                                           ImageCase{1500, true, false}, ImageCase{2048, true, true}));

TEST(BlockReceiver, BlockNumbersWrapAfter255) {
  // 257 * 1024 - 3 bytes fill 256 blocks and leave 1021 for the last, with the marker and two
  // zeros behind them. Block 256, at index 255, is the first to carry number 0.
  const std::vector<std::uint8_t> image = Pattern(257 * 1024 - 3);
  ReceiverDriver d;
  const auto frames = FramesFor(image, false);
  ASSERT_EQ(frames.size(), 257u);
  EXPECT_EQ(static_cast<std::uint8_t>(frames[255][1]), 0x00);
  for (const auto& f : frames) ASSERT_EQ(d.Send(f), kAck);
  EXPECT_EQ(d.Send(kEot), kAck);
  EXPECT_EQ(d.rx.Image().data, image);
}

TEST(BlockReceiver, RefusesDamagedBlocksAndTakesTheRepeat) {
  ReceiverDriver d;
  const std::vector<std::uint8_t> image = Pattern(100);
  std::string frame = FramesFor(image, false)[0];
  std::string badCrc = frame;
  // Index 500 lies in the payload, behind three header bytes, so the CRC no longer fits. Block 1
  // needs the complement 0xFE, which the second copy replaces with 0x00. Neither refusal moves the
  // expected number on.
  badCrc[500] ^= 0x01;
  std::string badComplement = frame;
  badComplement[2] = 0x00;
  EXPECT_EQ(d.Send(badCrc), kNak);
  EXPECT_EQ(d.Send(badComplement), kNak);
  EXPECT_EQ(d.Send(frame), kAck);
  EXPECT_EQ(d.Send(kEot), kAck);
  EXPECT_EQ(d.rx.Image().data, image);
}

TEST(BlockReceiver, ChecksumModeRefusesACrcBlock) {
  ReceiverDriver d(Faults{.checksumMode = true});
  // 1029 bytes where 1028 are expected: the sum is wrong and the extra byte is noise.
  EXPECT_EQ(d.Send(FramesFor(Pattern(10), false)[0]), kNak);
}

TEST(BlockReceiver, HalfABlockIsDroppedAfterASilence) {
  ReceiverDriver d;
  const auto frames = FramesFor(Pattern(2000), false);
  EXPECT_EQ(d.Send(frames[0].substr(0, 600)), "");
  // The limit is one second after the last byte: nothing at 999 ms, a NAK one millisecond later.
  // The 600 bytes are then forgotten and the block is read from its start.
  EXPECT_EQ(d.Wait(999ms), "");
  EXPECT_EQ(d.Wait(1ms), kNak);
  for (const auto& f : frames) EXPECT_EQ(d.Send(f), kAck);
  EXPECT_EQ(d.Send(kEot), kAck);
  EXPECT_EQ(d.rx.Image().data, Pattern(2000));
}

TEST(BlockReceiver, OutOfSequenceBlockCancels) {
  ReceiverDriver d;
  const auto frames = FramesFor(Pattern(3000), false);
  EXPECT_EQ(d.Send(frames[0]), kAck);
  // Block 3 comes where 2 is due. Its data is sound, but a repeat cannot fill the gap, so the
  // receiver cancels. CancelledByHost stays false because the sender did not ask for it.
  EXPECT_EQ(d.Send(frames[2]), kCanCan);
  EXPECT_EQ(d.rx.State(), BlockReceiver::Outcome::Cancelled);
  EXPECT_FALSE(d.rx.CancelledByHost());
}

TEST(BlockReceiver, AsksOnceASecondAndGivesUpAfterSixtyRequests) {
  ReceiverDriver d;
  int requests = d.first == "C" ? 1 : 0;
  EXPECT_EQ(d.Wait(999ms), "");
  // Begin's request counts as the first, so the loop adds 59. The bound of 100 makes a receiver
  // that never gives up fail the test rather than hang it.
  for (int i = 0; i < 100 && !d.rx.Finished(); ++i)
    if (d.Wait(1000ms) == "C") ++requests;
  EXPECT_EQ(requests, 60);
  EXPECT_EQ(d.rx.State(), BlockReceiver::Outcome::GaveUp);
}

TEST(BlockReceiver, StopsAskingOnceTheFirstBlockBegins) {
  ReceiverDriver d;
  // Two bytes arrive at the instant of the first request. At 1100 ms another "C" would be due if
  // they had not stopped the asking.
  d.Send("\x02\x01");
  EXPECT_EQ(d.Wait(900ms), "");
  EXPECT_EQ(d.Wait(200ms), kNak) << "the half block is refused, no start request is sent";
}

TEST(BlockReceiver, SenderCancelEndsTheTransferAndItsLeftoversAreSwallowed) {
  ReceiverDriver d;
  EXPECT_EQ(d.Send(FramesFor(Pattern(3000), false)[0]), kAck);
  d.Send("\x18\x18\x18");
  EXPECT_EQ(d.rx.State(), BlockReceiver::Outcome::Cancelled);
  EXPECT_TRUE(d.rx.CancelledByHost());
  // The last CAN still belongs to the transfer although it is over. The "+" that follows is not
  // taken, so the caller can treat it as the start of a command.
  EXPECT_TRUE(d.taken);
  d.Send("+");
  EXPECT_FALSE(d.taken) << "the next command belongs to the printer again";
  EXPECT_TRUE(d.rx.Finished());
}

TEST(BlockReceiver, SingleCanIsNoCancel) {
  ReceiverDriver d;
  const auto frames = FramesFor(Pattern(1500), false);
  EXPECT_EQ(d.Send(frames[0]), kAck);
  // A lone CAN before a block is dropped without an answer: the whole string brings one ACK.
  EXPECT_EQ(d.Send("\x18" + frames[1]), kAck);
  EXPECT_EQ(d.Send(kEot), kAck);
  EXPECT_EQ(d.rx.State(), BlockReceiver::Outcome::Stored);
}

// --- faults -------------------------------------------------------------------------------

TEST(BlockReceiverFaults, NakRefusesTheBlockKTimesThenTakesIt) {
  // Blocks are counted from 1, so nakBlock 2 is frames[1]. It is refused three times and taken at
  // the fourth try.
  ReceiverDriver d(Faults{.nakBlock = 2, .nakTimes = 3});
  const auto frames = FramesFor(Pattern(3000), false);
  EXPECT_EQ(d.Send(frames[0]), kAck);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.Send(frames[1]), kNak);
  EXPECT_EQ(d.Send(frames[1]), kAck);
  EXPECT_EQ(d.Send(frames[2]), kAck);
  EXPECT_EQ(d.Send(kEot), kAck);
  EXPECT_EQ(d.rx.Image().data, Pattern(3000));
}

TEST(BlockReceiverFaults, CancelAnswersTheBlockWithCanCan) {
  ReceiverDriver d(Faults{.cancelAtBlock = 2});
  const auto frames = FramesFor(Pattern(3000), false);
  EXPECT_EQ(d.Send(frames[0]), kAck);
  EXPECT_EQ(d.Send(frames[1]), kCanCan);
  EXPECT_EQ(d.rx.State(), BlockReceiver::Outcome::Cancelled);
  d.Send(kAck);  // the sender's answer to the cancel
  EXPECT_TRUE(d.taken);
  EXPECT_FALSE(d.rx.CancelledByHost()) << "the printer cancelled, not the host";
}

TEST(BlockReceiverFaults, LostAckMakesTheSenderRepeatAndTheDataIsKeptOnce) {
  ReceiverDriver d(Faults{.loseAckAtBlock = 1});
  const auto frames = FramesFor(Pattern(1500), false);
  // The block is stored although no answer goes out. Its repeat carries the number just taken, so
  // it is acknowledged and its data is not added again.
  EXPECT_EQ(d.Send(frames[0]), "");
  EXPECT_EQ(d.Send(frames[0]), kAck);
  EXPECT_EQ(d.Send(frames[1]), kAck);
  EXPECT_EQ(d.Send(kEot), kAck);
  EXPECT_EQ(d.rx.Image().data, Pattern(1500));
}

TEST(BlockReceiverFaults, NeverAcknowledgesTheEnd) {
  ReceiverDriver d(Faults{.neverAckEot = true});
  EXPECT_EQ(d.Send(FramesFor({}, false)[0]), kAck);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(d.Send(kEot), kNak);
  EXPECT_EQ(d.rx.State(), BlockReceiver::Outcome::Running);
  // One timer call after ten silent seconds ends the transfer, without a reply.
  EXPECT_EQ(d.Wait(10s), "");
  EXPECT_EQ(d.rx.State(), BlockReceiver::Outcome::GaveUp) << "the sender has gone";
}

TEST(BlockReceiverFaults, StartOnlyAnswersEveryBlockWithAnotherRequestForEver) {
  ReceiverDriver d(Faults{.startOnly = true});
  EXPECT_EQ(d.first, "C");
  const auto frames = FramesFor(Pattern(1500), false);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.Send(frames[0]), "C");
  int requests = 0;
  // A hundred requests go well past the sixty at which a receiver without this fault gives up.
  for (int i = 0; i < 100; ++i)
    if (d.Wait(1000ms) == "C") ++requests;
  EXPECT_EQ(requests, 100) << "it never gives up asking";
  EXPECT_EQ(d.rx.State(), BlockReceiver::Outcome::Running);
  d.Send("\x18\x18\x18");
  EXPECT_EQ(d.rx.State(), BlockReceiver::Outcome::Cancelled) << "the sender's three CANs still end it";
}

TEST(BlockReceiverFaults, StopAnswersNothingFromTheBlockOn) {
  ReceiverDriver d(Faults{.stopAtBlock = 2});
  const auto frames = FramesFor(Pattern(3000), false);
  EXPECT_EQ(d.Send(frames[0]), kAck);
  EXPECT_EQ(d.Send(frames[1]), "");
  EXPECT_EQ(d.Send(frames[1]), "");
  // The start of a block followed by a second of silence would normally bring a NAK. Bytes are
  // still read in this state, which is why the CANs below end the transfer.
  EXPECT_EQ(d.Send("\x02\x03"), "");
  EXPECT_EQ(d.Wait(1000ms), "") << "not even a NAK for a broken block";
  d.Send("\x18\x18\x18");
  EXPECT_EQ(d.rx.State(), BlockReceiver::Outcome::Cancelled);
}

}  // namespace
}  // namespace quillon::sim

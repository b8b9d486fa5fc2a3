#include "ports/LinkClaim.h"

#include <gtest/gtest.h>

#include <future>

namespace quillon::test {
namespace {

bool UsableOnAnotherThread(const LinkOwnership& link) {
  return std::async(std::launch::async, [&link] { return link.UsableHere(); }).get();
}

TEST(LinkOwnership, OnlyTheBoundThreadMayUseAClaimedLink) {
  LinkOwnership link;
  EXPECT_TRUE(link.UsableHere());
  LinkClaim claim = link.Claim();
  ASSERT_TRUE(claim);
  EXPECT_FALSE(link.Claim());
  // Claimed but not yet bound (the worker has not started): nobody, not even the claimer.
  EXPECT_FALSE(link.UsableHere());
  EXPECT_FALSE(UsableOnAnotherThread(link));
  claim.BindToThisThread();
  EXPECT_TRUE(link.UsableHere());
  EXPECT_FALSE(UsableOnAnotherThread(link));
  claim.Release();
  EXPECT_FALSE(link.Claimed());
  EXPECT_TRUE(UsableOnAnotherThread(link));
}

TEST(LinkOwnership, AnOldClaimNeverReleasesANewerOne) {
  LinkOwnership link;
  int notices = 0;
  link.SetObserver([&notices] { ++notices; });
  LinkClaim first = link.Claim();
  LinkClaim stale = std::move(first);
  stale.Release();
  LinkClaim second = link.Claim();
  ASSERT_TRUE(second);
  stale.Release();
  first.Release();  // moved from: holds nothing
  EXPECT_TRUE(link.Claimed());
  EXPECT_EQ(notices, 3);  // claimed, released, claimed
  link.SetObserver(nullptr);
}

}  // namespace
}  // namespace quillon::test

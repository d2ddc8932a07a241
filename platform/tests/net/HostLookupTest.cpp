// Host lookups: the system's answer for localhost, a replaced resolver's order and failures,
// the background lookup's answer as a queued task and its cancel, and the own addresses.
#include "platform/net/HostLookup.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/net/Socket.h"
#include "platform/testing/TestResolver.h"

namespace {

using namespace platform;
using platformtest::CLookupGate;
using platformtest::CScopedResolver;
using platformtest::HostAnswer;
using platformtest::HostFailure;

// Checks lookups that answer at once through HostByName and lookups that run in the background
// through CHostLookup. A scoped resolver stands in for the system's one in the tests that need
// fixed answers. In the background tests the answer becomes a task on a local queue, so the order
// is start, wait for the lookup to finish, then run the queue by hand, and the callback may run
// only in that last step. The two addresses here come from ranges reserved for documentation.
const uint32_t kFirst = MakeAddress(192, 0, 2, 7);
const uint32_t kSecond = MakeAddress(198, 51, 100, 9);

TEST(HostLookup, LocalhostIsTheLoopbackAddress) {
    CHostAnswer answer = HostByName("localhost");
    ASSERT_EQ(answer.nError, 0u);
    ASSERT_FALSE(answer.entry.addresses.empty());
    EXPECT_EQ(answer.entry.addresses.front(), MakeAddress(127, 0, 0, 1));
}

TEST(HostLookup, AnUnknownNameIsNotFound) {
    // Cleared first, so the later check proves that the failed lookup itself set the last error.
    SetLastSocketError(0);
    CHostAnswer answer = HostByName("no-such-host.invalid");
    // The .invalid ending is reserved and never resolves, but a machine that can't reach a name
    // server may answer with try again.
    EXPECT_TRUE(answer.nError == kHostNotFound || answer.nError == kHostTryAgain) << answer.nError;
    EXPECT_EQ(LastSocketError(), answer.nError);
}

TEST(HostLookup, TheReplacedResolverAnswersInItsOrder) {
    CScopedResolver resolver([](const std::string& strName) {
        EXPECT_EQ(strName, "two.example");
        return HostAnswer({kFirst, kSecond});
    });
    CHostAnswer answer = HostByName("two.example");
    EXPECT_EQ(answer.entry.addresses, (std::vector<uint32_t>{kFirst, kSecond}));
}

TEST(HostLookup, FailuresAndEmptyAnswers) {
    {
        CScopedResolver resolver([](const std::string&) { return HostFailure(kHostNotFound); });
        EXPECT_EQ(HostByName("x").nError, kHostNotFound);
        EXPECT_EQ(LastSocketError(), kHostNotFound);
    }
    CScopedResolver resolver([](const std::string&) { return HostAnswer({}); });
    // An answer without an error but with no addresses is turned into the no-data error.
    EXPECT_EQ(HostByName("x").nError, kHostNoData);
}

TEST(HostLookup, TheBackgroundAnswerComesAsAQueuedTask) {
    CScopedResolver resolver([](const std::string&) { return HostAnswer({kSecond, kFirst}); });
    CTaskQueue queue;
    std::vector<uint32_t> got;
    uint32_t nMessage = 0;
    auto pLookup = CHostLookup::Start("n", [&](const CHostAnswer& answer) {
        got = answer.entry.addresses;
        nMessage = CurrentMessage();
    }, 1216, &queue);
    ASSERT_TRUE(WaitForHostLookups(5000));
    EXPECT_TRUE(got.empty());  // nothing before the queue runs
    EXPECT_EQ(queue.RunPending(), 1u);
    EXPECT_EQ(got, (std::vector<uint32_t>{kSecond, kFirst}));
    EXPECT_EQ(nMessage, 1216u);
    EXPECT_FALSE(pLookup->IsCancelled());
}

TEST(HostLookup, CancelDropsTheLateAnswerAndReleasesTheOwnersState) {
    CLookupGate gate;
    CScopedResolver resolver(gate.Resolver(HostAnswer({kFirst})));
    CTaskQueue queue;
    auto pOwner = std::make_shared<int>(0);
    auto pLookup = CHostLookup::Start(
        "slow", [pOwner](const CHostAnswer&) { ++*pOwner; }, 1216, &queue);
    // The lookup must already be inside the resolver, or the cancel wouldn't meet an answer still
    // on its way.
    ASSERT_TRUE(gate.WaitEntered(1));
    pLookup->Cancel();
    EXPECT_TRUE(pLookup->IsCancelled());
    EXPECT_EQ(pOwner.use_count(), 1);  // the callback and what it holds went at once
    gate.Open();
    ASSERT_TRUE(WaitForHostLookups(5000));
    queue.RunPending();
    EXPECT_EQ(*pOwner, 0);
}

TEST(HostLookup, CancelAfterTheAnswerWasQueued) {
    CScopedResolver resolver([](const std::string&) { return HostAnswer({kFirst}); });
    CTaskQueue queue;
    int nCalls = 0;
    auto pLookup = CHostLookup::Start("n", [&](const CHostAnswer&) { ++nCalls; }, 1216, &queue);
    ASSERT_TRUE(WaitForHostLookups(5000));
    EXPECT_EQ(queue.PendingCount(), 1u);
    // The answer is already a task in the queue, so the cancel has to hold when that task runs,
    // even with the caller's handle gone.
    pLookup->Cancel();
    pLookup.reset();  // the owner may go too
    queue.RunPending();
    EXPECT_EQ(nCalls, 0);
}

TEST(HostLookup, OwnAddressesLeaveLoopbackOut) {
    // Addresses are in network order, so the first byte in memory is the first number, whatever
    // the host's byte order.
    for (uint32_t nAddress : OwnAddresses())
        EXPECT_NE(reinterpret_cast<const uint8_t*>(&nAddress)[0], 127) << AddressToDotted(nAddress);
}

}  // namespace

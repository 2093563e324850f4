#include "TurnLock.h"
#include "RunTask.h"

#include <atomic>
#include <gtest/gtest.h>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace {

// One waiting to take the lock whole goes before shared takers that come after it, however many keep coming:
// saves back to back no longer keep an exclusive change waiting.
TEST(TurnLockTest, AWholeTakerGoesBeforeLaterSharedOnes)
{
    TurnLock lock;
    std::atomic<int> order{0};
    int wholeAt = -1;
    std::vector<int> sharedAt(4, -1);

    std::shared_lock first(lock);
    std::thread whole([&] {
        std::unique_lock hold(lock);
        wholeAt = order++;
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return lock.waitingWhole() == 1; }));
    std::vector<std::thread> later;
    for (int i = 0; i < 4; ++i)
        later.emplace_back([&, i] {
            std::shared_lock hold(lock);
            sharedAt[size_t(i)] = order++;
        });
    first.unlock();
    whole.join();
    for (std::thread& t : later)
        t.join();
    EXPECT_EQ(wholeAt, 0);
    for (const int at : sharedAt)
        EXPECT_GT(at, 0);
}

} // namespace

/*
 * Tests how a CancelToken and its copies share one cancelled state, which runs each registered
 * callback at most once, and how that state wakes a sleepFor run through TestSupport::runTask. It
 * covers callback removal by id, by CancelScope, and deferral through cancelLater.
 */
#include "core/CancelToken.h"
#include "RunTask.h"
#include "core/Error.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(CancelToken, CallbacksRunOnceOnCancelAndAtOnceWhenAlreadyCancelled)
{
    CancelToken token;
    int first = 0, removed = 0, late = 0;
    token.onCancel([&] { ++first; });
    const quint64 id = token.onCancel([&] { ++removed; });
    token.removeCallback(id);
    CancelToken copy = token; // copies share the state
    EXPECT_FALSE(copy.isCancelled());
    // Cancelling through the copy and then the original runs the callbacks only once, so first
    // ends at 1.
    copy.cancel();
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(removed, 0);
    // Registering on a token that is already cancelled runs the callback at once and returns id 0.
    EXPECT_EQ(token.onCancel([&] { ++late; }), 0u);
    EXPECT_EQ(late, 1);
    EXPECT_THROW(token.throwIfCancelled(), CancelledError);
}

// From a destructor the cancel waits for the event loop, so that nothing it resumes runs inside the destruction.
TEST(CancelToken, CancelLaterCancelsOnTheEventLoop)
{
    CancelToken token;
    int calls = 0;
    token.onCancel([&] { ++calls; });
    token.cancelLater();
    // Until the event loop turns, the token stays uncancelled and no callback has run.
    EXPECT_FALSE(token.isCancelled());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return token.isCancelled(); }));
    EXPECT_EQ(calls, 1);
}

TEST(CancelToken, ScopeRemovesItsCallback)
{
    CancelToken token;
    int calls = 0;
    {
        CancelScope scope(token, [&] { ++calls; });
    }
    token.cancel();
    EXPECT_EQ(calls, 0);
}

TEST(CancelToken, SleepRunsItsCourseOrWakesEarlyOnCancel)
{
    // sleepFor yields true when the full delay passes and false when a cancel wakes it.
    EXPECT_TRUE(TestSupport::runTask(sleepFor(10ms)));

    CancelToken token;
    QTimer::singleShot(20ms, [token] { token.cancel(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(TestSupport::runTask(sleepFor(30s, token)));
    // Well under the 30 s asked for, so the 20 ms cancel did the waking.
    EXPECT_LT(clock.elapsed(), 10000);

    // A cancel from another thread wakes the sleep too; the thread starts once the sleep runs.
    CancelToken other;
    std::thread canceller;
    QTimer::singleShot(0, [&canceller, other] { canceller = std::thread([other] { other.cancel(); }); });
    EXPECT_FALSE(TestSupport::runTask(sleepFor(30s, other)));
    canceller.join();

    CancelToken cancelled;
    cancelled.cancel();
    // A token cancelled before the sleep starts also makes it return false.
    EXPECT_FALSE(TestSupport::runTask(sleepFor(30s, cancelled)));
}

} // namespace

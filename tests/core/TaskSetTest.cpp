#include "core/TaskSet.h"
#include "RunTask.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

using TestSupport::waitUntil;

namespace {

// Sleeps up to a minute unless woken, then notes how it ended.
QCoro::Task<void> nap(std::shared_ptr<QStringList> log, QString name, CancelToken cancel)
{
    const bool slept = co_await sleepFor(std::chrono::minutes(1), cancel);
    *log << name + (slept ? QStringLiteral(" slept") : QStringLiteral(" woken"));
}

QCoro::Task<void> brief(std::shared_ptr<QStringList> log, QString name)
{
    co_await sleepFor(std::chrono::milliseconds(20));
    *log << name + QStringLiteral(" done");
}

QCoro::Task<void> instant(std::shared_ptr<QStringList> log)
{
    *log << QStringLiteral("instant");
    co_return;
}

TEST(TaskSet, RunningFollowsTheTasksItHolds)
{
    auto log = std::make_shared<QStringList>();
    TaskSet tasks;
    EXPECT_FALSE(tasks.running());
    tasks.add(instant(log));
    EXPECT_FALSE(tasks.running());
    tasks.add(brief(log, QStringLiteral("a")));
    tasks.add(brief(log, QStringLiteral("b")));
    EXPECT_TRUE(tasks.running());
    ASSERT_TRUE(waitUntil([&] { return !tasks.running(); }));
    EXPECT_EQ(*log, (QStringList{QStringLiteral("instant"), QStringLiteral("a done"), QStringLiteral("b done")}));
}

TEST(TaskSet, GoingAwayCancelsTheRunningTasksAndLetsTheUncancellableOnesFinish)
{
    auto log = std::make_shared<QStringList>();
    CancelToken own;
    CancelToken finishedEarlier;
    {
        TaskSet tasks;
        tasks.add(nap(log, QStringLiteral("shared"), tasks.token()));
        tasks.add(nap(log, QStringLiteral("own"), own), own);
        tasks.add(instant(log), finishedEarlier);
        tasks.add(brief(log, QStringLiteral("save")));
        EXPECT_EQ(log->size(), 1);
    }
    EXPECT_TRUE(own.isCancelled());
    EXPECT_FALSE(finishedEarlier.isCancelled());
    ASSERT_TRUE(waitUntil([&] { return log->size() == 4; }));
    log->sort();
    EXPECT_EQ(*log, (QStringList{QStringLiteral("instant"), QStringLiteral("own woken"), QStringLiteral("save done"),
                                 QStringLiteral("shared woken")}));
}

} // namespace

#include "core/SerialLane.h"
#include "RunTask.h"
#include "core/Error.h"
#include "core/SerialLanes.h"

#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

// Takes a turn, notes its name, then holds the turn until `held` says to let go.
QCoro::Task<void> work(SerialLane& lane, QString name, QStringList& log, CancelToken cancel, const bool& holding)
{
    try {
        SerialLane::Turn turn = co_await lane.next(cancel);
        log << name;
        while (holding)
            co_await sleepFor(std::chrono::milliseconds(5));
    } catch (const CancelledError&) {
        log << name + QStringLiteral(" cancelled");
    }
}

TEST(SerialLane, TurnsComeInOrderAndACancelledOneDoesNotBreakTheOrder)
{
    SerialLane lane;
    QStringList log;
    bool holding = true;
    CancelToken secondCancel;
    auto first = work(lane, QStringLiteral("first"), log, {}, holding);
    auto second = work(lane, QStringLiteral("second"), log, secondCancel, holding);
    auto third = work(lane, QStringLiteral("third"), log, {}, holding);
    ASSERT_TRUE(waitUntil([&] { return log == QStringList{QStringLiteral("first")}; }));
    EXPECT_TRUE(lane.busy());

    // The second gives up while the first still holds the lane; the third keeps waiting for the first.
    secondCancel.cancel();
    ASSERT_TRUE(waitUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log.last(), QStringLiteral("second cancelled"));
    EXPECT_FALSE(waitUntil([&] { return log.size() > 2; }, std::chrono::milliseconds(50)));

    holding = false;
    runTask(std::move(first));
    runTask(std::move(second));
    runTask(std::move(third));
    EXPECT_EQ(log, (QStringList{QStringLiteral("first"), QStringLiteral("second cancelled"), QStringLiteral("third")}));
    EXPECT_FALSE(lane.busy());
}

TEST(SerialLane, AFreeTurnComesAtOnceAndACancelledWaitThrowsFromAnyThread)
{
    SerialLane lane;
    CancelToken cancelled;
    cancelled.cancel();
    // Nobody ahead: the turn is there, whatever the token says.
    std::optional<SerialLane::Turn> held = runTask(lane.next(cancelled));
    EXPECT_TRUE(lane.busy());

    CancelToken fromThread;
    auto waiting = lane.next(fromThread);
    std::thread([fromThread] { fromThread.cancel(); }).join();
    EXPECT_THROW(runTask(std::move(waiting)), CancelledError);

    // The lane frees up once the holder lets go, and a later turn comes.
    held.reset();
    runTask(lane.next());
    EXPECT_FALSE(lane.busy());
}

// A lane with a turn outstanding stays, however many other keys are asked for meanwhile; an idle one nobody
// holds makes room.
TEST(SerialLanes, ABusyLaneStaysWhileOthersComeAndGo)
{
    SerialLanes lanes;
    QStringList log;
    bool holding = true;
    auto first = work(*lanes.lane(QStringLiteral("a")), QStringLiteral("first"), log, {}, holding);
    ASSERT_TRUE(waitUntil([&] { return !log.isEmpty(); }));
    const std::weak_ptr<SerialLane> idle = lanes.lane(QStringLiteral("b"));
    (void)lanes.lane(QStringLiteral("c"));
    EXPECT_TRUE(idle.expired());

    auto second = work(*lanes.lane(QStringLiteral("a")), QStringLiteral("second"), log, {}, holding);
    EXPECT_FALSE(waitUntil([&] { return log.size() > 1; }, std::chrono::milliseconds(50)));
    holding = false;
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(log, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

} // namespace

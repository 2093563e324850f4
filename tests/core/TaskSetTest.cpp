#include "core/TaskSet.h"
#include "RunTask.h"

#include <QPointer>
#include <QStringList>
#include <coroutine>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using TestSupport::waitUntil;
using namespace Qt::Literals::StringLiterals;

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

QCoro::Task<int> counted(std::shared_ptr<QStringList> log)
{
    co_await sleepFor(std::chrono::milliseconds(30));
    *log << QStringLiteral("counted");
    co_return 1;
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
    tasks.add(counted(log));
    EXPECT_TRUE(tasks.running());
    ASSERT_TRUE(waitUntil([&] { return !tasks.running(); }));
    EXPECT_EQ(*log, (QStringList{QStringLiteral("instant"), QStringLiteral("a done"), QStringLiteral("b done"),
                                 QStringLiteral("counted")}));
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
    ASSERT_TRUE(waitUntil([&] { return log->size() == 4; }));
    EXPECT_TRUE(own.isCancelled());
    EXPECT_FALSE(finishedEarlier.isCancelled());
    log->sort();
    EXPECT_EQ(*log, (QStringList{QStringLiteral("instant"), QStringLiteral("own woken"), QStringLiteral("save done"),
                                 QStringLiteral("shared woken")}));
}

// Resumes its waiter inside ring(), as an aborted network reply does inside cancel().
struct Bell {
    struct Wait {
        Bell* bell;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { bell->waiting = handle; }
        void await_resume() const noexcept {}
    };
    std::coroutine_handle<> waiting;
    Wait wait() { return {this}; }
    void ring()
    {
        if (auto handle = std::exchange(waiting, {}))
            handle.resume();
    }
};

// Owns its tasks as a model does, with members that its destructor tears down before the set goes.
class Owner : public QObject {
public:
    TaskSet tasks;
    std::unique_ptr<QString> name = std::make_unique<QString>(QStringLiteral("owner"));
};

QCoro::Task<void> ownerNap(Owner* owner, std::shared_ptr<QStringList> log)
{
    QPointer<Owner> self(owner);
    Bell bell;
    CancelScope scope(owner->tasks.token(), [&bell] { bell.ring(); });
    co_await bell.wait();
    *log << (self ? *self->name + QStringLiteral(" still there") : QStringLiteral("owner gone"));
}

TEST(TaskSet, ATaskWokenByItsOwnersEndFindsTheOwnerGone)
{
    auto log = std::make_shared<QStringList>();
    auto* owner = new Owner;
    owner->tasks.add(ownerNap(owner, log));
    delete owner;
    ASSERT_TRUE(waitUntil([&] { return !log->isEmpty(); }));
    EXPECT_EQ(*log, QStringList{QStringLiteral("owner gone")});
}

// A fetch as a model starts one: waits for its answer (or its cancel), then hands the answer on only while it is
// still the latest. `answer` is rung by the test.
QCoro::Task<void> fetch(TaskSet::Latest ticket, Bell* answer, QString result, std::shared_ptr<QStringList> log)
{
    CancelScope scope(ticket.token(), [answer] { answer->ring(); });
    co_await answer->wait();
    if (!ticket.current()) {
        *log << result + QStringLiteral(" dropped");
        co_return;
    }
    *log << result + QStringLiteral(" shown");
}

TEST(TaskSet, UnderOneKeyTheLatestWinsAndOtherKeysRunOn)
{
    auto log = std::make_shared<QStringList>();
    Bell first, second, other;
    TaskSet tasks;
    tasks.latest("list", [&](TaskSet::Latest t) { return fetch(std::move(t), &first, QStringLiteral("1"), log); });
    tasks.latest("count", [&](TaskSet::Latest t) { return fetch(std::move(t), &other, QStringLiteral("c"), log); });
    // The second load under "list" cancels the first, which finds itself overtaken even though it is resumed
    // inside the cancel.
    tasks.latest("list", [&](TaskSet::Latest t) { return fetch(std::move(t), &second, QStringLiteral("2"), log); });
    EXPECT_EQ(*log, QStringList{QStringLiteral("1 dropped")});
    second.ring();
    other.ring();
    EXPECT_EQ(*log, (QStringList{QStringLiteral("1 dropped"), QStringLiteral("2 shown"), QStringLiteral("c shown")}));
    EXPECT_FALSE(tasks.running());
}

// As fetch(), but deaf to its cancel: it ends only when its answer comes.
QCoro::Task<void> stubbornFetch(TaskSet::Latest ticket, Bell* answer, QString result, std::shared_ptr<QStringList> log)
{
    co_await answer->wait();
    *log << result + (ticket.current() ? QStringLiteral(" shown") : QStringLiteral(" dropped"));
}

TEST(TaskSet, AKeyIsForgottenOnceEveryTaskUnderItEndedAndTheLatestStillWins)
{
    auto log = std::make_shared<QStringList>();
    TaskSet tasks;
    // Keys used once each, as a picture's address is.
    std::vector<Bell> answers(500);
    for (std::size_t i = 0; i < answers.size(); ++i)
        tasks.latest("picture " + std::to_string(i),
                     [&](TaskSet::Latest t) { return fetch(std::move(t), &answers[i], QString::number(i), log); });
    EXPECT_EQ(tasks.keys(), answers.size());
    for (Bell& answer : answers)
        answer.ring();
    EXPECT_EQ(log->size(), qsizetype(answers.size()));
    EXPECT_EQ(log->count(QStringLiteral("7 shown")), 1);
    EXPECT_EQ(tasks.keys(), 0u);

    // An overtaken task that has not ended yet keeps its key, and stays stale when a third task takes the key.
    log->clear();
    Bell first, second, third;
    tasks.latest("list", [&](TaskSet::Latest t) { return stubbornFetch(std::move(t), &first, u"1"_s, log); });
    tasks.latest("list", [&](TaskSet::Latest t) { return fetch(std::move(t), &second, u"2"_s, log); });
    second.ring();
    EXPECT_TRUE(tasks.running("list"));
    tasks.latest("list", [&](TaskSet::Latest t) { return fetch(std::move(t), &third, u"3"_s, log); });
    first.ring();
    EXPECT_TRUE(tasks.running("list"));
    third.ring();
    EXPECT_EQ(*log, (QStringList{u"2 shown"_s, u"1 dropped"_s, u"3 shown"_s}));
    EXPECT_FALSE(tasks.running("list"));
    EXPECT_EQ(tasks.keys(), 0u);

    // A key used again after it was forgotten starts afresh, and its ticket is current.
    tasks.latest("list", [&](TaskSet::Latest t) { return fetch(std::move(t), &first, u"4"_s, log); });
    first.ring();
    EXPECT_EQ(log->last(), u"4 shown"_s);
}

TEST(TaskSet, ALatestTaskResumedAfterItsSetWentIsNotCurrent)
{
    auto log = std::make_shared<QStringList>();
    Bell answer;
    {
        TaskSet tasks;
        tasks.latest("list", [&](TaskSet::Latest t) { return fetch(std::move(t), &answer, QStringLiteral("1"), log); });
    }
    // The set's cancel is posted; the answer that comes first must not reach the owner either.
    answer.ring();
    EXPECT_EQ(*log, QStringList{QStringLiteral("1 dropped")});
}

} // namespace

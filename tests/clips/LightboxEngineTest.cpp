#include "clips/LightboxEngine.h"
#include "FakePlayer.h"
#include "RunTask.h"

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TestSupport::FakePlayer;

namespace {

class LightboxEngineTest : public ::testing::Test {
protected:
    LightboxEngineTest()
    {
        auto made = std::make_unique<FakePlayer>();
        player = made.get();
        engine = std::make_unique<LightboxEngine>(std::move(made));
    }

    // Loads a video with the range and lets the opening settle, as a host does on appearing.
    void open(ClipRange range = {10, 14}, const QString& name = u"a.mp4"_s)
    {
        engine->load(Endpoint{QUrl(u"http://127.0.0.1:1/flights/"_s + name), {{u"Authorization"_s, u"Bearer t"_s}}},
                     range);
        player->completeSeek();
        QCoreApplication::processEvents();
    }

    FakePlayer* player = nullptr;
    std::unique_ptr<LightboxEngine> engine;
};

TEST_F(LightboxEngineTest, StartsMutedEmptyAndObservesOnce)
{
    EXPECT_TRUE(player->isMuted());
    EXPECT_EQ(engine->current(), 0);
    EXPECT_TRUE(std::isnan(engine->assetDuration()));
    EXPECT_EQ(engine->bounds, (ClipRange{0, 1}));
    EXPECT_FALSE(engine->loadedURL());

    engine->startObserving();
    engine->startObserving();
    EXPECT_TRUE(engine->isObserving());
    engine->teardown();
    EXPECT_FALSE(engine->isObserving());
    // Tearing down without an observer only pauses.
    player->play();
    engine->teardown();
    EXPECT_FALSE(player->isPlaying());
    engine->startObserving();
    EXPECT_TRUE(engine->isObserving());
}

// The range loaded last is on screen once its video has played a tenth of a second from where it opened or its
// seek landed (a first report may come before the picture; paused, that report is the picture), or once its video
// failed.
TEST_F(LightboxEngineTest, SaysWhenTheRangeLoadedLastIsOnScreen)
{
    QSignalSpy shown(engine.get(), &LightboxEngine::rangeShown);
    engine->load(Endpoint{QUrl(u"http://127.0.0.1:1/flights/a.mp4"_s)}, {10, 14});
    EXPECT_EQ(shown.count(), 0);
    player->setTime(10);
    player->setTime(10);
    EXPECT_EQ(shown.count(), 0) << "opened, but not seen playing yet";
    player->setTime(10.1);
    EXPECT_EQ(shown.count(), 1);
    player->setTime(10.2);
    EXPECT_EQ(shown.count(), 1) << "once per load";

    engine->load(Endpoint{QUrl(u"http://127.0.0.1:1/flights/a.mp4"_s)}, {20, 24});
    player->setTime(10.2); // a time of the old range while the seek runs
    EXPECT_EQ(shown.count(), 1);
    player->completeSeek();
    QCoreApplication::processEvents();
    player->setTime(20.05);
    EXPECT_EQ(shown.count(), 1) << "landed, but barely seen";
    player->setTime(20.1);
    EXPECT_EQ(shown.count(), 2);

    engine->load(Endpoint{QUrl(u"http://127.0.0.1:1/flights/c.mp4"_s)}, {5, 9});
    player->pause();
    player->setTime(5);
    EXPECT_EQ(shown.count(), 3) << "paused on its first picture";

    // A first report that comes late, the video already well into the range, says that it has played.
    engine->load(Endpoint{QUrl(u"http://127.0.0.1:1/flights/d.mp4"_s)}, {30, 34});
    player->setTime(30.4);
    EXPECT_EQ(shown.count(), 4);

    engine->load(Endpoint{QUrl(u"http://127.0.0.1:1/flights/b.mp4"_s)}, {1, 4});
    player->fail(ByteReader::Failure::of(ByteReader::Failure::Kind::Status, 404));
    EXPECT_EQ(shown.count(), 5);
}

TEST_F(LightboxEngineTest, TickLoopsLeavesAndWaits)
{
    struct Case {
        const char* name;
        double t;
        bool seeking, scrubbing, handler;
        bool loops, handsOver;
    };
    const Case cases[] = {
        {"inside", 12, false, false, false, false, false},
        {"exactly the end", 14, false, false, false, false, false},
        {"just past the end", 14.01, false, false, false, true, false},
        {"exactly 1.5 s before the start", 8.5, false, false, false, false, false},
        {"within the lead-in", 9.2, false, false, false, false, false},
        {"earlier than the lead-in", 8.49, false, false, false, true, false},
        {"past the end with a handler", 15, false, false, true, false, true},
        {"before the range with a handler", 2, false, false, true, false, true},
        {"past the end while seeking", 15, true, false, true, false, false},
        {"past the end while scrubbing", 15, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        int handed = 0;
        engine->onSegmentEnd = c.handler ? std::function<void()>([&] { ++handed; }) : nullptr;
        if (c.seeking)
            engine->seek(11);
        engine->scrubbing = c.scrubbing;
        const qsizetype seeksReady = player->seeks().size();
        engine->tick(c.t);
        EXPECT_EQ(engine->current(), c.t) << "every finite time is published";
        EXPECT_EQ(player->seeks().size() - seeksReady, c.loops ? 1 : 0);
        if (c.loops) {
            EXPECT_EQ(player->seeks().last().target, 10);
        }
        EXPECT_EQ(handed, c.handsOver ? 1 : 0);
        engine->scrubbing = false;
        player->completeSeek();
        QCoreApplication::processEvents();
    }
}

TEST_F(LightboxEngineTest, NonFiniteTimesChangeNothing)
{
    open();
    engine->tick(12);
    for (const double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        engine->tick(bad);
        EXPECT_EQ(engine->current(), 12);
    }
    EXPECT_TRUE(player->seeks().isEmpty());
}

TEST_F(LightboxEngineTest, AHandlerThatDoesNotSeekIsCalledOnEveryTickOutside)
{
    open();
    int handed = 0;
    engine->onSegmentEnd = [&] { ++handed; };
    player->setTime(20);
    engine->startObserving();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return handed >= 3; }, std::chrono::seconds(2)));
    EXPECT_TRUE(player->seeks().isEmpty());
}

TEST_F(LightboxEngineTest, ASeekDuringASeekIsDroppedAndItsCompletionFreesTheNext)
{
    open();
    engine->seek(11);
    EXPECT_TRUE(engine->isSeeking());
    engine->seek(12);
    ASSERT_EQ(player->seeks().size(), 1);
    EXPECT_EQ(player->seeks().last().target, 11);
    // A seek that completes unfinished still frees the engine.
    player->completeSeek(false);
    EXPECT_FALSE(engine->isSeeking());
    engine->seek(13);
    EXPECT_EQ(player->seeks().size(), 2);
}

TEST_F(LightboxEngineTest, LoadingTheSameAddressOnlySeeksAnotherReplacesTheVideo)
{
    open({10, 14});
    ASSERT_EQ(player->loads().size(), 1);
    EXPECT_EQ(player->loads().last().start, 10);
    EXPECT_EQ(player->loads().last().headerFields.value(u"Authorization"_s), u"Bearer t"_s);
    EXPECT_TRUE(player->isPlaying());
    player->setDuration(100);
    EXPECT_EQ(engine->assetDuration(), 100);

    // The same video while a seek is in flight: seeks anyway, keeps the duration.
    engine->seek(12);
    player->pause();
    engine->load(Endpoint{*engine->loadedURL()}, {30, 40});
    EXPECT_EQ(player->loads().size(), 1);
    EXPECT_EQ(player->seeks().last().target, 30);
    EXPECT_EQ(engine->bounds, (ClipRange{30, 40}));
    EXPECT_EQ(engine->assetDuration(), 100);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(engine->isSeeking());
    // The replaced seek's completion does not end the newer one.
    QCoreApplication::processEvents();
    EXPECT_TRUE(engine->isSeeking());
    player->completeSeek();
    EXPECT_FALSE(engine->isSeeking());

    std::vector<double> published;
    QObject::connect(engine.get(), &LightboxEngine::assetDurationChanged, [&](double d) { published.push_back(d); });
    engine->load(Endpoint{QUrl(u"http://127.0.0.1:1/flights/b.mp4"_s)}, {1, 3});
    EXPECT_EQ(player->loads().size(), 2);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(std::isnan(published[0]));
    EXPECT_TRUE(std::isnan(engine->assetDuration()));
    player->setDuration(50);
    EXPECT_EQ(engine->assetDuration(), 50);
}

TEST_F(LightboxEngineTest, AFailedLoadFreesTheSeekAndTheAddress)
{
    open();
    engine->seek(12);
    const QUrl address = *engine->loadedURL();
    player->fail(ByteReader::Failure::of(ByteReader::Failure::Kind::Unknown));
    EXPECT_FALSE(engine->isSeeking());
    EXPECT_FALSE(engine->loadedURL());
    // Loading the same address again opens it anew instead of seeking a broken video.
    engine->load(Endpoint{address}, {10, 14});
    EXPECT_EQ(player->loads().size(), 2);
    // Ticks loop again after the failure.
    engine->tick(20);
    EXPECT_EQ(player->seeks().last().target, 10);
}

} // namespace

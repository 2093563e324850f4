#include "StandinTestSupport.h"
#include "StoriesTestSupport.h"
#include "platform/MpvPlayer.h"
#include "stories/SegmentPlayer.h"
#include "stories/StoryPlayer.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace StoriesTest;

namespace {

// The engines on libmpv without audio output, playing 20 s proxies from a stand-in library that requires a
// token.
class StoryPlayerMpvTest : public StandinTest::StandinFixture, public EngineHarness {
protected:
    void SetUp() override
    {
        StandinTest::StandinFixture::SetUp();
        StandinLibrary::Options options;
        options.auth = StandinLibrary::Options::Auth::token;
        options.token = u"s3cret"_s;
        restart(options);
        addFlight(u"F1"_s, u"Bled, Slovenia"_s, true);
        addFlight(u"F2"_s, u"Hallstatt, Austria"_s, true);
    }

    // Each call makes a separate engine for one player; the "null" option is what leaves it
    // without audio output.
    static std::unique_ptr<IPlayer> mpv() { return std::make_unique<MpvPlayer>(MpvPlayer::Options{u"null"_s}); }
};

TEST_F(StoryPlayerMpvTest, AThreeClipStoryPlaysInOrderAndEndsPausedOnTheFirstClip)
{
    StoryPlayer sp({clip(u"F1"_s, 2, 3), clip(u"F1"_s, 8, 9), clip(u"F2"_s, 4, 5)}, StandinFixture::client(), mpv(),
                   quality.get());
    QList<int> shown;
    QObject::connect(&sp, &StoryPlayer::indexChanged, [&shown](int index) { shown << index; });
    sp.start();

    // Four index changes are expected: 0, 1 and 2 as each clip starts, then 0 again when the story
    // wraps. The 30 s limit covers three one-second clips and the loading of two flights. On a
    // timeout the engine's error message is printed.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown.size() == 4; }, std::chrono::seconds(30)))
        << sp.player()->errorMessage().toStdString();
    EXPECT_EQ(shown, QList<int>({0, 1, 2, 0}));
    // The fourth index change can arrive while the seek back to 2 s is still running, so both
    // seeking flags must clear and the time must settle first.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return !sp.isSeeking() && !sp.player()->isSeeking() && std::abs(sp.player()->currentTime() - 2) < 0.15;
    }));
    EXPECT_EQ(sp.index(), 0);
    EXPECT_FALSE(sp.player()->isPlaying());
    EXPECT_NEAR(sp.player()->currentTime(), 2, 0.15) << "waits at the first clip's start";
    EXPECT_TRUE(sp.player()->isMuted());

    // Checks that F2's proxy was fetched at all, so the header loop below does not pass with no F2
    // requests.
    EXPECT_EQ(server->requests(u"GET"_s, u"/flights/F2/proxy.mp4"_s).isEmpty(), false);
    for (const QString& path : {u"/flights/F1/proxy.mp4"_s, u"/flights/F2/proxy.mp4"_s}) {
        for (const ScriptedHttp::ScriptedServer::Request& get : server->requests(u"GET"_s, path)) {
            EXPECT_EQ(get.header(u"Authorization"_s), u"Bearer s3cret"_s);
        }
    }
}

TEST_F(StoryPlayerMpvTest, ASegmentLoopsBackToItsStart)
{
    SegmentPlayer sp(clip(u"F1"_s, 3, 4), StandinFixture::client(), mpv(), quality.get());
    sp.start();
    // The clip runs from 3 to 4 s. Passing 3.7 shows playback got near the end. A later drop below
    // 3.3 can only come from the loop's seek back.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sp.player()->currentTime() > 3.7; }, std::chrono::seconds(20)))
        << sp.player()->errorMessage().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sp.player()->currentTime() < 3.3; }, std::chrono::seconds(5)));
    EXPECT_GE(sp.player()->currentTime(), 3 - 0.05);
    EXPECT_TRUE(sp.player()->isPlaying());
}

} // namespace

#include "AppUnderTest.h"
#include "RealDialogs.h"
#include "RoadSteps.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace RoadSteps;

// The web engine's own code frees some objects through a base of another size, which the address sanitizer
// reports; that is not ours to mend.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

namespace {

// The pilot's main road through the whole application, one step after another, each checked on the screen and
// on the server.
TEST(RoadTest, FromSignInThroughImportClipsStoriesAndOutputToSignOut)
{
    TestSupport::AppOptions options;
    options.signedIn = false;
    options.timeScale = 0.15;
    options.requestLog = true;
    TestSupport::AppUnderTest app(options);
    ASSERT_EQ(app.error(), QString());
    Road road(app);

    ASSERT_NO_FATAL_FAILURE(road.signInWithToken());
    QStringList added;
    ASSERT_NO_FATAL_FAILURE(added = road.importTheCard());
    ASSERT_FALSE(added.isEmpty());
    const QString flightId = added.first();
    ASSERT_NO_FATAL_FAILURE(road.openInThePlayer(flightId));
    ASSERT_NO_FATAL_FAILURE(road.markAClip(flightId, u"Ridge line"_s));
    QString story;
    ASSERT_NO_FATAL_FAILURE(story = road.storyFromTheClipInClips(u"Ridge line"_s));
    ASSERT_FALSE(story.isEmpty());
    ReelDetailView* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(editor = road.addAClipAndReorder(story));
    ASSERT_TRUE(editor);
    ASSERT_NO_FATAL_FAILURE(road.renderAndSaveACopy(editor, story));
    ASSERT_NO_FATAL_FAILURE(road.shareAndRevoke(editor));
    ASSERT_NO_FATAL_FAILURE(road.cutTheClips(story));
    ASSERT_NO_FATAL_FAILURE(road.signOut());
}

} // namespace

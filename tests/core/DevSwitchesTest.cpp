/*
 * Checks how DevSwitches reads a process environment. Every yes/no name is tried against eight
 * spellings, one case at a time, and the path, probe flag and sign-in fields are shown to take
 * their values unchanged. The yes/no test also counts how many distinct switches end up on, so one
 * name can't turn on another.
 */
#include "core/DevSwitches.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each yes/no switch is on for exactly "1": not for other spellings of yes, not with spaces, not when unset.
TEST(DevSwitches, AYesNoSwitchIsOnOnlyForExactlyOne)
{
    // Pairs each environment name with a pointer to the member it sets, so one loop covers every
    // switch; ZEZOD_TRIM and ZEZOD_PREVIEW both point at openTrim.
    const struct {
        const char* name;
        bool DevSwitches::*field;
    } switches[] = {
        {"ZEZOD_THEATER", &DevSwitches::theater},        {"ZEZOD_FILTERS", &DevSwitches::openFilters},
        {"ZEZOD_CLIP", &DevSwitches::openFirstClip},     {"ZEZOD_MARK", &DevSwitches::markRange},
        {"ZEZOD_ADD", &DevSwitches::openAddClips},       {"ZEZOD_RENDER", &DevSwitches::openRender},
        {"ZEZOD_STORY", &DevSwitches::openStoryPreview}, {"ZEZOD_TRIM", &DevSwitches::openTrim},
        {"ZEZOD_PREVIEW", &DevSwitches::openTrim},       {"ZEZOD_RENDER_DONE", &DevSwitches::renderDone},
    };
    // A null value leaves the name out of the environment, unlike "", which sets it to empty; both
    // must read as off.
    const struct {
        const char* value;
        bool on;
    } values[] = {{"1", true},    {"1 ", false}, {" 1", false}, {"true", false},
                  {"yes", false}, {"01", false}, {"", false},   {nullptr, false}};
    for (const auto& s : switches) {
        for (const auto& v : values) {
            SCOPED_TRACE(testing::Message() << s.name << "=" << (v.value ? v.value : "(unset)"));
            // A fresh environment for each case keeps one switch from leaking into the next.
            QProcessEnvironment environment;
            if (v.value)
                environment.insert(QString::fromLatin1(s.name), QString::fromLatin1(v.value));
            const DevSwitches read = DevSwitches::fromEnvironment(environment);
            EXPECT_EQ(read.*s.field, v.on);
            // No switch turns on another (two names share the trim switch).
            int on = 0;
            // Counts distinct members that are on, skipping any pointer already met earlier in the
            // array. With ZEZOD_PREVIEW=1, openTrim is on: its ZEZOD_TRIM entry counts, its
            // ZEZOD_PREVIEW entry is skipped, and on is 1.
            for (const auto* other = std::begin(switches); other != std::end(switches); ++other) {
                const bool seen =
                    std::any_of(std::begin(switches), other, [&](const auto& o) { return o.field == other->field; });
                on += !seen && read.*other->field ? 1 : 0;
            }
            EXPECT_EQ(on, v.on ? 1 : 0);
        }
    }
}

TEST(DevSwitches, TheRestAreTakenAsGiven)
{
    // An empty environment leaves the path empty, the probe off and no sign-in.
    EXPECT_EQ(DevSwitches::fromEnvironment({}).originals, QString());
    EXPECT_FALSE(DevSwitches::fromEnvironment({}).startupProbe);
    EXPECT_FALSE(DevSwitches::fromEnvironment({}).signIn);

    QProcessEnvironment environment;
    environment.insert(u"ALTIVARDEN_ORIGINALS"_s, u"/media/Ürsula/Originals "_s);
    environment.insert(u"ALTIVARDEN_STARTUP_PROBE"_s, u"0"_s); // any value at all
    environment.insert(u"ZEZOD_BASE"_s, u"http://127.0.0.1:8080"_s);
    environment.insert(u"ZEZOD_USER"_s, u"pilot"_s);
    const DevSwitches read = DevSwitches::fromEnvironment(environment);
    EXPECT_EQ(read.originals, u"/media/Ürsula/Originals "_s);
    EXPECT_TRUE(read.startupProbe);
    // ZEZOD_BASE and ZEZOD_USER are enough to make a sign-in. The unset token stays nullopt while
    // the unset password reads as an empty string, and the path keeps its trailing space and its
    // non-ASCII letter.
    ASSERT_TRUE(read.signIn);
    EXPECT_EQ(read.signIn->base, u"http://127.0.0.1:8080"_s);
    EXPECT_EQ(read.signIn->token, std::nullopt);
    EXPECT_EQ(read.signIn->user, u"pilot"_s);
    EXPECT_EQ(read.signIn->password, QString());
}

} // namespace

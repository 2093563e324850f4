/*
 * Turns environment variables into a DevSwitches value in one pass; the result holds plain copies
 * and does not read the environment again.
 */
#include "core/DevSwitches.h"

using namespace Qt::Literals::StringLiterals;

DevSwitches DevSwitches::fromEnvironment(const QProcessEnvironment& environment)
{
    // Only exactly "1" counts as on; "true", "yes" or "2" leave a switch off.
    const auto on = [&environment](const QString& name) { return environment.value(name) == u"1"_s; };
    DevSwitches switches;
    if (environment.contains(u"ZEZOD_BASE"_s)) {
        // The user and password are read even when unset, as empty strings; a token replaces them
        // only when its variable is set.
        SignIn signIn{environment.value(u"ZEZOD_BASE"_s), std::nullopt, environment.value(u"ZEZOD_USER"_s),
                      environment.value(u"ZEZOD_PASS"_s)};
        if (environment.contains(u"ZEZOD_TOKEN"_s))
            signIn.token = environment.value(u"ZEZOD_TOKEN"_s);
        switches.signIn = std::move(signIn);
    }
    if (environment.contains(u"ZEZOD_FLIGHT"_s))
        switches.flight = environment.value(u"ZEZOD_FLIGHT"_s);
    switches.theater = on(u"ZEZOD_THEATER"_s);
    switches.storiesList = environment.value(u"ZEZOD_SCREEN"_s) == u"reels"_s;
    switches.openFilters = on(u"ZEZOD_FILTERS"_s);
    switches.openFirstClip = on(u"ZEZOD_CLIP"_s);
    switches.markRange = on(u"ZEZOD_MARK"_s);
    switches.openAddClips = on(u"ZEZOD_ADD"_s);
    switches.openRender = on(u"ZEZOD_RENDER"_s);
    switches.openStoryPreview = on(u"ZEZOD_STORY"_s);
    // Either variable opens the trim sheet.
    switches.openTrim = on(u"ZEZOD_PREVIEW"_s) || on(u"ZEZOD_TRIM"_s);
    switches.renderDone = on(u"ZEZOD_RENDER_DONE"_s);
    switches.originals = environment.value(u"ALTIVARDEN_ORIGINALS"_s);
    // Any non-empty value turns this on; set but empty leaves it off.
    switches.startupProbe = !environment.value(u"ALTIVARDEN_STARTUP_PROBE"_s).isEmpty();
    return switches;
}

const DevSwitches& DevSwitches::none()
{
    // A single default-built instance, shared by every caller.
    static const DevSwitches off;
    return off;
}

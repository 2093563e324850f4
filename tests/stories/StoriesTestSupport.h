/*
 * Shared helpers for the stories tests. clip() builds a ClipPreview from its fields. EngineHarness
 * gives a test an API client with a fixed bearer token, a PlaybackQuality read from a settings
 * file in a temporary directory, and FakePlayers, the last of which stays reachable through
 * player.
 */
#pragma once

#include "FakePlayer.h"
#include "RunTask.h"
#include "core/Defaults.h"
#include "library/APIClient.h"
#include "library/PlaybackQuality.h"
#include "stories/ClipPreview.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace StoriesTest {

using TestSupport::FakePlayer;

// The optional label, subtitle and p480 arguments default to empty and unset.
inline ClipPreview clip(const QString& flightId, double start, double end, const QString& label = {},
                        const QString& subtitle = {}, std::optional<bool> p480 = std::nullopt)
{
    ClipPreview c;
    c.flightId = flightId;
    c.start = start;
    c.end = end;
    c.label = label;
    c.subtitle = subtitle;
    c.p480 = p480;
    return c;
}

// A client of an address nobody answers and the quality preference in a temporary settings file.
class EngineHarness {
    // Declared first, so the temporary directory exists before the settings file inside it is
    // opened.
    QTemporaryDir m_settingsDir;

public:
    EngineHarness()
    {
        defaults = std::make_unique<Defaults>(m_settingsDir.filePath(u"Altivarden.conf"_s));
        // quality is made from *defaults and is declared after it, so it is destroyed before
        // defaults.
        quality = std::make_unique<PlaybackQuality>(*defaults);
    }

    // Ownership goes to the caller. player stays valid only while the returned object lives, so a
    // test that destroys the owner clears player first.
    std::unique_ptr<FakePlayer> fake()
    {
        auto made = std::make_unique<FakePlayer>();
        player = made.get();
        return made;
    }

    // Nothing answers at this address, so only calls that never reach the network behave normally
    // with this client.
    std::shared_ptr<const APIClient> client = APIClient::make(u"http://127.0.0.1:9"_s, u"Bearer T0ken"_s);
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<PlaybackQuality> quality;
    FakePlayer* player = nullptr;
};

} // namespace StoriesTest

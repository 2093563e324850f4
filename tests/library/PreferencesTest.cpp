/*
 * Tests how the playback-quality and units preferences are stored in an INI settings file through
 * Defaults, and how PlaybackQuality builds a flight's proxy video address. Each test points
 * Defaults at a file inside its own temporary folder. Values are set through the objects under
 * test, then checked two ways: with saved(), which opens the same path through its own QSettings,
 * and with a fresh Defaults on that path. This lets a test tell a key that was never written apart
 * from one written as false.
 */
#include "core/Defaults.h"
#include "library/APIClient.h"
#include "library/PlaybackQuality.h"
#include "library/UnitsPref.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Each test gets a new temporary folder, so a settings file never carries over from one test to
// the next.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the folder cannot be created, the test stops here instead of writing settings
        // somewhere else.
        ASSERT_TRUE(folder.isValid());
        // Only the path is chosen here; the file appears once something is written to it, and it
        // goes away with the folder.
        path = folder.filePath(u"Altivarden.conf"_s);
    }

    // What the settings file holds under `key`, read through a separate handle.
    std::optional<QString> saved(const QString& key) const
    {
        QSettings file(path, QSettings::IniFormat);
        // A missing key gives nullopt rather than an empty string, so "never written" and "written
        // as false" stay distinct.
        return file.contains(key) ? std::optional<QString>(file.value(key).toString()) : std::nullopt;
    }

    QTemporaryDir folder;
    QString path;
};

TEST_F(PreferencesTest, FullQualityIsCarriedOverOnceFromTheOlderDataSaverSetting)
{
    // hqPlayback and dataSaver are what the file holds before PlaybackQuality is built; hq is what
    // it reports; written is what hqPlayback holds afterwards. For example, dataSaver "never" with
    // no hqPlayback gives hq true and writes "true". "Never" with a capital does not match, so
    // nothing is written.
    const struct {
        const char* name;
        std::optional<bool> hqPlayback;
        std::optional<QString> dataSaver;
        bool hq;
        std::optional<QString> written;
    } cases[] = {
        {"never saving data means full quality", std::nullopt, u"never"_s, true, u"true"_s},
        {"the word with a capital letter", std::nullopt, u"Never"_s, false, std::nullopt},
        {"any other text", std::nullopt, u"always"_s, false, std::nullopt},
        {"neither setting", std::nullopt, std::nullopt, false, std::nullopt},
        {"a stored choice wins", false, u"never"_s, false, u"false"_s},
        {"stored true", true, std::nullopt, true, u"true"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from no file, so keys from the previous case cannot decide this one.
        QFile::remove(path);
        {
            // This Defaults only seeds the file and is destroyed at the end of the block, before a
            // second one opens the same path for the object under test.
            Defaults settings(path);
            if (c.hqPlayback)
                settings.set(u"hqPlayback"_s, *c.hqPlayback);
            if (c.dataSaver)
                settings.set(u"dataSaver"_s, *c.dataSaver);
        }
        Defaults settings(path);
        const PlaybackQuality quality(settings);
        EXPECT_EQ(quality.hq(), c.hq);
        // The carried-over value is written, so the older key is consulted only while hqPlayback
        // is absent; a stored value is written back as it was.
        EXPECT_EQ(saved(u"hqPlayback"_s), c.written);
        EXPECT_EQ(saved(u"dataSaver"_s), c.dataSaver); // only ever read
    }
}

// Setters write and emit on every call, including a call with the value already in effect.
TEST_F(PreferencesTest, EveryAssignmentWritesItsSettingAndNotifies)
{
    Defaults settings(path);
    PlaybackQuality quality(settings);
    UnitsPref units(settings);
    QSignalSpy hqChanged(&quality, &PlaybackQuality::hqChanged);
    QSignalSpy metricChanged(&units, &UnitsPref::metricChanged);
    // With an empty file both preferences default to false and neither key exists yet.
    ASSERT_FALSE(quality.hq());
    ASSERT_FALSE(units.metric());
    ASSERT_EQ(saved(u"hqPlayback"_s), std::nullopt);
    ASSERT_EQ(saved(u"metricUnits"_s), std::nullopt);

    // The same value as before still writes.
    quality.setHq(false);
    units.setMetric(false);
    EXPECT_EQ(saved(u"hqPlayback"_s), u"false"_s);
    EXPECT_EQ(saved(u"metricUnits"_s), u"false"_s);
    EXPECT_EQ(hqChanged.count(), 1);
    EXPECT_EQ(metricChanged.count(), 1);

    quality.setHq(true);
    units.setMetric(true);
    // A new Defaults on the same path shows that the true values were written to the file, not
    // just held in memory.
    Defaults reread(path);
    EXPECT_TRUE(PlaybackQuality(reread).hq());
    EXPECT_TRUE(UnitsPref(reread).metric());
}

// proxy_480.mp4 is chosen only when has480 is true and hq is false; an unknown has480 counts as
// no.
TEST_F(PreferencesTest, TheProxyAddressPicksTheSmallerVideoOnlyWhenItExistsAndFullQualityIsOff)
{
    const auto client = APIClient::make(u"http://127.0.0.1:8787/lib/"_s, u"Bearer t"_s);
    const struct {
        const char* flightId;
        std::optional<bool> has480;
        bool hq;
        const char* address;
    } cases[] = {
        {"F1", true, false, "http://127.0.0.1:8787/lib/flights/F1/proxy_480.mp4"},
        {"F1", true, true, "http://127.0.0.1:8787/lib/flights/F1/proxy.mp4"},
        {"F1", false, false, "http://127.0.0.1:8787/lib/flights/F1/proxy.mp4"},
        {"F1", std::nullopt, false, "http://127.0.0.1:8787/lib/flights/F1/proxy.mp4"},
        {"DJI_0001 b", std::nullopt, true, "http://127.0.0.1:8787/lib/flights/DJI_0001%20b/proxy.mp4"},
        {"a/b", true, false, "http://127.0.0.1:8787/lib/flights/a%2Fb/proxy_480.mp4"},
        {"..", true, false, ""}, // names no flight
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flightId);
        // The flight id is escaped as a single path segment: a space becomes %20 and a slash %2F,
        // and ".." gives an empty address.
        const QUrl address = PlaybackQuality::proxyURL(*client, QString::fromLatin1(c.flightId), c.has480, c.hq);
        EXPECT_EQ(address.toString(QUrl::FullyEncoded), QString::fromLatin1(c.address));
    }
}

} // namespace

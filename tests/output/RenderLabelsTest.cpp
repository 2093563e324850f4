/*
 * Checks the pure text helpers behind the render views with tables of inputs and exact outputs. It
 * covers music labels from track paths, date labels that need a zone and whole seconds, decimal
 * megabyte sizes, the visual summary lines for a listed render and for a render status, their
 * spoken forms and the minutes:seconds clock. Two tests pin the clock, zone and language so the
 * date output is fixed.
 */
#include "output/RenderLabels.h"
#include "PinnedClock.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace RenderLabels;

namespace {

// A track's label is its file name without the extension and without an all-digits number followed
// by a dot, then two spaces, a middle dot and its folder path when there is one.
TEST(RenderLabelsTest, MusicTrackLabels)
{
    const struct {
        QString path, label;
    } cases[] = {
        {u"rock/01.Sunset Drive.mp3"_s, u"Sunset Drive  \u00B7  rock"_s},
        {u"chill/lofi/03.Rain.m4a"_s, u"Rain  \u00B7  chill/lofi"_s},
        {u"/Sunset.mp3"_s, u"Sunset"_s},
        {u"10. Intro.mp3"_s, u" Intro"_s},
        {u"01.Intro"_s, u"01"_s},
        {u"Sunset"_s, u"Sunset"_s},
        {u"12a.Song.mp3"_s, u"12a.Song"_s},
        {u"a//b/"_s, u"b  \u00B7  a"_s},
        {u".hidden"_s, u""_s},
        {u""_s, u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(musicTrackLabel(c.path), c.label);
    }
}

TEST(RenderLabelsTest, DatesNeedAZoneAndWholeSeconds)
{
    {
        // The default pinning shows a stamp at its UTC time, in English.
        const OutputTest::PinnedClock pinned;
        EXPECT_EQ(renderDateLabel(std::nullopt), u"?"_s);
        // No zone, a fraction of a second, a space instead of "T", a day that does not exist and
        // plain words each give "?".
        EXPECT_EQ(renderDateLabel(u"2024-05-01T13:07:00"_s), u"?"_s);
        EXPECT_EQ(renderDateLabel(u"2024-05-01T13:07:00.250Z"_s), u"?"_s);
        EXPECT_EQ(renderDateLabel(u"2024-05-01 13:07:00Z"_s), u"?"_s);
        EXPECT_EQ(renderDateLabel(u"2024-02-30T13:07:00Z"_s), u"?"_s);
        EXPECT_EQ(renderDateLabel(u"yesterday"_s), u"?"_s);
        EXPECT_EQ(renderDateLabel(u"2024-05-01T13:07:00Z"_s), u"May 1, 1:07 PM"_s);
        // 15:07 at +02:00 is 13:07 UTC.
        EXPECT_EQ(renderDateLabel(u"2024-05-01T15:07:00+02:00"_s), u"May 1, 1:07 PM"_s);
        // 23:59:59 at -05:00 is 04:59:59 on the next day in UTC, which crosses into the new year.
        // The seconds are dropped.
        EXPECT_EQ(renderDateLabel(u"2024-12-31T23:59:59-05:00"_s), u"Jan 1, 4:59 AM"_s);
    }
    {
        // The user's own zone and language.
        const OutputTest::PinnedClock pinned("Europe/Ljubljana", QLocale(QLocale::German, QLocale::Germany));
        // 13:07 UTC is 15:07 in Ljubljana in May (UTC+2). The German month name appears, and the
        // check stops at the minutes, leaving out whatever follows them.
        const QString label = renderDateLabel(u"2024-05-01T13:07:00Z"_s);
        EXPECT_TRUE(label.startsWith(u"Mai 1, 3:07"_s)) << label.toStdString();
    }
}

TEST(RenderLabelsTest, SizesInDecimalMegabytes)
{
    const std::pair<qint64, QString> cases[] = {
        {0, u"0MB"_s}, {1'499'999, u"1MB"_s}, {1'500'000, u"2MB"_s}, {48'200'000, u"48MB"_s}};
    for (const auto& [bytes, label] : cases)
        EXPECT_EQ(renderSizeLabel(bytes), label) << bytes;
}

TEST(RenderLabelsTest, EntrySummary)
{
    RenderEntry full;
    // Of the settings, the second field is the sync mode and the fourth is the HUD flag. The first
    // and third are left empty.
    full.settings = RenderStatus::RenderSettings{{}, u"beat"_s, {}, true};
    full.aspect = u"vertical"_s;
    full.duration = 65.4;
    full.size = 12'600'000;
    full.stale = true;
    // 65.4 s shows as 1:05, 12.6 MB rounds to 13MB, the exact aspect "vertical" gets its symbol,
    // and stale adds the warning.
    EXPECT_EQ(summaryLine(full),
              u"beat-sync \u00B7 HUD \u00B7 \u25AF vertical \u00B7 1:05 \u00B7 13MB \u00B7 \u26A0 stale"_s);

    RenderEntry plain;
    plain.aspect = u"landscape"_s;
    plain.duration = 30;
    // Landscape is not mentioned, and with no size nothing about size is shown.
    EXPECT_EQ(summaryLine(plain), u"0:30"_s);

    RenderEntry emptySync;
    emptySync.settings = RenderStatus::RenderSettings{{}, u""_s, {}, false};
    emptySync.aspect = u"Vertical"_s;
    // An empty sync mode still gives the "-sync" part, and "Vertical" with a capital letter is not
    // recognised as vertical.
    EXPECT_EQ(summaryLine(emptySync), u"-sync"_s);
    EXPECT_EQ(summaryLine(RenderEntry{}), u""_s);
}

TEST(RenderLabelsTest, StatusSummaryAlwaysNamesTheMusic)
{
    RenderStatus bare;
    bare.duration = 42;
    // A status with no settings still says "no music".
    EXPECT_EQ(summaryLine(bare), u"0:42  \u00B7  no music"_s);

    RenderStatus withTrack;
    withTrack.settings = RenderStatus::RenderSettings{u"Sunset.mp3"_s, u"bar"_s, {}, false};
    withTrack.aspect = u"both"_s;
    // "both" is not shown. The track label comes from the file name.
    EXPECT_EQ(summaryLine(withTrack), u"Sunset  \u00B7  bar-sync"_s);

    withTrack.aspect = u"vertical"_s;
    withTrack.settings->hud = true;
    // The HUD and the vertical aspect follow the music and sync parts, separated the same way.
    EXPECT_EQ(summaryLine(withTrack), u"Sunset  \u00B7  bar-sync  \u00B7  HUD  \u00B7  \u25AF vertical"_s);
}

// A reader hears each setting by its option's label and words where the screen shows symbols.
TEST(RenderLabelsTest, SpokenSummariesSayTheSettingsInWords)
{
    RenderEntry full;
    full.settings = RenderStatus::RenderSettings{{}, u"bar"_s, {}, true};
    full.aspect = u"vertical"_s;
    full.duration = 65.4;
    full.size = 12'600'000;
    full.stale = true;
    // Where the screen shows "bar-sync", the reader hears "Sync: " and the option's label. Sizes
    // get a space before "MB", and stale becomes "out of date".
    EXPECT_EQ(spokenSummary(full), u"Sync: Bar — cuts on downbeats, HUD, vertical, 1:05, 13 MB, out of date"_s);

    RenderStatus status;
    status.duration = 42;
    status.settings = RenderStatus::RenderSettings{u"rock/01.Sunset.mp3"_s, u"beat"_s, {}, false};
    EXPECT_EQ(spokenSummary(status), u"0:42, Sunset  \u00B7  rock, Sync: Beat — subtle"_s);
    status.settings->beatSync = u""_s;
    // An empty sync mode is spoken as "Off".
    EXPECT_EQ(spokenSummary(status), u"0:42, Sunset  \u00B7  rock, Sync: Off"_s);
    status.settings->beatSync = u"phrase"_s;
    EXPECT_EQ(spokenSummary(status), u"0:42, Sunset  \u00B7  rock, Sync: phrase"_s) << "an unknown setting as it is";
}

TEST(RenderLabelsTest, ClockDropsFractionsAndNegatives)
{
    // Fractions are dropped, not rounded: 79.9 s gives 1:19.
    EXPECT_EQ(clock(79.9), u"1:19"_s);
    EXPECT_EQ(clock(-3), u"0:00"_s);
    EXPECT_EQ(clock(std::nan("")), u"0:00"_s);
    // There is no hours part, so an hour shows as 60 minutes.
    EXPECT_EQ(clock(3600), u"60:00"_s);
}

} // namespace

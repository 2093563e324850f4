/*
 * Table tests of the pure functions in StoryEditorFacts. They cover the majority rule behind
 * storyVertical, the fallbacks of subtitle and thumbPath, the clock texts, search matching and
 * moveByOffsets. poolClip and item build minimal values. The two tests that need formatted dates
 * set the default QLocale to US English and set it back to C at the end, using EXPECT throughout
 * so that the reset is always reached.
 */
#include "stories/StoryEditorFacts.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace Facts = StoryEditorFacts;

namespace {

PoolClip poolClip(const QString& flight, const QString& clipId, double start, std::optional<bool> vertical = {})
{
    PoolClip c;
    c.flightId = flight;
    c.clipId = clipId;
    c.start = start;
    // Every pool clip made here is 5 s long.
    c.end = start + 5;
    c.vertical = vertical;
    return c;
}

ReelItem item(const QString& flight, const QString& clipId, double start = 0, double end = 5)
{
    return ReelItem(flight, clipId, start, end, {});
}

TEST(StoryEditorFacts, StoryIsVerticalWhenStrictlyMoreThanHalfOfItsItemsAre)
{
    const QList<PoolClip> pool{poolClip(u"v"_s, u"c1"_s, 0, true), poolClip(u"v"_s, u"c2"_s, 10, true),
                               poolClip(u"v"_s, u"c3"_s, 20, true), poolClip(u"h"_s, u"c1"_s, 0, false),
                               poolClip(u"n"_s, u"c1"_s, 0)};
    // Items match pool clips by both flight and clip id, so v/c1 and h/c1 are different clips.
    const ReelItem v1 = item(u"v"_s, u"c1"_s), v2 = item(u"v"_s, u"c2"_s), v3 = item(u"v"_s, u"c3"_s);
    const ReelItem flat = item(u"h"_s, u"c1"_s), unknown = item(u"n"_s, u"c1"_s), lost = item(u"x"_s, u"c9"_s);
    struct Case {
        QList<ReelItem> items;
        bool vertical;
    };
    // The count divides by every item, lost ones included. {v1, v2, flat} is 2 of 3 and vertical,
    // while {v1, v2, lost, lost} is 2 of 4, exactly half, and not. An empty list is not vertical.
    const Case cases[] = {
        {{}, false},
        {{v1}, true},
        {{v1, flat}, false},
        {{v1, v2}, true},
        {{v1, v2, flat}, true},
        {{v1, flat, unknown}, false},  // absent counts as not vertical
        {{v1, v2, lost, lost}, false}, // items without a pool clip count too, as not vertical
        {{v1, v2, v3, flat, lost}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Facts::storyVertical(c.items, pool), c.vertical) << c.items.size();
}

TEST(StoryEditorFacts, SubtitlesAndThumbnailPaths)
{
    // Dates are formatted in the default locale; US English gives "Jun 1, 2024".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    PoolClip full = poolClip(u"F1"_s, u"c1"_s, 0);
    full.place = u"Bled, Slovenia"_s;
    full.date = u"2024-06-01T10:15:00"_s;
    PoolClip placeOnly = full;
    placeOnly.date.reset();
    PoolClip rawDate = full;
    rawDate.place = u""_s;
    rawDate.date = u"2024-06-01"_s; // no time part: shown as sent
    PoolClip withThumb = full;
    withThumb.thumb = u"flights/F1/clips/c1.jpg"_s;
    const ReelItem fromF1 = item(u"F1"_s, u"c1"_s);
    const ReelItem noFlight(std::nullopt, std::nullopt, 0, 1, {});

    struct Case {
        ReelItem item;
        std::optional<PoolClip> clip;
        QString subtitle, thumb;
    };
    // Place and a readable date are joined by " · ". An empty place leaves only the date. Without
    // a pool clip the subtitle is the flight id, and without a flight both texts are empty. The
    // thumbnail is the clip's own thumb when it has one, otherwise flights/<flight>/thumb.jpg.
    const Case cases[] = {
        {fromF1, full, u"Bled, Slovenia · Jun 1, 2024"_s, u"flights/F1/thumb.jpg"_s},
        {fromF1, placeOnly, u"Bled, Slovenia"_s, u"flights/F1/thumb.jpg"_s},
        {fromF1, rawDate, u"2024-06-01"_s, u"flights/F1/thumb.jpg"_s},
        {fromF1, withThumb, u"Bled, Slovenia · Jun 1, 2024"_s, u"flights/F1/clips/c1.jpg"_s},
        {fromF1, std::nullopt, u"F1"_s, u"flights/F1/thumb.jpg"_s},
        {noFlight, std::nullopt, u""_s, u""_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Facts::subtitle(c.item, c.clip), c.subtitle);
        EXPECT_EQ(Facts::thumbPath(c.item, c.clip), c.thumb);
    }
    // The one-argument overload takes only a pool clip and applies the same fallback.
    EXPECT_EQ(Facts::thumbPath(full), u"flights/F1/thumb.jpg"_s);
    EXPECT_EQ(Facts::thumbPath(withThumb), u"flights/F1/clips/c1.jpg"_s);
    QLocale::setDefault(QLocale::c());
}

TEST(StoryEditorFacts, ClockTexts)
{
    struct Case {
        double start, end;
        QString chip, badge;
    };
    // Each clock shows whole seconds, but the length is taken from the unrounded times. 12.9 to
    // 31.2 reads 0:12 → 0:31 but lasts 18.3 s, so 0:18 and not 0:19. 59 to 185 lasts 126 s, so
    // 2:06.
    const Case cases[] = {
        {12, 31, u"0:12 → 0:31  ·  0:19"_s, u"0:19"_s},
        {12.9, 31.2, u"0:12 → 0:31  ·  0:18"_s, u"0:18"_s},
        {40, 30, u"0:40 → 0:30  ·  0:00"_s, u"0:00"_s}, // ends before it starts: no length
        {59, 185, u"0:59 → 3:05  ·  2:06"_s, u"2:06"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Facts::trimText(c.start, c.end), c.chip);
        EXPECT_EQ(Facts::durationText(c.start, c.end), c.badge);
    }
    // The first number is the item count and the second a total in seconds: 65 s reads 1:05.
    EXPECT_EQ(Facts::countText(3, 65), u"3 · 1:05"_s);
    EXPECT_EQ(Facts::countText(0, 0), u"0 · 0:00"_s);
}

TEST(StoryEditorFacts, SearchMatching)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    PoolClip lake = poolClip(u"F1"_s, u"c1"_s, 0);
    lake.label = u"Over the Lake"_s;
    lake.place = u"Bled, Slovenia"_s;
    lake.date = u"2024-06-01T10:15:00"_s;
    PoolClip odd = poolClip(u"F2"_s, u"c1"_s, 0);
    odd.date = u"2024-06-01"_s;
    struct Case {
        QString typed;
        const PoolClip* clip;
        bool match;
    };
    // All these cases are consistent with one substring match of the trimmed, lowercased query
    // inside the label, the place and the formatted date joined by single spaces.
    const Case cases[] = {
        {u""_s, &lake, true},
        {u"   \t"_s, &lake, true},                // only spaces filters nothing
        {u"  LAKE\t"_s, &lake, true},             // case and surrounding spaces make no difference
        {u"lake bled"_s, &lake, true},            // runs across label and place
        {u"slovenia jun 1, 2024"_s, &lake, true}, // place into the date
        {u"2024"_s, &lake, true},
        {u"2024-06"_s, &lake, false}, // a date that reads is searched only in its "MMM d, yyyy" form
        {u"JUN 1"_s, &lake, true},
        {u"bled · jun"_s, &lake, false}, // the middle dot of the shown line is not in the searched text
        {u"lake\n"_s, &lake, false},     // line breaks stay in the query
        {u"2024-06-01"_s, &odd, true},   // a date that does not read is searched as sent
        {u"kayak"_s, &lake, false},
    };
    // The typed text is turned into a query once by searchQuery, and matchesSearch takes that
    // prepared query.
    for (const Case& c : cases)
        EXPECT_EQ(Facts::matchesSearch(*c.clip, Facts::searchQuery(c.typed)), c.match) << c.typed.toStdString();
    QLocale::setDefault(QLocale::c());
}

TEST(StoryEditorFacts, MoveByOffsetsCountsPositionsBeforeTheMove)
{
    QList<ReelItem> items;
    for (const QString& label : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
        items.append(ReelItem(u"F"_s, label, 0, 1, label));
    const auto labels = [](const QList<ReelItem>& list) {
        QString out;
        for (const ReelItem& i : list)
            out += i.label;
        return out;
    };
    struct Case {
        QList<int> from;
        int to;
        QString order;
    };
    // Offsets and the target both count positions before the move. {0} to 2 puts a just before c,
    // giving bacd. Moved items keep their list order whatever order the offsets come in, so {0, 2}
    // and {3, 1} both give bdac. An offset past the end, such as 7, moves nothing.
    const Case cases[] = {
        {{2}, 0, u"cabd"_s},    {{0}, 4, u"bcda"_s},    {{0}, 2, u"bacd"_s}, {{1}, 1, u"abcd"_s},
        {{0, 2}, 4, u"bdac"_s}, {{3, 1}, 0, u"bdac"_s}, {{7}, 0, u"abcd"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(labels(Facts::moveByOffsets(items, c.from, c.to)), c.order) << c.to;
    // The items keep their identities.
    EXPECT_EQ(Facts::moveByOffsets(items, {2}, 0).first().uid, items.at(2).uid);
}

} // namespace

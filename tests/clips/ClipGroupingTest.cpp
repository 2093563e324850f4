#include "clips/ClipGrouping.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace ClipGrouping;

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

PoolClip clip(const char* flight, double start, double end, std::optional<QString> place = std::nullopt,
              std::optional<QString> date = std::nullopt, std::optional<bool> suggested = std::nullopt)
{
    PoolClip c;
    c.flightId = QString::fromUtf8(flight);
    c.start = start;
    c.end = end;
    c.place = std::move(place);
    c.date = std::move(date);
    c.isAuto = suggested;
    return c;
}

// "label: n" per group, with the flight identifiers of its clips.
QStringList describe(const QList<PoolClip>& all, const QList<qsizetype>& shown, const QList<ClipGroup>& groups)
{
    QStringList out;
    for (const ClipGroup& g : groups) {
        QStringList flights;
        for (qsizetype position : g.items)
            flights.append(all[shown[position]].flightId);
        out.append(g.label + u": "_s + flights.join(u',') + u" | "_s + g.summary);
    }
    return out;
}

TEST(ClipGrouping, GroupsByPlaceMonthOrNothing)
{
    // In pool order; a table of clips with and without places and dates.
    const QList<PoolClip> all = {
        clip("a", 0, 10, u"Bled"_s, u"2024-05-02T10:00:00"_s, true),
        clip("b", 0, 20.5, std::nullopt, u"2024-05-01T09:00:00"_s),
        clip("c", 5, 3, u"Ålesund"_s, u"2023-12-24T08:00:00"_s),
        clip("d", 0, 30, u"Bled"_s, u"2024"_s, true),
        clip("e", 0, 45.4, u"Zadar"_s, u"2024-xx-01"_s),
        clip("f", 0, 1, u""_s, u"20"_s),
        clip("g", 0, 2, std::nullopt, std::nullopt, false),
        clip("h", 0, 3, u"Zadar"_s),
        clip("i", 0, 4, u"Ålesund"_s),
    };
    const ClipPoolIndex pool = indexPool(all);
    const QList<qsizetype> shown = filtered(pool, ClipsFilter::all);
    const QLocale c = QLocale::c();

    // More clips first; ties by text order of the scalar values ("Z" < "Å", empty first).
    EXPECT_EQ(
        describe(all, shown, groups(pool, shown, ClipsGroupMode::place, c)),
        (QStringList{u"Bled: a,d | 2 clips · 0:40 of footage"_s, u"Unknown place: b,g | 2 clips · 0:22 of footage"_s,
                     u"Zadar: e,h | 2 clips · 0:48 of footage"_s, u"Ålesund: c,i | 2 clips · 0:04 of footage"_s,
                     u": f | 1 clip · 0:01 of footage"_s}));
    // Newest month first; a lone year after its months and before the year before; a key that is no month
    // shown as it is; a short date and none "Unknown date", the missing one last.
    EXPECT_EQ(
        describe(all, shown, groups(pool, shown, ClipsGroupMode::month, c)),
        (QStringList{u"2024-xx: e | 1 clip · 0:45 of footage"_s, u"May 2024: a,b | 2 clips · 0:30 of footage"_s,
                     u"Unknown date: d | 1 clip · 0:30 of footage"_s, u"December 2023: c | 1 clip · 0:00 of footage"_s,
                     u"Unknown date: f | 1 clip · 0:01 of footage"_s,
                     u"Unknown date: g,h,i | 3 clips · 0:09 of footage"_s}));
    EXPECT_EQ(describe(all, shown, groups(pool, shown, ClipsGroupMode::flat, c)),
              QStringList{u"All clips: a,b,c,d,e,f,g,h,i | 9 clips · 1:55 of footage"_s});

    // The filters keep pool order; a filter that hides everything leaves no groups, or one empty flat group.
    const QList<qsizetype> suggested = filtered(pool, ClipsFilter::suggested);
    EXPECT_EQ(suggested, (QList<qsizetype>{0, 3}));
    EXPECT_EQ(filtered(pool, ClipsFilter::mine), (QList<qsizetype>{1, 2, 4, 5, 6, 7, 8}));
    EXPECT_EQ(describe(all, suggested, groups(pool, suggested, ClipsGroupMode::place, c)),
              QStringList{u"Bled: a,d | 2 clips · 0:40 of footage"_s});
    EXPECT_TRUE(groups(pool, {}, ClipsGroupMode::place, c).isEmpty());
    EXPECT_TRUE(groups(pool, {}, ClipsGroupMode::month, c).isEmpty());
    EXPECT_EQ(describe(all, {}, groups(pool, {}, ClipsGroupMode::flat, c)),
              QStringList{u"All clips:  | 0 clips · 0:00 of footage"_s});
}

TEST(ClipGrouping, PlaceOrderComparesCanonicalFormsByScalarValue)
{
    // "é" composed and decomposed is one place key each, but both sort as the same text; an astral character
    // sorts after every character of the basic plane, which UTF-16 order would get wrong.
    const QList<PoolClip> all = {clip("1", 0, 1, u"\U0001F600"_s), clip("2", 0, 1, u"\uFB01"_s),
                                 clip("3", 0, 1, u"e\u0301"_s), clip("4", 0, 1, u"a"_s), clip("5", 0, 1, u"B"_s)};
    const ClipPoolIndex pool = indexPool(all);
    const QList<qsizetype> shown = filtered(pool, ClipsFilter::all);
    QStringList order;
    for (const ClipGroup& g : groups(pool, shown, ClipsGroupMode::place))
        order.append(all[shown[g.items.first()]].flightId);
    EXPECT_EQ(order, (QStringList{u"5"_s, u"4"_s, u"3"_s, u"2"_s, u"1"_s}));
    EXPECT_EQ(textOrderKey(u"e\u0301"_s), textOrderKey(u"\u00e9"_s));
}

TEST(ClipGrouping, TextsOfTilesHeadersAndTheSummary)
{
    const struct {
        double start;
        double end;
        const char* pill;
    } pills[] = {{0, 12.4, "12s"}, {0, 12.5, "13s"}, {10, 4, "0s"}, {1, 1, "0s"}};
    for (const auto& p : pills)
        EXPECT_EQ(durationPill(clip("f", p.start, p.end)), QString::fromUtf8(p.pill)) << p.end;

    EXPECT_EQ(footageSummary(1, 12), u"1 clip · 0:12 of footage"_s);
    EXPECT_EQ(footageSummary(2, 75.9), u"2 clips · 1:15 of footage"_s);

    PoolClip bare = clip("F1", 0, 1);
    EXPECT_EQ(tileTitle(bare), u"(no label)"_s);
    EXPECT_EQ(placeDateLine(bare), u"Unknown place · "_s);
    EXPECT_EQ(placeDateLine(clip("F1", 0, 1, u"Bled"_s)), u"Bled · "_s);
    EXPECT_EQ(placeDateLine(clip("F1", 0, 1, std::nullopt, u"2024-05-02T10:00:00"_s)), u"Unknown place · 2024-05-02"_s);
    EXPECT_EQ(thumbnailPath(bare), u"flights/F1/thumb.jpg"_s);
    bare.thumb = u""_s;
    EXPECT_EQ(thumbnailPath(bare), u""_s);

    // The whole pool, "clips" never singular, an empty place counted as a place.
    EXPECT_EQ(poolSummary(indexPool({clip("a", 0, 1, u"X"_s)})), u"1 clips · 0 suggested · 1 place"_s);
    EXPECT_EQ(poolSummary(indexPool({clip("a", 0, 1, u"X"_s, {}, true), clip("b", 0, 1, u""_s), clip("c", 0, 1, u"X"_s),
                                     clip("d", 0, 1)})),
              u"4 clips · 1 suggested · 2 places"_s);
}

TEST(ClipGrouping, MonthKeysCountUserPerceivedCharacters)
{
    // A combining accent stays with its letter: seven characters, so the key is read (and shown raw).
    EXPECT_EQ(leadingCharacters(u"2024-0e\u0301-01"_s, 7), u"2024-0e\u0301"_s);
    EXPECT_EQ(monthLabel(u"2024-0e\u0301"_s, QLocale::c()), u"2024-0e\u0301"_s);
    EXPECT_EQ(leadingCharacters(u"2024"_s, 7), u"2024"_s);
    EXPECT_EQ(monthLabel(u"2024-13"_s, QLocale::c()), u"2024-13"_s);
    EXPECT_EQ(monthLabel(u"2024-05"_s, QLocale::c()), u"May 2024"_s);
    EXPECT_EQ(monthLabel(u"2024-05"_s, QLocale(QLocale::German)), u"Mai 2024"_s);
    EXPECT_EQ(monthLabel(u"2024-5"_s, QLocale::c()), u"Unknown date"_s);
    EXPECT_EQ(leadingCharacters(u"2024-05-02T10:00:00"_s, 10), u"2024-05-02"_s);

    // Stored names: unknown ones read as the defaults.
    EXPECT_EQ(filterFromName(u"suggested"_s), ClipsFilter::suggested);
    EXPECT_EQ(filterFromName(u"Yours"_s), ClipsFilter::all);
    EXPECT_EQ(groupModeFromName(u"flat"_s), ClipsGroupMode::flat);
    EXPECT_EQ(groupModeFromName(u""_s), ClipsGroupMode::place);
}

} // namespace

#include "GalleryTestSupport.h"
#include "library/DateFormatter.h"
#include "library/FlightFacts.h"

using namespace GalleryTest;

namespace {

TEST(GalleryIndexTest, DatesReadAsTheFlightDateFormatterReadsThem)
{
    const QString texts[] = {
        u"2024-03-01T10:00:00"_s,
        u"1999-12-31T23:59:59"_s,
        u"2024-02-29T12:00:00"_s,
        u"2023-02-29T12:00:00"_s,
        u"2024-13-01T10:00:00"_s,
        u"2024-03-01T24:00:00"_s,
        u"2024-3-01T10:00:00"_s,
        u"2024-03-01 10:00:00"_s,
        u"2024-03-01T10:00:00Z"_s,
        u"2024-03-01T10:00"_s,
        u""_s,
        u"２０２４-03-01T10:00:00"_s,
        u"0000-01-01T00:00:00"_s,
        u"abcd-ef-ghTij:kl:mn"_s,
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(GalleryDates::parse(text), isoDateFormatter().parse(text));
    }
}

TEST(GalleryIndexTest, TimeOfDayMatchesTheFlightFactsAndRepeatedIdentifiersTakeTheFirst)
{
    const QList<Flight> flights = {
        FlightBuilder(u"noon"_s).date(u"2024-06-21T12:00:00"_s).at(46.0, 14.0),
        FlightBuilder(u"dusk"_s).date(u"2024-06-21T20:00:00"_s).at(46.0, 14.0),
        FlightBuilder(u"night"_s).date(u"2024-06-21T23:50:00"_s).at(46.0, 14.0),
        FlightBuilder(u"west"_s).date(u"2024-01-10T07:30:00"_s).at(40.7, -74.0),
        FlightBuilder(u"loose"_s).date(u"2024-06-21T23:50:00.5"_s).at(46.0, 14.0),
        FlightBuilder(u"odd"_s).date(u"2024-6-21T23:50:00"_s).at(46.0, 14.0),
        FlightBuilder(u"nowhere"_s).date(u"2024-06-21T23:50:00"_s),
        FlightBuilder(u"undated"_s).at(46.0, 14.0),
        FlightBuilder(u"noon"_s).date(u"2024-06-21T23:50:00"_s).at(46.0, 14.0),
    };
    const GalleryIndex index = GalleryIndex::build(flights);
    for (qsizetype i = 0; i + 1 < flights.size(); ++i) {
        SCOPED_TRACE(flights.at(i).id.toStdString());
        EXPECT_EQ(index.entries()[i].tod, FlightFacts::timeOfDay(flights.at(i)));
    }
    EXPECT_EQ(index.entries()[1].tod, TimeOfDayFilter::golden);
    EXPECT_EQ(index.entries()[2].tod, TimeOfDayFilter::night);
    EXPECT_EQ(index.entries()[5].tod, TimeOfDayFilter::night); // read the loose way, as the facts do
    EXPECT_EQ(index.entries()[8].tod, TimeOfDayFilter::day);   // the first "noon" decides
}

TEST(GalleryIndexTest, SearchTextJoinsDateModelPlaceAndIdentifierLowerCased)
{
    const Flight dated =
        FlightBuilder(u"ID-7"_s).date(u"2024-03-01T10:05:00"_s).model(u" DJI Mavic 3 "_s).place(u"Écluse"_s);
    const Flight bare = FlightBuilder(u"X"_s);
    const GalleryIndex index = GalleryIndex::build({dated, bare});
    const QString dateText = u"1 Mar 2024, 10:05"_s;
    EXPECT_EQ(index.entries()[0].dateText, dateText);
    EXPECT_EQ(index.searchText(0), (dateText + u"  DJI Mavic 3  Écluse ID-7"_s).toLower());
    EXPECT_EQ(index.searchText(1), u"unknown date   x"_s);
}

TEST(GalleryIndexTest, ModelChoicesAreTrimmedDistinctAndCaseSensitivelySorted)
{
    const GalleryIndex index = GalleryIndex::build({
        FlightBuilder(u"a"_s).model(u"alpha"_s),
        FlightBuilder(u"b"_s).model(u"  Zeta\t"_s),
        FlightBuilder(u"c"_s).model(u"Zeta"_s),
        FlightBuilder(u"d"_s).model(u"   "_s),
        FlightBuilder(u"e"_s),
        FlightBuilder(u"f"_s).model(u"Mini\n"_s),
    });
    EXPECT_EQ(index.modelOptions(), (QStringList{u"Mini\n"_s, u"Zeta"_s, u"alpha"_s}));
}

TEST(GalleryIndexTest, RemovingAFlightRemovesEveryCopyAndKeepsTheOthersInOrder)
{
    GalleryIndex index = GalleryIndex::build({
        FlightBuilder(u"a"_s).model(u"Solo"_s),
        FlightBuilder(u"b"_s).model(u"Pair"_s),
        FlightBuilder(u"a"_s).model(u"Solo"_s),
        FlightBuilder(u"c"_s).model(u"Pair"_s),
    });
    index.setHidden({u"c"_s});
    index.setClipCounts({{u"b"_s, 2}, {u"c"_s, 5}});
    index.remove(u"a"_s);
    EXPECT_EQ(idsAt(index, index.order(SortOrder::newest)), (QStringList{u"b"_s, u"c"_s}));
    EXPECT_EQ(index.modelOptions(), QStringList{u"Pair"_s});
    EXPECT_FALSE(index.isHidden(0));
    EXPECT_TRUE(index.isHidden(1));
    EXPECT_EQ(index.clipCount(1), 5);
    EXPECT_EQ(index.searchText(0), u"unknown date pair  b"_s);
    EXPECT_EQ(index.searchText(1), u"unknown date pair  c"_s);
}

} // namespace

namespace {

// One short form for the cards and the day headers in every locale: a medium date, and a time without seconds
// even where the locale's short time has them.
TEST(GalleryIndexTest, DatesReadInOneShortFormOfTheLocale)
{
    const struct {
        QLocale locale;
        QString date, time, day;
    } cases[] = {
        {QLocale::c(), u"d MMM yyyy"_s, u"HH:mm"_s, u"ddd, d MMM yyyy"_s},
        {QLocale(QLocale::English, QLocale::UnitedStates), u"MMM d, yyyy"_s, u"h:mm AP"_s, u"ddd, MMM d, yyyy"_s},
        {QLocale(QLocale::German, QLocale::Germany), u"d. MMM yyyy"_s, u"HH:mm"_s, u"ddd, d. MMM yyyy"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(GalleryDates::mediumDatePattern(c.locale), c.date);
        EXPECT_EQ(GalleryDates::shortTimePattern(c.locale), c.time);
        EXPECT_EQ(GalleryDates::dayLabelPattern(c.locale), c.day);
    }
    // Built in the tests' C locale: the card's title and its day's header share the date.
    const GalleryIndex index = GalleryIndex::build({FlightBuilder(u"a"_s).date(u"2024-06-15T06:42:10"_s)});
    EXPECT_EQ(index.entries()[0].dateText, u"15 Jun 2024, 06:42"_s);
    EXPECT_EQ(index.dayKeys()[index.entries()[0].dayKey].label, u"Sat, 15 Jun 2024"_s);
}

} // namespace

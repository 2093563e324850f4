/*
 * Tests the JSON wire records: which inputs each decoder accepts or rejects, the wording and path
 * of decode errors, lossless round trips through the shared Wire::toJson writer, equality and
 * hashing, identity strings, and date text shown to users. Most tests are tables of raw JSON
 * literals. The decoder and roundTrip helpers wrap a record type in a std::function, so one loop
 * can cover many types. outcomeOf, from the test support header, runs a callable and reports
 * whether it succeeded or failed with a decode error, along with the message. The fixture pins the
 * time zone to UTC and the default locale to US English, so formatted dates come out the same on
 * any machine.
 */
#include "LibraryTestSupport.h"
#include "library/DateFormatter.h"
#include "core/WireRecord.h"

#include <QJsonArray>
#include <QLocale>
#include <ctime>

using namespace LibraryTest;

namespace {

// Lets case tables hold JSON as plain raw string literals.
QJsonObject object(const char* json)
{
    return Json::parseObject(QByteArray(json));
}

// Records read only inside others have no fromJson of their own.
template <typename T> std::function<void(const QJsonObject&)> decoder()
{
    return [](const QJsonObject& o) {
        // The requires-expression chooses T::fromJson when the type declares one and otherwise
        // falls back to Wire::read<T>. The decoded value is discarded, because only whether
        // decoding throws is tested.
        if constexpr (requires { T::fromJson(o); })
            (void)T::fromJson(o);
        else
            (void)Wire::read<T>(o);
    };
}

// Read by the record's fromJson, written back by the writer every record shares.
template <typename T> std::function<QJsonObject(const QJsonObject&)> roundTrip()
{
    // Comparing the whole written object with the input catches any key dropped, renamed or
    // changed in value.
    return [](const QJsonObject& o) { return Wire::toJson(T::fromJson(o)); };
}

QStringList keys(const QJsonObject& o)
{
    // QJsonObject returns its keys in sorted order, so expected key lists are alphabetical, not in
    // field order.
    return o.keys();
}

// Dates read and show in a pinned zone and locale; each test runs in its own process under ctest.
class WireRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TZ is set before tzset so the C library reloads its zone; without tzset an earlier zone
        // could stay in effect for local-time conversions.
        qputenv("TZ", "UTC");
        tzset();
        // US English fixes month names and the 12-hour clock in the expected texts below.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

TEST_F(WireRecords, DecodeStrictlyByTheirKeyTables)
{
    // The cases show the decoding rules. Unknown keys are ignored. Null is accepted for optional
    // keys but not required ones. Integer fields reject fractions, and a wrong type is an error,
    // not a default. Clips need in, out and label, and start or end does not stand in for them.
    // One bad nested flight or item fails the whole enclosing record.
    const struct {
        const char* name;
        std::function<void(const QJsonObject&)> decode;
        const char* json;
        bool decodes;
    } cases[] = {
        {"flight with only id", decoder<Flight>(), R"({"id":"F1"})", true},
        {"flight without id", decoder<Flight>(), R"({"date":"2024-05-01T10:20:30"})", false},
        {"flight with null id", decoder<Flight>(), R"({"id":null})", false},
        {"flight with a numeric id", decoder<Flight>(), R"({"id":7})", false},
        {"flight with null optionals", decoder<Flight>(),
         R"({"id":"F1","date":null,"relAlt":null,"centroid":null,"video":null,"p480":null,"samples":null})", true},
        {"flight with unknown keys", decoder<Flight>(), R"({"id":"F1","battery":{"x":1},"tags":[1,2]})", true},
        {"flight whose p480 is text", decoder<Flight>(), R"({"id":"F1","p480":"yes"})", false},
        {"flight with a fractional sample count", decoder<Flight>(), R"({"id":"F1","samples":3.5})", false},
        {"flight whose duration is text", decoder<Flight>(), R"({"id":"F1","duration":"312"})", false},
        {"flight with an empty relAlt", decoder<Flight>(), R"({"id":"F1","relAlt":{}})", true},
        {"flight whose centroid lacks lon", decoder<Flight>(), R"({"id":"F1","centroid":{"lat":1}})", false},
        {"flight whose video is an array", decoder<Flight>(), R"({"id":"F1","video":[]})", false},
        {"flight whose video width is fractional", decoder<Flight>(), R"({"id":"F1","video":{"w":1.5}})", false},
        {"manifest without flights", decoder<Manifest>(), R"({})", false},
        {"manifest with one bad flight", decoder<Manifest>(), R"({"flights":[{"id":"a"},{"id":"b"},{"place":"c"}]})",
         false},
        {"manifest with a non-object flight", decoder<Manifest>(), R"({"flights":[{"id":"a"},"b"]})", false},
        {"clip with in and out", decoder<Clip>(), R"({"id":"c","in":1,"out":2,"label":""})", true},
        {"clip with start and end", decoder<Clip>(), R"({"id":"c","start":1,"end":2,"label":""})", false},
        {"clip without label", decoder<Clip>(), R"({"id":"c","in":1,"out":2})", false},
        {"clip whose auto is a number", decoder<Clip>(), R"({"id":"c","in":1,"out":2,"label":"","auto":1})", false},
        {"clip ref with nothing", decoder<ClipRef>(), R"({})", true},
        {"clip ref whose flight is a number", decoder<ClipRef>(), R"({"flightId":3})", false},
        {"clips answer without clips", decoder<ClipsResponse>(), R"({})", false},
        {"moment without id", decoder<Moment>(), R"({"in":1,"out":2})", true},
        {"moment without out", decoder<Moment>(), R"({"id":"m","in":1})", false},
        {"track sample with only t, lat, lon", decoder<TrackSample>(), R"({"t":0,"lat":1,"lon":2,"absAlt":9})", true},
        {"track sample without lon", decoder<TrackSample>(), R"({"t":0,"lat":1})", false},
        {"samples without restorable", decoder<SamplesStatus>(), R"({"count":1,"bytes":2})", false},
        {"account with null plan", decoder<APIClient::Me>(), R"({"id":1,"email":"e","admin":false,"plan":null})", true},
        {"account without admin", decoder<APIClient::Me>(), R"({"id":1,"email":"e"})", false},
        {"account with a text id", decoder<APIClient::Me>(), R"({"id":"1","email":"e","admin":false})", false},
        {"story entry", decoder<ProjectSummary>(), R"({"id":"p","title":"t","count":0,"cover":{}})", true},
        {"story entry without count", decoder<ProjectSummary>(), R"({"id":"p","title":"t"})", false},
        {"story entry whose cover is text", decoder<ProjectSummary>(),
         R"({"id":"p","title":"t","count":1,"cover":"c"})", false},
        {"story with null notes", decoder<Project>(), R"({"id":"p","title":"t","notes":null,"items":[]})", true},
        {"story without items", decoder<Project>(), R"({"id":"p","title":"t"})", false},
        {"story with an item lacking in", decoder<Project>(),
         R"({"id":"p","title":"t","items":[{"in":1,"out":2,"label":""},{"out":2,"label":""}]})", false},
        {"story item with only in, out, label", decoder<ReelItem>(), R"({"in":1,"out":2,"label":"x"})", true},
        {"pool clip without flight", decoder<PoolClip>(), R"({"in":1,"out":2,"label":""})", false},
        {"pool clip without label", decoder<PoolClip>(), R"({"flightId":"F","in":1,"out":2})", false},
        {"cut list entry without in and out", decoder<EDLItem>(), R"({"seq":1,"label":"l","output":"o.mp4"})", true},
        {"cut list entry without output", decoder<EDLItem>(), R"({"seq":1,"label":"l"})", false},
        {"cut list without count", decoder<EDL>(), R"({"id":"p","title":"t","items":[]})", false},
        {"render state with only status", decoder<RenderStatus>(), R"({"status":"running"})", true},
        {"render state without status", decoder<RenderStatus>(), R"({"progress":0.5})", false},
        {"render state with a bad setting", decoder<RenderStatus>(), R"({"status":"done","settings":{"xfade":"x"}})",
         false},
        {"render entry with only id", decoder<RenderEntry>(), R"({"id":"r"})", true},
        {"render entry with a fractional size", decoder<RenderEntry>(), R"({"id":"r","size":1.5})", false},
        {"share without views", decoder<ReelShare>(),
         R"({"token":"t","url":"u","projectId":"p","renderId":"r","hearts":0})", false},
        {"share without title", decoder<ReelShare>(),
         R"({"token":"t","url":"u","projectId":"p","renderId":"r","views":0,"hearts":0})", true},
        {"suggestion without title", decoder<ShareCopySuggestion>(), R"({"description":"d"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The message is printed only on failure, so a mismatch shows which key the decoder
        // objected to.
        const Outcome got = outcomeOf([&] { c.decode(object(c.json)); });
        EXPECT_EQ(got.kind, c.decodes ? Outcome::Kind::ok : Outcome::Kind::decodeError) << got.message.toStdString();
    }
}

// A failure names the first bad key in the record's own order, behind the path of lists and nested records.
TEST_F(WireRecords, FailuresNameTheFirstBadKeyAndItsPath)
{
    // A missing key and a wrong type rank alike; whichever key comes first in the record's order
    // is reported.
    const struct {
        std::function<void(const QJsonObject&)> decode;
        const char* json;
        const char* message;
    } cases[] = {
        {decoder<Flight>(), R"({"p480":1,"date":2})", R"(missing key "id")"},
        {decoder<Flight>(), R"({"id":"F","p480":1,"date":2})", R"(key "date" is a number, expected a string)"},
        {decoder<Manifest>(), R"({"flights":[{"id":"a"},{"id":"b","centroid":{"lat":1}}]})",
         R"(flights[1]: centroid: missing key "lon")"},
        {decoder<Project>(), R"({"id":"p","title":"t","items":[{"in":1,"out":2,"label":""},{"label":3}]})",
         R"(items[1]: missing key "in")"},
        {decoder<ProjectSummary>(), R"({"id":"p","title":"t","count":1,"cover":{"clipId":7}})",
         R"(cover: key "clipId" is a number, expected a string)"},
        {decoder<PoolClip>(), R"({"flightId":"F","in":"1","label":2})", R"(key "in" is a string, expected a number)"},
        {decoder<EDL>(), R"({"id":"p","title":"t","items":[{"seq":1.5}],"count":"x"})",
         R"(items[0]: key "seq" is a number, expected an integer)"},
        {decoder<RenderStatus>(), R"({"status":"done","settings":{"hud":"on"}})",
         R"(settings: key "hud" is a string, expected a boolean)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(outcomeOf([&] { c.decode(object(c.json)); }).message, QString::fromUtf8(c.message));
    }
}

// Every key of every record, read and written back unchanged: the stand-in server speaks through these.
TEST_F(WireRecords, RoundTripEveryKeyUnchanged)
{
    // The inputs cover every key, including negative and fractional numbers and a byte count above
    // the 32-bit range, which must all come back equal.
    const struct {
        const char* name;
        std::function<QJsonObject(const QJsonObject&)> roundTrip;
        const char* json;
    } cases[] = {
        {"manifest", roundTrip<Manifest>(),
         R"({"flights":[{"id":"F1","date":"2024-05-01T10:20:30","model":"Mini 4 Pro","duration":312.5,
             "pathLength":2400,"maxSpeed":15,"relAlt":{"min":-2,"max":120.9},"centroid":{"lat":67.9,"lon":13.1},
             "place":"Reine","video":{"w":3840,"h":2160,"vertical":false},"samples":9000,"p480":true}]})"},
        {"clips answer", roundTrip<ClipsResponse>(), R"({"clips":[{"flightId":"F1","auto":true},{}]})"},
        {"clip", roundTrip<Clip>(), R"({"id":"c","in":1.5,"out":4,"label":"Dive","auto":true,"why":"speed"})"},
        {"moment", roundTrip<Moment>(), R"({"id":"m","in":1,"out":2,"score":0.8,"why":"orbit"})"},
        {"track sample", roundTrip<TrackSample>(),
         R"({"t":0.1,"lat":1,"lon":2,"relAlt":3,"yaw":-90,"speed":4,"climb":-0.5})"},
        {"samples", roundTrip<SamplesStatus>(), R"({"count":3,"bytes":123456789012,"restorable":1})"},
        {"story entry", roundTrip<ProjectSummary>(),
         R"({"id":"p","title":"t","count":2,"created":"c","updated":"u","cover":{"flightId":"F","clipId":"c"}})"},
        {"story", roundTrip<Project>(),
         R"({"id":"p","title":"t","notes":"n","items":[{"flightId":"F","clipId":"c","in":1,"out":2,"label":"l"}]})"},
        {"pool clip", roundTrip<PoolClip>(),
         R"({"flightId":"F","clipId":"c","in":1,"out":2,"label":"l","thumb":"t.jpg","place":"p",
             "date":"2024-05-01T10:20:30","p480":true,"vertical":false,"auto":true,"why":"w"})"},
        {"cut list", roundTrip<EDL>(),
         R"({"id":"p","title":"t","slug":"s","count":1,"items":[{"seq":1,"flightId":"F","source":"DJI_0001.MP4",
             "in":1,"out":2,"label":"l","output":"01.mp4"}]})"},
        {"render state", roundTrip<RenderStatus>(),
         R"({"status":"done","id":"r","progress":1,"url":"renders/r.mp4","rendered":"x","duration":31.5,"stale":false,
             "error":"e","aspect":"vertical","settings":{"track":"Tide","beatSync":"bar","xfade":0.2,"hud":true}})"},
        {"render entry", roundTrip<RenderEntry>(),
         R"({"id":"r","url":"u","rendered":"x","duration":3,"size":1024,"stale":true,"aspect":"both",
             "settings":{},"projectId":"p","projectTitle":"T"})"},
        {"share", roundTrip<ReelShare>(),
         R"({"token":"t","url":"u","projectId":"p","renderId":"r","title":"T","description":"D","duration":3,
             "created":"c","views":5,"hearts":2})"},
        {"suggestion", roundTrip<ShareCopySuggestion>(), R"({"title":"T","description":"D"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject original = object(c.json);
        // QJsonObject equality ignores key order and compares every key and value, so an extra or
        // missing key fails the case.
        EXPECT_EQ(c.roundTrip(original), original);
    }
    // The account is only ever read.
    EXPECT_EQ(APIClient::Me::fromJson(object(R"({"id":9,"email":"p@x.org","admin":true,"plan":"pro","ai":false})")),
              (APIClient::Me{9, u"p@x.org"_s, true, u"pro"_s, false}));
}

TEST_F(WireRecords, FlightsReadNumbersAndAbsentValuesAsWritten)
{
    // An integer duration reads as the double 312.0, an empty relAlt object as a default RelAlt,
    // and both an explicit null and an absent key leave the optional empty.
    const Flight f = Flight::fromJson(object(R"({"id":"F1","duration":312,"relAlt":{},"p480":null})"));
    EXPECT_EQ(f.duration, 312.0);
    EXPECT_EQ(f.relAlt, RelAlt{});
    EXPECT_FALSE(f.p480.has_value());
    EXPECT_FALSE(f.date.has_value());

    // Equality covers every field, not only id, so a changed place makes the two differ while
    // their ids match.
    Flight elsewhere = f;
    elsewhere.place = u"Reine"_s;
    EXPECT_NE(elsewhere, f);
    EXPECT_EQ(elsewhere.id, f.id);
    Flight same = f;
    EXPECT_EQ(same, f);
    EXPECT_EQ(qHash(same), qHash(f));
    // f and same are equal with equal hashes, so the set keeps one of them plus elsewhere: two
    // entries.
    EXPECT_EQ(QSet<Flight>({f, same, elsewhere}).size(), 2);
}

TEST_F(WireRecords, EncodeAbsentOptionalsByLeavingTheirKeysOut)
{
    // Empty optionals leave their keys out, while the required label is written even as an empty
    // string.
    EXPECT_EQ(keys(Wire::toJson(Clip{u"c"_s, 1, 2, u""_s, {}, {}})),
              (QStringList{u"id"_s, u"in"_s, u"label"_s, u"out"_s}));
    const ReelItem item = ReelItem::fromJson(object(R"({"in":1,"out":2,"label":"x"})"));
    EXPECT_EQ(keys(Wire::toJson(item)), (QStringList{u"in"_s, u"label"_s, u"out"_s}));
    // Reading then writing a story item gives back exactly the JSON it came from, and no generated
    // identity is written.
    EXPECT_EQ(Wire::toJson(item), object(R"({"in":1,"out":2,"label":"x"})"));
}

TEST_F(WireRecords, StoryItemsGetAFreshIdentityAtEveryDecode)
{
    const QJsonObject json = object(R"({"id":"p","title":"t","items":[{"flightId":"F","in":1,"out":2,"label":""}]})");
    // Decoding the same JSON twice must not yield items that compare equal, since each decode
    // draws a new identity.
    const Project first = Project::fromJson(json);
    const Project second = Project::fromJson(json);
    EXPECT_NE(first.items[0].uid, second.items[0].uid);
    // uid takes part in equality, so items and whole projects from two decodes differ even though
    // every decoded field matches.
    EXPECT_NE(first.items[0], second.items[0]);
    EXPECT_NE(first, second);
    // A copy keeps the uid, so it equals the original and hashes the same.
    const Project copy = first;
    EXPECT_EQ(copy, first);
    EXPECT_EQ(qHash(copy), qHash(first));
    EXPECT_FALSE(first.items[0].uid.isNull());
    // The identity is a random (version 4) UUID, never the null UUID.
    EXPECT_EQ(first.items[0].uid.version(), QUuid::Random);
    // The constructor also draws a new uid, so two items built from the same arguments differ.
    EXPECT_NE(ReelItem(u"F"_s, {}, 1, 2, u""_s).uid, ReelItem(u"F"_s, {}, 1, 2, u""_s).uid);
}

TEST_F(WireRecords, IdentityTextsOfMomentsAndPoolClips)
{
    const struct {
        const char* json;
        // Without an id a moment is identified as "in-out" with at least one decimal, such as 12.5
        // and 20 giving "12.5-20.0"; -0 prints as 0.0, 1e20 as 1e+20, and an id, when present, is
        // used alone.
        const char* identity;
    } moments[] = {
        {R"({"in":12.5,"out":20})", "12.5-20.0"},
        {R"({"in":0.1,"out":3})", "0.1-3.0"},
        {R"({"in":-0,"out":1e20})", "0.0-1e+20"},
        {R"({"id":"m7","in":1,"out":2})", "m7"},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.json);
        EXPECT_EQ(Moment::fromJson(object(m.json)).identity(), QString::fromLatin1(m.identity));
    }

    const PoolClip bare = PoolClip::fromJson(object(R"({"flightId":"F1","in":12,"out":14,"label":""})"));
    // A pool clip's identity is flightId, clipId and in joined by hyphens; with no clipId the
    // middle part stays empty, giving "F1--12.0".
    EXPECT_EQ(bare.identity(), u"F1--12.0");
    const PoolClip a = PoolClip::fromJson(object(R"({"flightId":"F1","clipId":"c1","in":3.25,"out":5,"label":""})"));
    const PoolClip b = PoolClip::fromJson(object(R"({"flightId":"F1","clipId":"c1","in":3.25,"out":9,"label":""})"));
    EXPECT_EQ(a.identity(), u"F1-c1-3.25");
    // out is not part of the identity, so a and b share it while still being unequal values.
    EXPECT_EQ(a.identity(), b.identity());
    EXPECT_NE(a, b);
}

TEST_F(WireRecords, StorySubtitlesCountClipsAndShowTheZonedUpdateDate)
{
    const struct {
        qint64 count;
        const char* updated;
        // The date is added only when updated carries Z or an offset and no fraction, and it is
        // shown in UTC; for example, 01:00+02:00 on Jun 21 is 23:00 on Jun 20. Zoneless,
        // fractional, impossible and free-text dates give just the count. One clip is singular,
        // while zero and more are plural.
        const char* subtitle;
    } cases[] = {
        {1, "2024-06-21T10:00:00Z", "1 clip · Jun 21"},
        {7, "2024-06-21T01:00:00+02:00", "7 clips · Jun 20"},
        {2, "2024-06-21T23:30:00-01:00", "2 clips · Jun 22"},
        {1, "2024-06-21T10:00:00", "1 clip"},
        {1, "2024-06-21T10:00:00.250Z", "1 clip"},
        {1, "2024-02-30T10:00:00Z", "1 clip"},
        {3, "yesterday", "3 clips"},
        {0, nullptr, "0 clips"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtitle);
        // created holds a date that parses, so the cases without a date show that the subtitle
        // reads only updated.
        ProjectSummary summary{u"p"_s, u"t"_s, c.count, u"2024-01-01T00:00:00Z"_s, {}, {}};
        if (c.updated)
            summary.updated = QString::fromLatin1(c.updated);
        EXPECT_EQ(summary.subtitle(), QString::fromUtf8(c.subtitle));
    }
}

TEST_F(WireRecords, PoolClipDatesShowAsDayMonthYearOrAsTheyCame)
{
    const struct {
        const char* date;
        // Only the exact zoneless form without fractions becomes "May 1, 2024"; any other text,
        // even an impossible date, is shown unchanged, and no date shows as empty.
        const char* text;
    } cases[] = {
        {"2024-05-01T10:20:30", "May 1, 2024"},
        {"2024-05-01T10:20:30.5", "2024-05-01T10:20:30.5"},
        {"2024-05-01T10:20:30Z", "2024-05-01T10:20:30Z"},
        {"2024-02-30T10:00:00", "2024-02-30T10:00:00"},
        {"last summer", "last summer"},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PoolClip clip{u"F"_s, {}, 0, 1, u""_s, {}, {}, {}, {}, {}, {}, {}};
        if (c.date)
            clip.date = QString::fromLatin1(c.date);
        EXPECT_EQ(clip.dateText(), QString::fromLatin1(c.text));
    }
}

TEST_F(WireRecords, SharedFormattersReadAndWriteTheirFormats)
{
    // The shared formatters take the locale of their first use, once per process.
    if (dateTimeFormatter().locale() != QLocale())
        GTEST_SKIP() << "first used under " << dateTimeFormatter().locale().name().toStdString()
                     << " earlier in this process; ctest runs this suite alone";
    // A zoneless ISO string parses to local time and formats back to the same text.
    const std::optional<QDateTime> flight = isoDateFormatter().parse(u"2024-06-21T14:05:09"_s);
    ASSERT_TRUE(flight.has_value());
    EXPECT_EQ(flight->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(isoDateFormatter().format(*flight), u"2024-06-21T14:05:09");
    // A space instead of T and month 13 are both rejected, giving no value rather than a guess.
    EXPECT_FALSE(isoDateParser().parse(u"2024-06-21 14:05:09"_s).has_value());
    EXPECT_FALSE(isoDateParser().parse(u"2024-13-01T00:00:00"_s).has_value());
    // In US English the short form uses a 12-hour clock with AM/PM and has no seconds.
    EXPECT_EQ(dateTimeFormatter().format(*flight), u"Jun 21, 2024, 2:05 PM");
    EXPECT_EQ(dayKeyFormatter().format(*flight), u"2024-06-21");
    // The day label adds the abbreviated weekday, here Friday for June 21, 2024.
    EXPECT_EQ(dayLabelFormatter().format(*flight), u"Fri, Jun 21, 2024");
    EXPECT_EQ(monthKeyFormatter().format(*flight), u"2024-06");
    EXPECT_EQ(monthLabelFormatter().format(*flight), u"June 2024");
    EXPECT_EQ(dayMonthYearFormatter().format(*flight), u"Jun 21, 2024");
    EXPECT_EQ(monthDayFormatter().format(*flight), u"Jun 21");
}

} // namespace

// The one short date and time form drops what some locales' short time carries beyond hours and minutes.
TEST(DatePatterns, ShortFormHasNoSecondsInAnyLocale)
{
    // The 9 seconds are set so that any pattern keeping seconds would show them.
    const QDateTime instant(QDate(2024, 6, 21), QTime(14, 5, 9));
    const struct {
        QLocale locale;
        const char* shown;
    } cases[] = {
        {QLocale::c(), "21 Jun 2024, 14:05"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "Jun 21, 2024, 2:05 PM"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "21 Jun 2024, 14:05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // The pattern is built from this locale's medium date and short time, and then applied
        // with the same locale, so month names and the clock also come from it; the C and UK
        // locales give a 24-hour clock, while US English gives 2:05 PM.
        const QString pattern = DatePatterns::mediumDate(c.locale) + u", "_s + DatePatterns::shortTime(c.locale);
        EXPECT_EQ(c.locale.toString(instant, pattern), QString::fromUtf8(c.shown));
    }
}

#include "TelemetryFixtures.h"
#include "media/TelemetryParser.h"

#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <bit>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString sourceName = u"DJI_0001.MP4"_s;

FlightData parse(const QString& text, std::optional<QString> model = std::nullopt,
                 std::optional<double> duration = std::nullopt)
{
    return TelemetryParser::parseSRT(text, model, duration, sourceName);
}

// One cue with its number line, the time-code line, the given field lines and a blank line.
QString cue(int number, const QString& timeCode, const QString& fields)
{
    return QString::number(number) + u'\n' + timeCode + u'\n' + fields + u"\n\n"_s;
}

QString positioned(int number, const QString& timeCode)
{
    return cue(number, timeCode, u"[latitude: 10.5] [longitude: -20.25]"_s);
}

// Field by field: encoding thousands of samples to JSON would cost more than the reading under test.
bool sameFlight(const FlightData& a, const FlightData& b)
{
    if (a.meta.toJson() != b.meta.toJson() || a.track.size() != b.track.size())
        return false;
    for (qsizetype i = 0; i < a.track.size(); ++i) {
        const TelemetrySample& x = a.track[i];
        const TelemetrySample& y = b.track[i];
        if (x.t != y.t || x.lat != y.lat || x.lon != y.lon || x.relAlt != y.relAlt || x.absAlt != y.absAlt ||
            x.yaw != y.yaw || x.iso != y.iso || x.shutter != y.shutter || x.fnum != y.fnum || x.speed != y.speed ||
            x.climb != y.climb)
            return false;
    }
    return true;
}

std::optional<TelemetryError> errorOf(const QString& text)
{
    try {
        parse(text);
    } catch (const TelemetryError& e) {
        return e;
    }
    return std::nullopt;
}

TEST(SrtParser, TimeCodes)
{
    struct Case {
        QString line;
        std::optional<double> t; // none: not a time code, so the file has no telemetry
    };
    const Case cases[] = {
        {u"00:00:01,500 --> 00:00:01,533"_s, 1.5},
        {u"00:00:01.500 --> 00:00:01.533"_s, 1.5},
        {u"00:00:01,5 --> 00:00:01,533"_s, 1.005},
        {u"00:00:01,50 --> 00:00:01,533"_s, 1.05},
        {u"00:00:01,500-->"_s, 1.5},
        {u" \t00:00:01,500 --> 00:00:01,533\t "_s, 1.5},
        {u"\u200300:00:01,500 --> 00:00:01,533"_s, 1.5}, // an em space is a space separator
        {u"00:00:01,500\u00A0-->"_s, 1.5},
        {u"00:00:01,500\u2003-->"_s, 1.5},
        {u"00:00:02,000\u180E-->"_s, std::nullopt}, // no longer white space
        {u"01:02:03,004 --> 01:02:03,037"_s, 3723.004},
        {u"123:00:00,000 --> 123:00:00,033"_s, 442800},
        {u"x 00:00:01,500 --> 00:00:01,533"_s, std::nullopt},
        {u"0:0:01,500 --> 00:00:01,533"_s, std::nullopt},
        {u"00:00:01,5000 --> 00:00:01,533"_s, std::nullopt},
        {u"00:00:01 --> 00:00:02"_s, std::nullopt},
        // Arabic-Indic digits are digits to the pattern but do not convert.
        {u"٠٠:٠٠:٠١,٥٠٠ --> ٠٠:٠٠:٠١,٥٣٣"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QString text = positioned(1, c.line);
        if (c.t) {
            const FlightData data = parse(text);
            ASSERT_EQ(data.track.size(), 1);
            EXPECT_DOUBLE_EQ(data.track[0].t, *c.t);
        } else {
            const std::optional<TelemetryError> error = errorOf(text);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), TelemetryError::Kind::noTelemetry);
        }
    }
}

TEST(SrtParser, BlocksAndPositions)
{
    // The number line of each later cue ends up in the block before it and does no harm; a cue without a
    // position gives nothing; 0,0 (also -0) is counted but gives no sample; fields may stand on separate lines;
    // a time code whose digits do not convert is an ordinary line of its block.
    const QString text = u"1\n00:00:00,000 --> 00:00:00,033\n[latitude: 1.5] [longitude: 2.5]\n\n"
                         u"2\n00:00:00,033 --> 00:00:00,066\n[iso: 100] no position here\n\n"
                         u"3\n00:00:00,066 --> 00:00:00,100\n[latitude: -0.0] [longitude: 0]\n\n"
                         u"4\n  00:00:01,000 --> 00:00:01,033\n[latitude: 1.6]\n"
                         u"٠٠:٠٠:٠١,٥٠٠ --> ٠٠:٠٠:٠١,٥٣٣\n[longitude: 2.6] [rel_alt: 5 abs_alt: 6]\n\n"
                         u"5\n00:00:01,000 --> 00:00:01,033\n[latitude: 9] [longitude: 9]\n"_s;
    const FlightData data = parse(text);
    ASSERT_EQ(data.track.size(), 2); // the repeated time of cue 5 is dropped by the derivation
    EXPECT_EQ(data.track[0].lat, 1.5);
    EXPECT_EQ(data.track[0].lon, 2.5);
    EXPECT_EQ(data.track[1].t, 1.0);
    EXPECT_EQ(data.track[1].lat, 1.6);
    EXPECT_EQ(data.track[1].lon, 2.6);
    EXPECT_EQ(data.track[1].relAlt, 5.0);

    // Lines before the first time code are dropped, so a position there counts for nothing.
    EXPECT_EQ(errorOf(u"[latitude: 1] [longitude: 2]\n00:00:01,000 --> 00:00:02,000\n"_s)->kind(),
              TelemetryError::Kind::noTelemetry);
}

TEST(SrtParser, NoUsablePosition)
{
    QString zeros;
    for (int i = 0; i < 25; ++i)
        zeros += cue(i + 1, u"00:00:%1,000 --> 00:00:%1,033"_s.arg(i, 2, 10, QChar(u'0')),
                     u"[latitude: 0.000000] [longitude: 0.000000] [rel_alt: 0.000 abs_alt: 0.000]"_s);
    const std::optional<TelemetryError> fix = errorOf(zeros);
    ASSERT_TRUE(fix);
    EXPECT_EQ(fix->kind(), TelemetryError::Kind::noGPSFix);
    EXPECT_EQ(fix->samples(), 25);
    EXPECT_EQ(fix->name(), sourceName);

    // One usable cue after the zeros is enough.
    EXPECT_EQ(parse(zeros + positioned(26, u"00:00:30,000 --> 00:00:30,033"_s)).track.size(), 1);

    for (const QString& text : {QString(), u"no cues at all\n[latitude: 1] [longitude: 2]\n"_s,
                                u"1\n00:00:01,000 --> 00:00:02,000\n[latitude: .] [longitude: 2]\n"_s,
                                u"1\n00:00:01,000 --> 00:00:02,000"_s}) {
        SCOPED_TRACE(text.toStdString());
        const std::optional<TelemetryError> none = errorOf(text);
        ASSERT_TRUE(none);
        EXPECT_EQ(none->kind(), TelemetryError::Kind::noTelemetry);
        EXPECT_EQ(none->message(), u"No GPS telemetry found in DJI_0001.MP4 — is this a DJI clip?");
    }
}

TEST(SrtParser, FieldValues)
{
    struct Case {
        const char* name;
        QString fields;
        std::optional<double> lat, relAlt, absAlt, iso, fnum;
        std::optional<QString> shutter;
    };
    const Case cases[] = {
        {"fields across lines", u"[latitude: 10.5] [longitude: -20.25]\n[rel_alt: 10.0 abs_alt: 60.2] [iso: 100]"_s,
         10.5, 10.0, 60.2, 100.0, std::nullopt, std::nullopt},
        {"a space before the colon matches nothing", u"[latitude: 1] [longitude: 2] [iso : 100] [fnum : 2.8]"_s, 1.0,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"an absolute altitude with two points", u"[latitude: 1] [longitude: 2] [rel_alt: 5. abs_alt: 1.2.3]"_s, 1.0,
         5.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"points at either end", u"[latitude: -.5] [longitude: 2] [rel_alt: -.25 abs_alt: 7.]"_s, -0.5, -0.25, 7.0,
         std::nullopt, std::nullopt, std::nullopt},
        {"non-ASCII digits do not convert", u"[latitude: 1] [longitude: 2] [iso: ١٠٠] [fnum: 2.8]"_s, 1.0, std::nullopt,
         std::nullopt, std::nullopt, 2.8, std::nullopt},
        {"no-break and em spaces are white space", u"[latitude: 1] [longitude: 2] [iso:\u00A0100] [fnum:\u20032.8]"_s,
         1.0, std::nullopt, std::nullopt, 100.0, 2.8, std::nullopt},
        {"U+180E is no white space", u"[latitude: 1] [longitude: 2] [iso:\u180E100]"_s, 1.0, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"shutter 1/100.0", u"[latitude: 1] [longitude: 2] [shutter: 1/100.0]"_s, 1.0, {}, {}, {}, {}, u"1/100"_s},
        {"shutter 1/50", u"[latitude: 1] [longitude: 2] [shutter: 1/50]"_s, 1.0, {}, {}, {}, {}, u"1/50"_s},
        {"shutter 10.0", u"[latitude: 1] [longitude: 2] [shutter: 10.0]"_s, 1.0, {}, {}, {}, {}, u"10"_s},
        {"shutter loses one .0 only",
         u"[latitude: 1] [longitude: 2] [shutter: 1.0.0]"_s,
         1.0,
         {},
         {},
         {},
         {},
         u"1.0"_s},
        {"first match wins",
         u"[latitude: 3] [longitude: 4] [latitude: 5] [longitude: 6] [iso: 1] [iso: 2]"_s,
         3.0,
         {},
         {},
         1.0,
         {},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FlightData data = parse(cue(1, u"00:00:00,000 --> 00:00:00,033"_s, c.fields));
        ASSERT_EQ(data.track.size(), 1);
        const TelemetrySample& s = data.track[0];
        EXPECT_EQ(s.lat, c.lat);
        EXPECT_EQ(s.relAlt, c.relAlt);
        EXPECT_EQ(s.absAlt, c.absAlt);
        EXPECT_EQ(s.iso, c.iso);
        EXPECT_EQ(s.fnum, c.fnum);
        EXPECT_EQ(s.shutter, c.shutter ? std::optional(RawJSON::string(*c.shutter)) : std::nullopt);
        EXPECT_FALSE(s.pitch || s.roll || s.gimbalYaw || s.gimbalPitch);
        EXPECT_EQ(s.yaw, 0.0); // filled: a single sample that never moved
    }
}

TEST(SrtParser, ModelAndDurationHandOver)
{
    const QString text = positioned(1, u"00:00:02,000 --> 00:00:02,033"_s);
    struct Case {
        std::optional<QString> model;
        QString expected;
    };
    const Case cases[] = {{std::nullopt, u"DJI"_s},
                          {u""_s, u"DJI"_s},
                          {u" \t "_s, u"DJI"_s},
                          {u"  DJI Mini4Pro\t"_s, u"DJI Mini4Pro"_s},
                          {u"\nX\n"_s, u"\nX\n"_s}}; // only spaces and tabs are trimmed
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.value_or(u"(none)"_s).toStdString());
        EXPECT_EQ(parse(text, c.model).meta.model, c.expected);
    }
    EXPECT_EQ(parse(text).meta.duration, 2.0);
    EXPECT_EQ(parse(text, std::nullopt, 0.0).meta.duration, 2.0);
    EXPECT_EQ(parse(text, std::nullopt, 95.5).meta.duration, 95.5);
    EXPECT_EQ(parse(text).meta.source, sourceName);
}

TEST(SrtParser, GeneratedFlightReadsLikeTheDroneFlew)
{
    TelemetryFixtures::SrtSpec spec; // three minutes at 30 fps, CR LF, 45 cues before the GPS lock
    const QString crlf = TelemetryFixtures::djiSrt(spec);
    spec.crlf = false;
    const QString lf = TelemetryFixtures::djiSrt(spec);
    ASSERT_TRUE(crlf.contains(u"\r\n"));

    const FlightData data = parse(crlf, u"DJI Mini4Pro"_s, 180.2);
    // A CR LF file reads exactly like its LF twin.
    EXPECT_TRUE(sameFlight(data, parse(lf, u"DJI Mini4Pro"_s, 180.2)));

    const int cues = spec.seconds * spec.fps;
    ASSERT_EQ(data.track.size(), cues - spec.zeroCues);
    EXPECT_EQ(data.meta.samples, cues - spec.zeroCues);
    EXPECT_EQ(data.meta.duration, 180.2);
    EXPECT_EQ(data.track.front().t, 1.5);
    EXPECT_EQ(data.track.back().t, 179.966);
    EXPECT_EQ(data.track.front().shutter, RawJSON::string(u"1/1000"_s));
    EXPECT_EQ(data.track[300].shutter, RawJSON::string(u"1/640"_s));
    EXPECT_EQ(data.track.back().fnum, 1.7);

    const double flown = spec.flight.speed * (data.track.back().t - data.track.front().t);
    EXPECT_NEAR(data.meta.pathLength, flown, flown * 0.05);
    EXPECT_NEAR(data.meta.maxSpeed, spec.flight.speed, 0.6);
    ASSERT_TRUE(data.meta.relAlt && data.meta.bounds);
    EXPECT_EQ(data.meta.relAlt->min, 3.0);
    EXPECT_EQ(data.meta.relAlt->max, 60.0);
    // Three minutes at 8 m/s go round the 150 m circle more than once: its whole box is covered.
    const double radiusLat = spec.flight.radius / TelemetryFixtures::Flight::kMetresPerDegree;
    EXPECT_NEAR(data.meta.bounds->maxLat - data.meta.bounds->minLat, 2 * radiusLat, 2e-6);
    for (const TelemetrySample& s : data.track) {
        ASSERT_TRUE(s.yaw);
        ASSERT_GE(s.speed, 0);
    }
}

TEST(SrtParser, FileBytesReadAsTheirText)
{
    TelemetryFixtures::SrtSpec spec;
    spec.seconds = 20;
    const QString generated = TelemetryFixtures::djiSrt(spec);
    const QByteArray odd =
        cue(1, u"\u200300:00:01,500\u00A0--> 00:00:01,533"_s,
            u"[latitude:\u2003-.5] [longitude: 7.] [iso: \u0661\u0660\u0660] [shutter: 1/\u0665\u0660.0]"_s)
            .toUtf8() +
        // Malformed sequences: a stray continuation, a cut-off sequence, an encoded surrogate,
        // an overlong space and bytes that never occur in UTF-8.
        "2\n00:00:02,000 --> 00:00:02,033\n\x80[latitude: 1\xE2\x80] [longitude: 2] [iso:\xC0\xA0"
        "100] [fnum:\xED\xA0\x80 2.8]\n\n"
        "3\n00:00:03,000 --> 00:00:03,033\xFE\n[latitude: 3] [longitude: 4\xFF] [rel_alt:\xE2\x80\x83"
        "5\xE2\x80\x83"
        "abs_alt: 6] [latitude: 5] [longitude: 6] [fnum: 2.8]\n";
    for (const QByteArray& bytes : {generated.toUtf8(), odd}) {
        const FlightData fromBytes = TelemetryParser::parseSRT(QByteArrayView(bytes), u"M"_s, 9.0, sourceName);
        const FlightData fromText = TelemetryParser::parseSRT(QString::fromUtf8(bytes), u"M"_s, 9.0, sourceName);
        EXPECT_TRUE(sameFlight(fromBytes, fromText));
    }
    const FlightData data = TelemetryParser::parseSRT(QByteArrayView(odd), u"M"_s, 9.0, sourceName);
    ASSERT_EQ(data.track.size(), 2);
    EXPECT_EQ(data.track[0].lat, -0.5);
    EXPECT_EQ(data.track[0].iso, std::nullopt);
    EXPECT_EQ(data.track[0].shutter, RawJSON::string(u"1/\u0665\u0660"_s));
    // Cue 2's only latitude ends in a cut-off sequence; cue 3's first longitude that reads completes its latitude.
    EXPECT_EQ(data.track[1].t, 3.0);
    EXPECT_EQ(data.track[1].lat, 3.0);
    EXPECT_EQ(data.track[1].lon, 6.0);
    EXPECT_EQ(data.track[1].relAlt, 5.0);
    EXPECT_EQ(data.track[1].fnum, 2.8);
}

// From the file on disk: the same flight as from its text, in either line ending, without a final line feed, after
// a byte-order mark; a file that cannot be read or is not UTF-8 says so.
TEST(SrtParser, FileReadsAsItsText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return file.fileName();
    };
    TelemetryFixtures::SrtSpec spec;
    spec.seconds = 20;
    const QString crlf = TelemetryFixtures::djiSrt(spec);
    spec.crlf = false;
    const QString lf = TelemetryFixtures::djiSrt(spec);
    const QString unfinished = lf.trimmed();
    const QString headless = u"00:00:00,500 --> 00:00:00,533\n[latitude: 10.5] [longitude: -20.25]\n\n"_s + lf;
    const QString spaced =
        cue(1, u"\u200300:00:01,500\u00A0--> 00:00:01,533"_s, u"[latitude:\u2003-.5] [longitude: 7.]"_s);
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"CR LF", crlf.toUtf8(), crlf},
        {"LF", lf.toUtf8(), lf},
        {"no final line feed", unfinished.toUtf8(), unfinished},
        {"a byte-order mark before a time code", "\xEF\xBB\xBF" + headless.toUtf8(), headless},
        {"text beyond ASCII", spaced.toUtf8(), spaced},
    };
    // The largest first: each later file lands in the buffer an earlier one left, and must read as itself alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FlightData fromFile = TelemetryParser::parseSRTFile(write(u"a.SRT"_s, c.bytes), u"M"_s, 9.0, sourceName);
        EXPECT_TRUE(sameFlight(fromFile, TelemetryParser::parseSRT(c.text, u"M"_s, 9.0, sourceName)));
    }

    // A file that tells no size grows the buffer while it is read, keeping what came before.
    spec.seconds = 300;
    const QByteArray piped = TelemetryFixtures::djiSrt(spec).toUtf8();
    const QString fifo = dir.filePath(u"piped.SRT"_s);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto writer = QtConcurrent::run([&] {
        QFile out(fifo);
        return out.open(QIODevice::WriteOnly) && out.write(piped) == piped.size();
    });
    const FlightData fromPipe = TelemetryParser::parseSRTFile(fifo, u"M"_s, 9.0, sourceName);
    EXPECT_TRUE(writer.result());
    EXPECT_TRUE(sameFlight(fromPipe, TelemetryParser::parseSRT(QByteArrayView(piped), u"M"_s, 9.0, sourceName)));

    const auto failure = [](const QString& path) {
        try {
            TelemetryParser::parseSRTFile(path, std::nullopt, std::nullopt, sourceName);
        } catch (const TelemetryError& e) {
            return u"TelemetryError: "_s + e.message();
        } catch (const Error& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(failure(dir.filePath(u"missing.SRT"_s)), u"Could not read “missing.SRT”: No such file or directory"_s);
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"folder.SRT"_s));
    EXPECT_EQ(failure(dir.filePath(u"folder.SRT"_s)), u"Could not read “folder.SRT”: Is a directory"_s);
    EXPECT_EQ(failure(write(u"latin1.SRT"_s, lf.toUtf8() + "[place: Z\xFCrich]\n")),
              u"“latin1.SRT” is not UTF-8 text."_s);
    EXPECT_TRUE(failure(write(u"empty.SRT"_s, QByteArray())).startsWith(u"TelemetryError: "_s));
}

TEST(SrtParser, LongAndExtremeNumbersReadAsTheCLibraryReadsThem)
{
    const QString huge = u"1"_s + QString(400, u'0');
    const QString tiny = u"0."_s + QString(400, u'0') + u'1';
    const QString denormal = u"0."_s + QString(309, u'0') + u'1';
    const QString precise = u"12.34567890123456789012345678901234567890123456789012345678901234567890"_s;
    const FlightData data =
        parse(cue(1, u"0000000000000000000000000000000000000000000000000000000000000000001:00:00,000 -->"_s,
                  u"[latitude: %1] [longitude: %2] [rel_alt: %3 abs_alt: %4]"_s.arg(precise, huge, tiny, denormal)));
    ASSERT_EQ(data.track.size(), 1);
    const TelemetrySample& s = data.track[0];
    EXPECT_EQ(s.t, 3600.0);
    EXPECT_EQ(s.lat, std::strtod(precise.toLatin1().constData(), nullptr));
    EXPECT_EQ(s.lon, std::numeric_limits<double>::infinity());
    EXPECT_EQ(s.relAlt, 0.0);
    EXPECT_EQ(s.absAlt, std::strtod(denormal.toLatin1().constData(), nullptr));
    EXPECT_GT(*s.absAlt, 0.0);
}

// Short decimals are read without the C library; at the edges of that path (2^53, 19 digits, a lone point, a
// negative zero) every value must still be the one strtod gives, bit for bit.
TEST(SrtParser, DecimalsAtTheEdgeOfTheShortPathReadAsTheCLibraryReadsThem)
{
    const char* const texts[] = {"9007199254740992",
                                 "9007199254740993",
                                 "1234567890123456789",
                                 "12345678901234567890",
                                 "0.1",
                                 "0.30000000000000004",
                                 "-0.000",
                                 "5.",
                                 ".5",
                                 "-.25",
                                 "00000000000000000001.5",
                                 "123456.789012345678",
                                 "22.7751239",
                                 "-114.05601234",
                                 "18446744073709551616"};
    for (const char* text : texts) {
        const FlightData data =
            parse(cue(1, u"00:00:01,000 --> 00:00:01,033"_s,
                      u"[latitude: %1] [longitude: 1] [rel_alt: %1 abs_alt: 2]"_s.arg(QLatin1StringView(text))));
        ASSERT_EQ(data.track.size(), 1) << text;
        const double expected = std::strtod(text, nullptr);
        EXPECT_EQ(std::bit_cast<quint64>(data.track[0].lat), std::bit_cast<quint64>(expected)) << text;
        EXPECT_EQ(std::bit_cast<quint64>(*data.track[0].relAlt), std::bit_cast<quint64>(expected)) << text;
    }
}

// A pattern matches nothing in text with an unpaired surrogate: its block gives no sample, its line is no time code.
TEST(SrtParser, UnpairedSurrogatesSpoilTheirCueOnly)
{
    const QString lone(QChar(char16_t(0xD800)));
    const FlightData data = parse(cue(1, u"00:00:01,000 -->"_s, u"[latitude: 1] [longitude: 2] "_s + lone) +
                                  positioned(2, u"00:00:02,000 -->"_s) +
                                  cue(3, u"00:00:03,000 -->"_s, u"[latitude: 3] [longitude: 4] \U0001D7CE"_s));
    ASSERT_EQ(data.track.size(), 2);
    EXPECT_EQ(data.track[0].t, 2.0);
    EXPECT_EQ(data.track[1].t, 3.0);

    // The time code spoiled, its cue joins the block before it, which then gives nothing either.
    EXPECT_EQ(errorOf(positioned(1, u"00:00:01,000 -->"_s) + positioned(2, u"00:00:02,000 --> "_s + lone))->kind(),
              TelemetryError::Kind::noTelemetry);
}

TEST(SrtParser, TwoReadingsAtOnceAgreeWithOne)
{
    TelemetryFixtures::SrtSpec spec;
    spec.seconds = 20;
    const QString text = TelemetryFixtures::djiSrt(spec);
    const FlightData expected = parse(text);
    auto first = QtConcurrent::run([&text] { return parse(text); });
    auto second = QtConcurrent::run([&text] { return parse(text); });
    EXPECT_TRUE(sameFlight(first.result(), expected));
    EXPECT_TRUE(sameFlight(second.result(), expected));
}

} // namespace

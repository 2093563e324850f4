#include "core/Numbers.h"
#include "core/Text.h"
#include "media/TelemetryParser.h"
#include "media/TelemetryPatterns.h"

#include <QRegularExpression>

namespace TelemetryParser {
namespace {

const QRegularExpression& timeCodePattern()
{
    static const QRegularExpression re =
        compiledPattern(QStringLiteral(R"(^(\d+):(\d{2}):(\d{2})[,.](\d{1,3})\s*-->)"));
    return re;
}

const QRegularExpression& positionPattern()
{
    static const QRegularExpression re =
        compiledPattern(QStringLiteral(R"(\[latitude:\s*(-?[\d.]+)\].*?\[longitude:\s*(-?[\d.]+)\])"),
                        QRegularExpression::DotMatchesEverythingOption);
    return re;
}

const QRegularExpression& altitudesPattern()
{
    static const QRegularExpression re =
        compiledPattern(QStringLiteral(R"(\[rel_alt:\s*(-?[\d.]+)\s+abs_alt:\s*(-?[\d.]+)\])"));
    return re;
}

const QRegularExpression& isoPattern()
{
    static const QRegularExpression re = compiledPattern(QStringLiteral(R"(\[iso:\s*([\d.]+)\])"));
    return re;
}

const QRegularExpression& shutterPattern()
{
    static const QRegularExpression re = compiledPattern(QStringLiteral(R"(\[shutter:\s*([\d/.]+)\])"));
    return re;
}

const QRegularExpression& fnumPattern()
{
    static const QRegularExpression re = compiledPattern(QStringLiteral(R"(\[fnum:\s*([\d.]+)\])"));
    return re;
}

QStringView trimmedSpacesAndTabs(QStringView text)
{
    while (!text.isEmpty() && Text::isSpaceOrTab(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && Text::isSpaceOrTab(text.back()))
        text.chop(1);
    return text;
}

// The number rule on a captured group. A group is short and, when it can convert at all, ASCII, so it goes
// through a stack buffer instead of a UTF-8 copy on the heap.
std::optional<double> number(QStringView text)
{
    char buffer[64];
    if (text.size() >= qsizetype(sizeof buffer))
        return Numbers::parseDouble(text);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7F)
            return std::nullopt; // no floating-point literal holds anything but ASCII
        buffer[i] = char(c);
    }
    buffer[text.size()] = '\0';
    return Numbers::parseDouble(QByteArray::fromRawData(buffer, text.size()));
}

std::optional<double> capturedNumber(const QRegularExpressionMatch& match, int group)
{
    return number(match.capturedView(group));
}

// The cue being read: its time and the span of its lines in the text. A block's lines are always consecutive
// lines of the text, so joining them with line feeds gives back that span unchanged.
struct Block {
    std::optional<double> time;
    qsizetype begin = -1; // no line yet
    qsizetype end = -1;
};

struct Reading {
    // Checking the subject's UTF-16 before every match costs a third of the reading; checking the whole text
    // once is enough, as blocks and lines are cut at line feeds and never split a surrogate pair.
    QRegularExpression::MatchOptions matchOptions;
    QList<TelemetrySample> samples;
    qint64 zeroPositions = 0;
    QString lastShutter; // shared between samples while the exposure stays the same
};

// Closes a block: one sample when it holds a usable position, one count when that position is 0,0.
//
// A carriage return before each line feed reaches the patterns only where a line feed could stand: inside \s
// or a dot-all `.`; the captures hold digits, points, minus signs and slashes only. A CR LF file therefore
// reads like an LF one without copying its lines.
void parseSRTBlock(QStringView text, const Block& block, Reading& reading)
{
    if (!block.time || block.begin < 0)
        return;
    const QStringView joined = text.sliced(block.begin, block.end - block.begin);

    const QRegularExpressionMatch position =
        positionPattern().match(joined, 0, QRegularExpression::NormalMatch, reading.matchOptions);
    if (!position.hasMatch())
        return;
    const std::optional<double> lat = capturedNumber(position, 1);
    const std::optional<double> lon = capturedNumber(position, 2);
    if (!lat || !lon)
        return;
    if (*lat == 0 && *lon == 0) {
        ++reading.zeroPositions;
        return;
    }

    TelemetrySample sample;
    sample.t = *block.time;
    sample.lat = *lat;
    sample.lon = *lon;

    const QRegularExpressionMatch altitudes =
        altitudesPattern().match(joined, 0, QRegularExpression::NormalMatch, reading.matchOptions);
    if (altitudes.hasMatch()) {
        sample.relAlt = capturedNumber(altitudes, 1);
        sample.absAlt = capturedNumber(altitudes, 2);
    }
    const QRegularExpressionMatch iso =
        isoPattern().match(joined, 0, QRegularExpression::NormalMatch, reading.matchOptions);
    if (iso.hasMatch())
        sample.iso = capturedNumber(iso, 1);
    const QRegularExpressionMatch fnum =
        fnumPattern().match(joined, 0, QRegularExpression::NormalMatch, reading.matchOptions);
    if (fnum.hasMatch())
        sample.fnum = capturedNumber(fnum, 1);

    const QRegularExpressionMatch shutter =
        shutterPattern().match(joined, 0, QRegularExpression::NormalMatch, reading.matchOptions);
    if (shutter.hasMatch()) {
        QStringView exposure = shutter.capturedView(1);
        if (exposure.endsWith(u".0"))
            exposure.chop(2);
        if (exposure != reading.lastShutter)
            reading.lastShutter = exposure.toString();
        sample.shutter = RawJSON::string(reading.lastShutter);
    }

    reading.samples.append(std::move(sample));
}

// Whether the line holds "-->", found through its '>' characters, which few lines have.
bool hasArrow(QStringView line)
{
    for (qsizetype at = line.indexOf(u'>'); at >= 0; at = line.indexOf(u'>', at + 1)) {
        if (at >= 2 && line[at - 1] == u'-' && line[at - 2] == u'-')
            return true;
    }
    return false;
}

// The cue time of a time-code line, when it is one and its four groups read as numbers.
std::optional<double> cueTime(QStringView line, QRegularExpression::MatchOptions matchOptions)
{
    if (line.endsWith(u'\r'))
        line.chop(1);
    const QStringView trimmed = trimmedSpacesAndTabs(line);
    // Cheap tests the pattern implies: a leading digit (a surrogate pair may hold one) and the arrow. Most lines
    // of a cue fail the first and never reach the matcher.
    if (trimmed.isEmpty() || !(trimmed.front().isDigit() || trimmed.front().isHighSurrogate()) || !hasArrow(trimmed))
        return std::nullopt;
    const QRegularExpressionMatch match =
        timeCodePattern().match(trimmed, 0, QRegularExpression::NormalMatch, matchOptions);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<double> hours = capturedNumber(match, 1);
    const std::optional<double> minutes = capturedNumber(match, 2);
    const std::optional<double> seconds = capturedNumber(match, 3);
    const std::optional<double> thousandths = capturedNumber(match, 4);
    if (!hours || !minutes || !seconds || !thousandths)
        return std::nullopt;
    // The last group is thousandths whatever its length: ",5" is 5 ms.
    return ((*hours * 3600 + *minutes * 60) + *seconds) + *thousandths / 1000;
}

} // namespace

FlightData parseSRT(QStringView text, const std::optional<QString>& model, std::optional<double> duration,
                    const QString& source)
{
    Reading reading;
    if (text.isValidUtf16())
        reading.matchOptions = QRegularExpression::DontCheckSubjectStringMatchOption;
    // About one cue in 250 characters; a close guess saves the list from growing through copies.
    reading.samples.reserve(text.size() / 250 + 1);

    Block block;
    qsizetype lineStart = 0;
    while (true) {
        const qsizetype lineFeed = text.indexOf(u'\n', lineStart);
        const qsizetype lineEnd = lineFeed < 0 ? text.size() : lineFeed;
        const QStringView line = text.sliced(lineStart, lineEnd - lineStart);
        if (const std::optional<double> time = cueTime(line, reading.matchOptions)) {
            parseSRTBlock(text, block, reading);
            block = Block{time};
        } else if (block.time) {
            if (block.begin < 0)
                block.begin = lineStart;
            block.end = lineEnd;
        }
        if (lineFeed < 0)
            break;
        lineStart = lineFeed + 1;
    }
    parseSRTBlock(text, block, reading);

    if (reading.samples.isEmpty()) {
        if (reading.zeroPositions > 0)
            throw TelemetryError::noGPSFix(source, reading.zeroPositions);
        throw TelemetryError::noTelemetry(source);
    }

    QString name = model ? Text::trimSpacesAndTabs(*model) : QString();
    if (name.isEmpty())
        name = QStringLiteral("DJI");
    return buildFlightData(std::move(reading.samples), name, duration, source, true);
}

} // namespace TelemetryParser

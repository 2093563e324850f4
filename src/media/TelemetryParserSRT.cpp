#include "core/Error.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "media/TelemetryParser.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <charconv>
#include <cstring>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// A hand scanner over the file's UTF-8 bytes. It reads exactly what these patterns would, with "\s" the Unicode
// White_Space characters and "\d" any decimal digit (a capture holding a non-ASCII digit does not convert):
//   time code  ^(\d+):(\d{2}):(\d{2})[,.](\d{1,3})\s*-->       on a line trimmed of spaces and tabs
//   position   \[latitude:\s*(-?[\d.]+)\].*?\[longitude:\s*(-?[\d.]+)\]
//   altitudes  \[rel_alt:\s*(-?[\d.]+)\s+abs_alt:\s*(-?[\d.]+)\]
//   fields     \[iso:\s*([\d.]+)\]  \[shutter:\s*([\d/.]+)\]  \[fnum:\s*([\d.]+)\]
// Every pattern is deterministic from where it starts, so the first place where it matches is found by trying
// each occurrence of its opening bracket in turn.
namespace TelemetryParser {
namespace {

using Bytes = std::string_view;

constexpr char32_t replacement = 0xFFFD;

// One code point, advancing `p`; a malformed sequence reads as one replacement character per byte, which no pattern
// tells apart from the replacement characters a decoder would have put there.
char32_t decode(const char*& p, const char* end)
{
    const auto at = [&](int i) { return p + i < end ? static_cast<unsigned char>(p[i]) : 0u; };
    const unsigned b0 = at(0);
    const auto continues = [&](int i, unsigned low = 0x80, unsigned high = 0xBF) {
        const unsigned b = at(i);
        return b >= low && b <= high;
    };
    if (b0 < 0x80) {
        ++p;
        return b0;
    }
    if (b0 >= 0xC2 && b0 < 0xE0 && continues(1)) {
        const char32_t cp = ((b0 & 0x1F) << 6) | (at(1) & 0x3F);
        p += 2;
        return cp;
    }
    if (b0 >= 0xE0 && b0 < 0xF0 && continues(1, b0 == 0xE0 ? 0xA0 : 0x80, b0 == 0xED ? 0x9F : 0xBF) && continues(2)) {
        const char32_t cp = ((b0 & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F);
        p += 3;
        return cp;
    }
    if (b0 >= 0xF0 && b0 < 0xF5 && continues(1, b0 == 0xF0 ? 0x90 : 0x80, b0 == 0xF4 ? 0x8F : 0xBF) && continues(2) &&
        continues(3)) {
        const char32_t cp = ((b0 & 0x07) << 18) | ((at(1) & 0x3F) << 12) | ((at(2) & 0x3F) << 6) | (at(3) & 0x3F);
        p += 4;
        return cp;
    }
    ++p;
    return replacement;
}

bool isWhiteSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Every space separator lies in the Basic Multilingual Plane.
bool isSpaceOrTab(char32_t c)
{
    return c <= 0xFFFF && Text::isSpaceOrTab(QChar(char16_t(c)));
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// \s* from `p`.
const char* skipWhiteSpace(const char* p, const char* end)
{
    while (p < end) {
        const char c = *p;
        if (static_cast<unsigned char>(c) < 0x80) {
            if (!isWhiteSpace(char32_t(c)))
                break;
            ++p;
        } else {
            const char* next = p;
            if (!isWhiteSpace(decode(next, end)))
                break;
            p = next;
        }
    }
    return p;
}

// A capture of digits, points and (where the pattern allows them) slashes, with its leading minus sign.
struct Capture {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool ascii = true;

    explicit operator bool() const { return begin; }
    Bytes bytes() const { return Bytes(begin, size_t(end - begin)); }
};

// -?[\d.]+ (or [\d/.]+) from `p`; empty when not even one character of the class stands there.
Capture capture(const char* p, const char* end, bool minus, bool slash)
{
    Capture result;
    const char* begin = p;
    if (minus && p < end && *p == '-')
        ++p;
    const char* first = p;
    while (p < end) {
        const char c = *p;
        if (isAsciiDigit(c) || c == '.' || (slash && c == '/')) {
            ++p;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            const char* next = p;
            const char32_t cp = decode(next, end);
            if (QChar::category(cp) != QChar::Number_DecimalDigit)
                break;
            result.ascii = false;
            p = next;
        } else {
            break;
        }
    }
    if (p == first)
        return {};
    result.begin = begin;
    result.end = p;
    return result;
}

// The number rule on a capture, bit for bit as strtod in the C locale reads it.
std::optional<double> number(const Capture& c)
{
    if (!c.ascii)
        return std::nullopt; // no floating-point literal holds anything but ASCII
    double value = 0;
    const std::from_chars_result read = std::from_chars(c.begin, c.end, value);
    if (read.ec == std::errc() && read.ptr == c.end)
        return value;
    // Overflow and underflow: strtod's infinity or denormal, as before.
    if (read.ec == std::errc::result_out_of_range)
        return Numbers::parseDouble(QByteArray(c.begin, qsizetype(c.end - c.begin)));
    return std::nullopt;
}

// `key` \s* capture "]" at the first place in `text` from `from` where it matches, with the end of the match.
Capture field(Bytes text, size_t from, Bytes key, bool minus, bool slash, const char** matchEnd = nullptr)
{
    const char* end = text.data() + text.size();
    for (size_t at = text.find(key, from); at != Bytes::npos; at = text.find(key, at + 1)) {
        const char* p = skipWhiteSpace(text.data() + at + key.size(), end);
        const Capture value = capture(p, end, minus, slash);
        if (value && value.end < end && *value.end == ']') {
            if (matchEnd)
                *matchEnd = value.end + 1;
            return value;
        }
    }
    return {};
}

// \[rel_alt:\s*(-?[\d.]+)\s+abs_alt:\s*(-?[\d.]+)\]
bool altitudes(Bytes text, Capture& rel, Capture& abs)
{
    constexpr Bytes key = "[rel_alt:";
    constexpr Bytes second = "abs_alt:";
    const char* end = text.data() + text.size();
    for (size_t at = text.find(key); at != Bytes::npos; at = text.find(key, at + 1)) {
        const char* p = skipWhiteSpace(text.data() + at + key.size(), end);
        rel = capture(p, end, true, false);
        if (!rel)
            continue;
        p = skipWhiteSpace(rel.end, end);
        if (p == rel.end || size_t(end - p) < second.size() || Bytes(p, second.size()) != second)
            continue;
        abs = capture(skipWhiteSpace(p + second.size(), end), end, true, false);
        if (abs && abs.end < end && *abs.end == ']')
            return true;
    }
    return false;
}

// The cue being read: its time and the span of its lines in the text.
struct Block {
    std::optional<double> time;
    const char* begin = nullptr; // no line yet
    const char* end = nullptr;
};

struct Reading {
    // Set when the text came as UTF-16 with unpaired surrogates, each turned into this byte: a time-code line or
    // a block holding one matches nothing, as a pattern refuses to match malformed text.
    bool malformedMarks = false;
    QList<TelemetrySample> samples;
    qint64 zeroPositions = 0;
    QByteArray lastShutterBytes; // shared between samples while the exposure stays the same
    QString lastShutter;
};

constexpr char malformedMark = '\xFF'; // never part of UTF-8

bool refused(Bytes text, const Reading& reading)
{
    return reading.malformedMarks && text.find(malformedMark) != Bytes::npos;
}

// Closes a block: one sample when it holds a usable position, one count when that position is 0,0. A carriage
// return before each line feed only ever stands where white space may.
void parseSRTBlock(const Block& block, Reading& reading)
{
    if (!block.time || !block.begin)
        return;
    const Bytes text(block.begin, size_t(block.end - block.begin));
    if (refused(text, reading))
        return;

    const char* latitudeEnd = nullptr;
    const Capture latitude = field(text, 0, "[latitude:", true, false, &latitudeEnd);
    if (!latitude)
        return;
    const Capture longitude = field(text, size_t(latitudeEnd - text.data()), "[longitude:", true, false);
    if (!longitude)
        return;
    const std::optional<double> lat = number(latitude);
    const std::optional<double> lon = number(longitude);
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

    Capture rel;
    Capture abs;
    if (altitudes(text, rel, abs)) {
        sample.relAlt = number(rel);
        sample.absAlt = number(abs);
    }
    if (const Capture iso = field(text, 0, "[iso:", false, false))
        sample.iso = number(iso);
    if (const Capture fnum = field(text, 0, "[fnum:", false, false))
        sample.fnum = number(fnum);
    if (const Capture shutter = field(text, 0, "[shutter:", false, true)) {
        Bytes exposure = shutter.bytes();
        if (exposure.size() >= 2 && exposure.substr(exposure.size() - 2) == ".0")
            exposure.remove_suffix(2);
        if (QByteArrayView(exposure.data(), qsizetype(exposure.size())) != reading.lastShutterBytes) {
            reading.lastShutterBytes = QByteArray(exposure.data(), qsizetype(exposure.size()));
            reading.lastShutter = QString::fromUtf8(reading.lastShutterBytes);
        }
        sample.shutter = RawJSON::string(reading.lastShutter);
    }

    reading.samples.append(std::move(sample));
}

// `count` ASCII digits from `p` (1 to 3 when `count` is 0) into `value`; null when they are not there.
const char* digits(const char* p, const char* end, int count, double& value)
{
    const char* begin = p;
    const int most = count ? count : 3;
    while (p < end && p - begin < most && isAsciiDigit(*p))
        ++p;
    if (p == begin || (count && p - begin != count))
        return nullptr;
    std::from_chars(begin, p, value);
    return p;
}

const char* literal(const char* p, const char* end, char c)
{
    return p && p < end && *p == c ? p + 1 : nullptr;
}

// The cue time of a time-code line, when it is one.
std::optional<double> cueTime(const char* begin, const char* end, const Reading& reading)
{
    if (end > begin && end[-1] == '\r')
        --end;
    // The first character decides for almost every line: a time code starts with an ASCII digit after its
    // indent (a non-ASCII digit would not convert).
    while (begin < end && !isAsciiDigit(*begin)) {
        if (static_cast<unsigned char>(*begin) < 0x80 && *begin != ' ' && *begin != '\t')
            return std::nullopt;
        const char* next = begin;
        if (!isSpaceOrTab(decode(next, end)))
            return std::nullopt;
        begin = next;
    }
    if (begin == end || refused(Bytes(begin, size_t(end - begin)), reading))
        return std::nullopt;

    const char* p = begin;
    while (p < end && isAsciiDigit(*p))
        ++p;
    const std::optional<double> hours = number(Capture{begin, p, true});
    double minutes = 0;
    double seconds = 0;
    double thousandths = 0;
    p = literal(p, end, ':');
    p = p ? digits(p, end, 2, minutes) : nullptr;
    p = literal(p, end, ':');
    p = p ? digits(p, end, 2, seconds) : nullptr;
    p = literal(p, end, ',') ? p + 1 : literal(p, end, '.');
    p = p ? digits(p, end, 0, thousandths) : nullptr;
    if (!hours || !p)
        return std::nullopt;
    // After a fourth digit the arrow cannot follow.
    p = skipWhiteSpace(p, end);
    if (end - p < 3 || Bytes(p, 3) != "-->")
        return std::nullopt;
    // The last group is thousandths whatever its length: ",5" is 5 ms.
    return ((*hours * 3600 + minutes * 60) + seconds) + thousandths / 1000;
}

// What one pass over the bytes tells before the parsing: the number of lines, and whether any byte is not ASCII.
struct Survey {
    qsizetype lines = 1;
    bool ascii = true;
};

Survey survey(Bytes text)
{
    constexpr quint64 low7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr quint64 lineFeeds = 0x0A0A0A0A0A0A0A0Aull;
    Survey result;
    quint64 high = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        high |= word;
        // The high bit of each byte that is a line feed, and of no other; the product adds up the eight bits.
        const quint64 x = word ^ lineFeeds;
        const quint64 found = ~(((x & low7) + low7) | x | low7) >> 7;
        result.lines += qsizetype((found * 0x0101010101010101ull) >> 56);
    }
    for (; p < end; ++p) {
        high |= quint64(static_cast<unsigned char>(*p));
        result.lines += *p == '\n' ? 1 : 0;
    }
    result.ascii = (high & ~low7) == 0;
    return result;
}

FlightData parse(Bytes text, Reading& reading, const std::optional<QString>& model, std::optional<double> duration,
                 const QString& source, qsizetype lines)
{
    // A sample takes its time-code line and at least one more: the list is made once at its greatest size, of which
    // only what is written is ever touched.
    reading.samples.reserve(lines / 2 + 1);
    // It is written front to back: large pages take one fault where small ones take hundreds.
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(reading.samples.data()) + page - 1) & ~(page - 1);
    const std::size_t bytes = std::size_t(reading.samples.capacity()) * sizeof(TelemetrySample);
    if (bytes > (std::size_t(4) << 20))
        madvise(reinterpret_cast<void*>(first), bytes - page, MADV_HUGEPAGE); // advice only, whole pages inside

    Block block;
    const char* lineStart = text.data();
    const char* const textEnd = text.data() + text.size();
    while (true) {
        const char* lineFeed = static_cast<const char*>(std::memchr(lineStart, '\n', size_t(textEnd - lineStart)));
        const char* lineEnd = lineFeed ? lineFeed : textEnd;
        if (const std::optional<double> time = cueTime(lineStart, lineEnd, reading)) {
            parseSRTBlock(block, reading);
            block = Block{time};
        } else if (block.time) {
            if (!block.begin)
                block.begin = lineStart;
            block.end = lineEnd;
        }
        if (!lineFeed)
            break;
        lineStart = lineFeed + 1;
    }
    parseSRTBlock(block, reading);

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

// UTF-8 of text with unpaired surrogates, each one the malformed mark.
QByteArray markedUtf8(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        } else if (QChar::isSurrogate(c)) {
            out.append(malformedMark);
            continue;
        }
        if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        } else {
            out.append(char(0xF0 | (c >> 18)));
            out.append(char(0x80 | ((c >> 12) & 0x3F)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace

FlightData parseSRT(QByteArrayView utf8, const std::optional<QString>& model, std::optional<double> duration,
                    const QString& source)
{
    Reading reading;
    const Bytes text(utf8.data(), size_t(utf8.size()));
    return parse(text, reading, model, duration, source, survey(text).lines);
}

FlightData parseSRT(QStringView text, const std::optional<QString>& model, std::optional<double> duration,
                    const QString& source)
{
    Reading reading;
    const QByteArray utf8 = text.isValidUtf16() ? text.toUtf8() : markedUtf8(text);
    reading.malformedMarks = !text.isValidUtf16();
    const Bytes bytes(utf8.constData(), size_t(utf8.size()));
    return parse(bytes, reading, model, duration, source, survey(bytes).lines);
}

FlightData parseSRTFile(const QString& path, const std::optional<QString>& model, std::optional<double> duration,
                        const QString& source)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(u"Could not read “%1”: %2"_s.arg(QFileInfo(path).fileName(), file.errorString()));
    // The file's pages as they lie in the page cache, all mapped in one call: nothing is copied, and no fresh memory
    // is touched for them. What cannot be mapped (an empty or special file) is read.
    const qint64 size = file.size();
    void* mapped =
        size > 0 ? mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.handle(), 0) : MAP_FAILED;
    const auto unmap = qScopeGuard([&] {
        if (mapped != MAP_FAILED)
            munmap(mapped, size_t(size));
    });
    QByteArray read;
    if (mapped == MAP_FAILED)
        read = file.readAll();
    Bytes text = mapped != MAP_FAILED ? Bytes(static_cast<const char*>(mapped), size_t(size))
                                      : Bytes(read.constData(), size_t(read.size()));
    const Survey found = survey(text);
    if (!found.ascii && !QByteArrayView(text.data(), qsizetype(text.size())).isValidUtf8())
        throw Error(u"“%1” is not UTF-8 text."_s.arg(QFileInfo(path).fileName()));
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    Reading reading;
    return parse(text, reading, model, duration, source, found.lines);
}

} // namespace TelemetryParser

#include "core/Error.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "media/TelemetryParser.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// \s* from `p`, where a character beyond ASCII stands.
[[gnu::noinline]] const char* skipOtherWhiteSpace(const char* p, const char* end)
{
    while (p < end) {
        const char* next = p;
        const char32_t c = decode(next, end);
        if (!isWhiteSpace(c))
            break;
        p = next;
    }
    return p;
}

// \s* from `p`.
[[gnu::always_inline]] inline const char* skipWhiteSpace(const char* p, const char* end)
{
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80)
            return skipOtherWhiteSpace(p, end);
        if (!isWhiteSpace(char32_t(c)))
            break;
        ++p;
    }
    return p;
}

// A capture of digits, points and (where the pattern allows them) slashes, with its leading minus sign. The scan
// that finds it also reads it as a short decimal where it is one: its digits as one integer and the places after
// its point.
struct Capture {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool ascii = true;
    bool decimal = true; // ASCII digits with at most one point; `digits` wraps around beyond 19 of them
    int count = 0;       // of digits
    int places = 0;      // digits after the point
    quint64 digits = 0;

    explicit operator bool() const { return begin; }
    Bytes bytes() const { return Bytes(begin, size_t(end - begin)); }
};

// Past the digit beyond ASCII at `p`, or null where no such digit stands.
[[gnu::noinline]] const char* otherDigit(const char* p, const char* end)
{
    return QChar::category(decode(p, end)) == QChar::Number_DecimalDigit ? p : nullptr;
}

// -?[\d.]+ (or [\d/.]+) from `p`; empty when not even one character of the class stands there.
[[gnu::always_inline]] inline Capture capture(const char* p, const char* end, bool minus, bool slash)
{
    Capture result;
    const char* begin = p;
    if (minus && p < end && *p == '-')
        ++p;
    const char* first = p;
    bool point = false;
    while (p < end) {
        const char c = *p;
        if (isAsciiDigit(c)) {
            result.digits = result.digits * 10 + quint64(c - '0');
            ++result.count;
            result.places += point ? 1 : 0;
            ++p;
        } else if (c == '.' || (slash && c == '/')) {
            result.decimal = result.decimal && c == '.' && !point;
            point = true;
            ++p;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            const char* next = otherDigit(p, end);
            if (!next)
                break;
            result.ascii = false;
            result.decimal = false;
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

// Powers of ten that a double holds exactly.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The number rule on a capture, bit for bit as strtod in the C locale reads it; false when it gives no number. The
// value comes back through `value`, not an optional, which would pass through memory on its way out.
[[gnu::always_inline]] inline bool number(const Capture& c, double& value)
{
    if (!c.ascii)
        return false; // no floating-point literal holds anything but ASCII
    // Almost every value is a short decimal: its digits make an integer and its places a power of ten, both exact
    // doubles, so the one rounding of their quotient gives the correctly rounded value, as strtod does.
    if (c.decimal && c.count > 0 && c.count <= 19 && c.digits <= (quint64(1) << 53)) {
        const double quotient = double(c.digits) / exactPowersOfTen[c.places];
        value = *c.begin == '-' ? -quotient : quotient;
        return true;
    }
    const std::from_chars_result read = std::from_chars(c.begin, c.end, value);
    if (read.ec == std::errc() && read.ptr == c.end)
        return true;
    // Overflow and underflow: strtod's infinity or denormal, as before.
    if (read.ec == std::errc::result_out_of_range) {
        if (const std::optional<double> parsed =
                Numbers::parseDouble(QByteArray(c.begin, qsizetype(c.end - c.begin)))) {
            value = *parsed;
            return true;
        }
    }
    return false;
}

// The same into a field of a sample, which stays absent when the capture gives no number.
void numberInto(const Capture& c, std::optional<double>& field)
{
    double value = 0;
    if (number(c, value))
        field = value;
}

// Whether `key` stands at `p`.
template <std::size_t N> bool startsWith(const char* p, const char* end, const char (&key)[N])
{
    return size_t(end - p) >= N - 1 && std::memcmp(p, key, N - 1) == 0; // of a known size, so compiled inline
}

// `key` \s* capture "]" at `p`, which holds an opening bracket; empty when the pattern does not match there.
template <std::size_t N> Capture field(const char* p, const char* end, const char (&key)[N], bool minus, bool slash)
{
    if (!startsWith(p, end, key))
        return {};
    const Capture value = capture(skipWhiteSpace(p + N - 1, end), end, minus, slash);
    return value && value.end < end && *value.end == ']' ? value : Capture{};
}

// \[rel_alt:\s*(-?[\d.]+)\s+abs_alt:\s*(-?[\d.]+)\] at `p`.
bool altitudes(const char* p, const char* end, Capture& rel, Capture& abs)
{
    if (!startsWith(p, end, "[rel_alt:"))
        return false;
    const Capture first = capture(skipWhiteSpace(p + 9, end), end, true, false);
    if (!first)
        return false;
    p = skipWhiteSpace(first.end, end);
    if (p == first.end || !startsWith(p, end, "abs_alt:"))
        return false;
    const Capture value = capture(skipWhiteSpace(p + 8, end), end, true, false);
    if (!value || value.end == end || *value.end != ']')
        return false;
    rel = first;
    abs = value;
    return true;
}

// The first match of each pattern in a block. Every pattern starts at an opening bracket and holds no other, so one
// walk over the brackets finds them all, and a longitude found after the latitude lies after the latitude's match.
struct Fields {
    Capture latitude;
    Capture longitude;
    Capture rel;
    Capture abs;
    Capture iso;
    Capture fnum;
    Capture shutter;
};

// Calls `found(p)` for each `c` from `begin` to `end`, in order, until it returns true; returns where it did, or
// null. A cue holds a dozen brackets a few dozen bytes apart: sixteen bytes compared at once find them without a
// library call for each.
template <typename Found> const char* eachByte(const char* begin, const char* end, char c, Found found)
{
    const char* p = begin;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        for (auto at = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))); at; at &= at - 1) {
            if (found(p + std::countr_zero(at)))
                return p + std::countr_zero(at);
        }
    }
#endif
    for (; p < end; ++p) {
        if (*p == c && found(p))
            return p;
    }
    return nullptr;
}

Fields fields(Bytes text)
{
    Fields found;
    const char* const end = text.data() + text.size();
    eachByte(text.data(), end, '[', [&](const char* p) {
        switch (p + 1 < end ? p[1] : 0) {
        case 'l':
            if (!found.latitude)
                found.latitude = field(p, end, "[latitude:", true, false);
            else if (!found.longitude)
                found.longitude = field(p, end, "[longitude:", true, false);
            break;
        case 'r':
            if (!found.rel)
                altitudes(p, end, found.rel, found.abs);
            break;
        case 'i':
            if (!found.iso)
                found.iso = field(p, end, "[iso:", false, false);
            break;
        case 'f':
            if (!found.fnum)
                found.fnum = field(p, end, "[fnum:", false, false);
            break;
        case 's':
            if (!found.shutter)
                found.shutter = field(p, end, "[shutter:", false, true);
            break;
        default:
            break;
        }
        return false;
    });
    return found;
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

    const Fields found = fields(text);
    if (!found.latitude || !found.longitude)
        return;
    double lat = 0;
    double lon = 0;
    if (!number(found.latitude, lat) || !number(found.longitude, lon))
        return;
    if (lat == 0 && lon == 0) {
        ++reading.zeroPositions;
        return;
    }

    // Made in its place in the list, which has room for every sample.
    TelemetrySample& sample = reading.samples.emplaceBack();
    sample.t = *block.time;
    sample.lat = lat;
    sample.lon = lon;
    if (found.rel) {
        numberInto(found.rel, sample.relAlt);
        numberInto(found.abs, sample.absAlt);
    }
    if (found.iso)
        numberInto(found.iso, sample.iso);
    if (found.fnum)
        numberInto(found.fnum, sample.fnum);
    if (found.shutter) {
        Bytes exposure = found.shutter.bytes();
        if (exposure.size() >= 2 && exposure.substr(exposure.size() - 2) == ".0")
            exposure.remove_suffix(2);
        if (QByteArrayView(exposure.data(), qsizetype(exposure.size())) != reading.lastShutterBytes) {
            reading.lastShutterBytes = QByteArray(exposure.data(), qsizetype(exposure.size()));
            reading.lastShutter = QString::fromUtf8(reading.lastShutterBytes);
        }
        sample.shutter = RawJSON::string(reading.lastShutter);
    }
}

// `count` ASCII digits from `p` (1 to 3 when `count` is 0) into `value`; null when they are not there.
const char* digits(const char* p, const char* end, int count, double& value)
{
    const char* begin = p;
    const int most = count ? count : 3;
    int whole = 0;
    while (p < end && p - begin < most && isAsciiDigit(*p))
        whole = whole * 10 + (*p++ - '0');
    if (p == begin || (count && p - begin != count))
        return nullptr;
    value = whole;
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
    const char* hoursEnd = p;
    double minutes = 0;
    double seconds = 0;
    double thousandths = 0;
    p = literal(p, end, ':'); // before converting the hours: most lines that start with digits end here
    if (!p)
        return std::nullopt;
    p = p ? digits(p, end, 2, minutes) : nullptr;
    p = literal(p, end, ':');
    p = p ? digits(p, end, 2, seconds) : nullptr;
    p = literal(p, end, ',') ? p + 1 : literal(p, end, '.');
    p = p ? digits(p, end, 0, thousandths) : nullptr;
    if (!p)
        return std::nullopt;
    // After a fourth digit the arrow cannot follow.
    p = skipWhiteSpace(p, end);
    if (end - p < 3 || Bytes(p, 3) != "-->")
        return std::nullopt;
    double hours = 0;
    if (!number(capture(begin, hoursEnd, false, false), hours))
        return std::nullopt;
    // The last group is thousandths whatever its length: ",5" is 5 ms.
    return ((hours * 3600 + minutes * 60) + seconds) + thousandths / 1000;
}

// The first `c` from `p` on, or null.
const char* findByte(const char* p, const char* end, char c)
{
    return eachByte(p, end, c, [](const char*) { return true; });
}

// The next "-->" from the start of a line, or null.
const char* arrowFrom(const char* from, const char* end)
{
    for (const char* p = from; (p = findByte(p, end, '>')); ++p) {
        if (p - from >= 2 && p[-1] == '-' && p[-2] == '-')
            return p - 2;
    }
    return nullptr;
}

// What one pass over the bytes tells before the parsing: the number of lines, and whether any byte is not ASCII.
struct Survey {
    qsizetype lines = 1;
    bool ascii = true;
};

// Adds what `text` holds to `result`.
void survey(Bytes text, Survey& result)
{
    constexpr quint64 low7 = 0x7F7F7F7F7F7F7F7Full;
    quint64 high = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
#if defined(__SSE2__)
    // Sixteen bytes at a time: each line feed adds one to its lane's count, which is summed up before it can wrap.
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    __m128i any = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i counts = _mm_setzero_si128();
        for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            any = _mm_or_si128(any, bytes);
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, lineFeeds));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        result.lines +=
            qsizetype(_mm_cvtsi128_si64(sums)) + qsizetype(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    high = _mm_movemask_epi8(any) ? 0x80 : 0;
#endif
    for (; p < end; ++p) {
        high |= quint64(static_cast<unsigned char>(*p));
        result.lines += *p == '\n' ? 1 : 0;
    }
    result.ascii = result.ascii && (high & ~low7) == 0;
}

Survey survey(Bytes text)
{
    Survey result;
    survey(text, result);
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

    // Only a line with an arrow can be a time code: the search goes from arrow to arrow, and a block is the lines
    // between two time codes, or after the last one.
    const char* const textEnd = text.data() + text.size();
    std::optional<double> time;  // the open block's
    const char* after = nullptr; // where its lines start; null when its time code ends the text
    const auto close = [&](const char* blockEnd) {
        parseSRTBlock(Block{time, after && after <= blockEnd ? after : nullptr, blockEnd}, reading);
    };
    const char* scan = text.data(); // always the start of a line
    while (const char* arrow = arrowFrom(scan, textEnd)) {
        const char* lineFeed = findByte(arrow, textEnd, '\n');
        const char* lineStart = arrow; // a time code's line is short
        while (lineStart > scan && lineStart[-1] != '\n')
            --lineStart;
        if (const std::optional<double> code = cueTime(lineStart, lineFeed ? lineFeed : textEnd, reading)) {
            if (time)
                close(lineStart - 1);
            time = code;
            after = lineFeed ? lineFeed + 1 : nullptr;
        }
        if (!lineFeed)
            break;
        scan = lineFeed + 1;
    }
    close(textEnd);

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

[[noreturn]] void cannotRead(const QString& path, int error)
{
    throw Error(u"Could not read “%1”: %2"_s.arg(QFileInfo(path).fileName(), qt_error_string(error)));
}

// The whole file at `path`, surveyed as it comes in, in a buffer that the calling thread keeps for its next file: a
// large file costs fresh memory, and the first touch of each of its pages, once per thread instead of once per file.
// Read rather than mapped: a card pulled out mid-read fails the read, where a mapped page would end the process.
Bytes readFile(const QString& path, Survey& found)
{
    thread_local std::unique_ptr<char[]> buffer;
    thread_local std::size_t capacity = 0;
    constexpr std::size_t step = std::size_t(1) << 20;
    // Surveyed while still in the processor's cache, not in a second pass over memory.
    constexpr std::size_t chunk = std::size_t(256) << 10;

    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        cannotRead(path, errno);
    const auto close = qScopeGuard([fd] { ::close(fd); });
    struct stat info = {};
    // One byte beyond the size, so that the read which finds the end needs no room of its own.
    const std::size_t expected = fstat(fd, &info) == 0 && info.st_size > 0 ? std::size_t(info.st_size) + 1 : 0;
    const auto grow = [&](std::size_t least, std::size_t keep) {
        const std::size_t size = (std::max(least, capacity * 2) + step - 1) / step * step;
        auto larger = std::make_unique_for_overwrite<char[]>(size);
        if (keep > 0)
            std::memcpy(larger.get(), buffer.get(), keep);
        buffer = std::move(larger);
        capacity = size;
    };
    if (capacity < expected)
        grow(expected, 0);

    std::size_t size = 0;
    while (true) {
        if (size == capacity) // a file that grows while it is read, or one that tells no size
            grow(size + 1, size);
        const ssize_t got = ::read(fd, buffer.get() + size, std::min(capacity - size, chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            cannotRead(path, errno);
        if (got == 0)
            break;
        survey(Bytes(buffer.get() + size, std::size_t(got)), found);
        size += std::size_t(got);
    }
    return Bytes(buffer.get(), size);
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
    Survey found;
    Bytes text = readFile(path, found);
    if (!found.ascii && !QByteArrayView(text.data(), qsizetype(text.size())).isValidUtf8())
        throw Error(u"“%1” is not UTF-8 text."_s.arg(QFileInfo(path).fileName()));
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    Reading reading;
    return parse(text, reading, model, duration, source, found.lines);
}

} // namespace TelemetryParser

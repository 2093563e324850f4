#include "library/ManifestDecoder.h"

#include "core/Json.h"

#include <cmath>
#include <cstring>
#include <simdjson.h>
#include <string_view>

namespace ManifestDecoder {
namespace {

namespace ondemand = simdjson::ondemand;
using ondemand::json_type;
using ondemand::value;

// How the strict reader carries a negative zero through Qt's objects: a string that reads as a number there.
constexpr std::string_view negativeZeroMark = "\xEF\xB7\x90-0.0\xEF\xB7\x91";

// A number that underflows to zero from non-zero digits: the strict reader refuses it, the SIMD parser reads 0.
// It needs an exponent below -99 or a long run of zeros; a hit elsewhere only sends the answer to the strict
// reader.
bool mayUnderflow(const QByteArray& bytes)
{
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    const auto digit = [end](const char* at) { return at < end && *at >= '0' && *at <= '9'; };
    for (const char* at = begin; (at = static_cast<const char*>(std::memchr(at, '-', std::size_t(end - at)))); ++at) {
        if (at > begin && (at[-1] == 'e' || at[-1] == 'E') && digit(at + 1) && digit(at + 2) && digit(at + 3))
            return true;
    }
    // A run of 16 zeros holds an aligned block of eight.
    constexpr quint64 zeros = 0x3030303030303030ULL;
    const char* block = begin + (8 - quintptr(begin) % 8) % 8;
    for (; block + 8 <= end; block += 8) {
        quint64 word = 0;
        std::memcpy(&word, block, 8);
        if (word != zeros)
            continue;
        const char* from = block;
        const char* to = block + 8;
        while (from > begin && from[-1] == '0')
            --from;
        while (to < end && *to == '0')
            ++to;
        if (to - from >= 16)
            return true;
    }
    return false;
}

// A key as written, when it holds no escape (the first quote ends it); an escaped key goes to the strict reader,
// which reads "\u0069d" as "id".
bool plainKey(ondemand::raw_json_string raw, std::string_view& key)
{
    const char* const start = raw.raw();
    const char* const quote = std::strchr(start, '"');
    if (!quote)
        return false;
    key = std::string_view(start, std::size_t(quote - start));
    return key.find('\\') == std::string_view::npos;
}

// Qt's reader refuses containers nested deeper than this (the outermost one is at depth 1).
constexpr int deepest = 1024;
// Depths of the records: the index, its list, a flight, a flight's nested records.
constexpr int flightDepth = 3;
constexpr int recordDepth = 4;

// Reads a whole value that no record wants, so that invalid JSON there fails as it does for the strict reader.
bool validate(value v, int depth)
{
    json_type type;
    if (v.type().get(type))
        return false;
    if ((type == json_type::array || type == json_type::object) && depth > deepest)
        return false;
    switch (type) {
    case json_type::array: {
        ondemand::array list;
        if (v.get_array().get(list))
            return false;
        for (auto item : list) {
            value element;
            if (item.get(element) || !validate(element, depth + 1))
                return false;
        }
        return true;
    }
    case json_type::object: {
        ondemand::object object;
        if (v.get_object().get(object))
            return false;
        for (auto field : object) {
            std::string_view key;
            value element;
            if (field.unescaped_key().get(key) || field.value().get(element) || !validate(element, depth + 1))
                return false;
        }
        return true;
    }
    case json_type::number: {
        ondemand::number n;
        return !v.get_number().get(n);
    }
    case json_type::string: {
        std::string_view text;
        return !v.get_string().get(text);
    }
    case json_type::boolean: {
        bool b = false;
        return !v.get_bool().get(b);
    }
    case json_type::null: {
        bool null = false;
        return !v.is_null().get(null) && null;
    }
    }
    return false;
}

// Walks one object: `read(key, value)` takes the keys it knows (false: leave the answer to the strict reader);
// every other value is validated. A repeated key is read again, so the last one counts, as in Qt's objects.
template <typename Value, typename Read> bool readObject(Value& v, int depth, Read read)
{
    ondemand::object object;
    if (v.get_object().get(object))
        return false;
    for (auto result : object) {
        ondemand::field field;
        std::string_view key;
        if (std::move(result).get(field) || !plainKey(field.key(), key))
            return false;
        value element = field.value();
        const std::optional<bool> known = read(key, element);
        if (known ? !*known : !validate(element, depth + 1))
            return false;
    }
    return true;
}

// Each reader returns false where the strict reader would fail or read differently; null is absent.
bool isNull(value& v, bool& null)
{
    return !v.is_null().get(null);
}

bool readString(value v, QString& out)
{
    std::string_view text;
    if (v.get_string().get(text) || text == negativeZeroMark)
        return false;
    out = QString::fromUtf8(text.data(), qsizetype(text.size()));
    return true;
}

bool readDouble(value v, double& out)
{
    return !v.get_double().get(out);
}

// An integer is a number without a fractional part that fits 64 bits signed.
bool readInt(value v, qint64& out)
{
    ondemand::number n;
    if (v.get_number().get(n))
        return false;
    switch (n.get_number_type()) {
    case ondemand::number_type::signed_integer:
        out = n.get_int64();
        return true;
    case ondemand::number_type::floating_point_number: {
        const double d = n.get_double();
        if (d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return false;
        out = qint64(d);
        return true;
    }
    default:
        return false;
    }
}

bool readBool(value v, bool& out)
{
    return !v.get_bool().get(out);
}

template <typename T, typename Read> bool optional(value v, std::optional<T>& out, Read read)
{
    bool null = false;
    if (!isNull(v, null))
        return false;
    out.reset();
    if (null)
        return true;
    T decoded{};
    if (!read(v, decoded))
        return false;
    out = std::move(decoded);
    return true;
}

bool readRelAlt(value v, RelAlt& out)
{
    return readObject(v, recordDepth, [&](std::string_view key, value e) -> std::optional<bool> {
        if (key == "min")
            return optional(e, out.min, readDouble);
        if (key == "max")
            return optional(e, out.max, readDouble);
        return std::nullopt;
    });
}

bool readCentroid(value v, Centroid& out)
{
    bool lat = false;
    bool lon = false;
    return readObject(v, recordDepth,
                      [&](std::string_view key, value e) -> std::optional<bool> {
                          if (key == "lat")
                              return (lat = readDouble(e, out.lat));
                          if (key == "lon")
                              return (lon = readDouble(e, out.lon));
                          return std::nullopt;
                      }) &&
           lat && lon;
}

bool readVideo(value v, VideoInfo& out)
{
    return readObject(v, recordDepth, [&](std::string_view key, value e) -> std::optional<bool> {
        if (key == "w")
            return optional(e, out.w, readInt);
        if (key == "h")
            return optional(e, out.h, readInt);
        if (key == "vertical")
            return optional(e, out.vertical, readBool);
        return std::nullopt;
    });
}

std::optional<bool> readFlightField(std::string_view key, value e, Flight& out, bool& id)
{
    switch (key.size()) {
    case 2:
        if (key == "id")
            return (id = readString(e, out.id));
        break;
    case 4:
        if (key == "date")
            return optional(e, out.date, readString);
        if (key == "p480")
            return optional(e, out.p480, readBool);
        break;
    case 5:
        if (key == "model")
            return optional(e, out.model, readString);
        if (key == "place")
            return optional(e, out.place, readString);
        if (key == "video")
            return optional(e, out.video, readVideo);
        break;
    case 6:
        if (key == "relAlt")
            return optional(e, out.relAlt, readRelAlt);
        break;
    case 7:
        if (key == "samples")
            return optional(e, out.samples, readInt);
        break;
    case 8:
        if (key == "duration")
            return optional(e, out.duration, readDouble);
        if (key == "maxSpeed")
            return optional(e, out.maxSpeed, readDouble);
        if (key == "centroid")
            return optional(e, out.centroid, readCentroid);
        break;
    case 10:
        if (key == "pathLength")
            return optional(e, out.pathLength, readDouble);
        break;
    default:
        break;
    }
    return std::nullopt;
}

bool readFlights(value v, QList<Flight>& flights)
{
    ondemand::array list;
    if (v.get_array().get(list))
        return false;
    size_t count = 0;
    if (list.count_elements().get(count))
        return false;
    flights.clear();
    flights.resize(qsizetype(count));
    Flight* next = flights.data();
    for (auto item : list) {
        value element;
        if (item.get(element))
            return false;
        Flight& flight = *next++;
        bool id = false;
        if (!readObject(element, flightDepth,
                        [&](std::string_view key, value e) { return readFlightField(key, e, flight, id); }) ||
            !id)
            return false;
    }
    return true;
}

} // namespace

std::optional<Manifest> decodeFast(const QByteArray& bytes)
{
    if (mayUnderflow(bytes))
        return std::nullopt;
    // The parser reads a little past the end: the answer's own spare room serves when it has enough.
    std::optional<simdjson::padded_string> copy;
    simdjson::padded_string_view view(bytes.constData(), std::size_t(bytes.size()), std::size_t(bytes.capacity()));
    if (bytes.capacity() - bytes.size() < qsizetype(simdjson::SIMDJSON_PADDING)) {
        copy.emplace(bytes.constData(), std::size_t(bytes.size()));
        view = *copy;
    }
    // Room beyond Qt's limit, which the readers keep themselves.
    ondemand::parser parser;
    if (parser.allocate(view.length(), 2 * deepest))
        return std::nullopt;
    ondemand::document document;
    if (parser.iterate(view).get(document))
        return std::nullopt;
    Manifest manifest;
    bool flights = false;
    const bool read = readObject(document, 1, [&](std::string_view key, value e) -> std::optional<bool> {
        if (key != "flights")
            return std::nullopt;
        return (flights = readFlights(e, manifest.flights));
    });
    // Nothing may follow the object.
    const char* rest = nullptr;
    if (!read || !flights || document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
        return std::nullopt;
    return manifest;
}

Manifest decode(const QByteArray& bytes)
{
    if (std::optional<Manifest> fast = decodeFast(bytes))
        return std::move(*fast);
    return Manifest::fromJson(Json::parseObject(bytes));
}

} // namespace ManifestDecoder

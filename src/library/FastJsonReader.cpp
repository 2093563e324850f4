#include "library/FastJsonReader.h"

#include <cmath>
#include <cstring>

namespace FastJsonReader {

using ondemand::json_type;

namespace {

// How the strict reader carries a negative zero through Qt's objects: a string that reads as a number there.
constexpr std::string_view negativeZeroMark = "\xEF\xB7\x90-0.0\xEF\xB7\x91";

} // namespace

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

bool plainKey(ondemand::raw_json_string raw, std::string_view& key)
{
    const char* const start = raw.raw();
    const char* const quote = std::strchr(start, '"');
    if (!quote)
        return false;
    key = std::string_view(start, std::size_t(quote - start));
    return key.find('\\') == std::string_view::npos;
}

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

bool isNull(value& v, bool& null)
{
    return !v.is_null().get(null);
}

bool readText(value v, std::string_view& out)
{
    return !v.get_string().get(out) && out != negativeZeroMark;
}

bool readString(value v, QString& out)
{
    std::string_view text;
    if (!readText(v, text))
        return false;
    out = QString::fromUtf8(text.data(), qsizetype(text.size()));
    return true;
}

bool readDouble(value v, double& out)
{
    return !v.get_double().get(out);
}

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

void makeRoom(QByteArray& bytes)
{
    bytes.reserve(bytes.size() + qsizetype(simdjson::SIMDJSON_PADDING));
}

ondemand::parser& threadParser()
{
    thread_local ondemand::parser parser;
    return parser;
}

} // namespace FastJsonReader

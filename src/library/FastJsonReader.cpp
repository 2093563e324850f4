#include "library/FastJsonReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace FastJsonReader {

using ondemand::json_type;

namespace {

// How the strict reader carries a negative zero through Qt's objects: a string that reads as a number there.
constexpr std::string_view negativeZeroMark = "\xEF\xB7\x90-0.0\xEF\xB7\x91";

// The text of a JSON string from just after its opening quote, as it stands in the answer, when it holds no escape
// (the parser has checked that the string closes); false when only the parser can read it. Reading texts where they
// stand keeps them out of the parser's string buffer, which is sized like the answer and never reused within it:
// reading a large answer's texts would fault in about half its size again, and the thread's parser keeps those pages.
bool plainText(const char* start, std::string_view& text)
{
    const char* const quote = std::strchr(start, '"');
    if (!quote)
        return false;
    text = std::string_view(start, std::size_t(quote - start));
    return text.find('\\') == std::string_view::npos;
}

// A string value's text: where it stands, or unescaped in the parser's buffer when it holds an escape (valid while
// the document is, as the views the readers keep must be).
bool readStringToken(value& v, std::string_view& out)
{
    const std::string_view token = v.raw_json_token();
    if (token.empty() || token.front() != '"')
        return false;
    if (!plainText(token.data() + 1, out))
        return !v.get_string().get(out);
    ondemand::raw_json_string raw; // moves past the value
    return !v.get_raw_json_string().get(raw);
}

} // namespace

bool readKey(ondemand::field& field, std::string_view& key)
{
    return plainText(field.key().raw(), key) || !field.unescaped_key().get(key);
}

namespace {

// The strict reader refuses a number that reads as zero from non-zero digits (an underflow); the SIMD parser
// reads 0.
bool strictReads(double d, std::string_view token)
{
    if (d != 0)
        return true;
    for (const char c : token) {
        if (c == 'e' || c == 'E')
            break;
        if (c >= '1' && c <= '9')
            return false;
    }
    return true;
}

} // namespace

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
            ondemand::field member;
            std::string_view key;
            if (std::move(field).get(member) || !readKey(member, key) || !validate(member.value(), depth + 1))
                return false;
        }
        return true;
    }
    case json_type::number: {
        const std::string_view token = v.raw_json_token();
        ondemand::number n;
        if (v.get_number().get(n))
            return false;
        return n.get_number_type() != ondemand::number_type::floating_point_number ||
               strictReads(n.get_double(), token);
    }
    case json_type::string: {
        std::string_view text;
        return readStringToken(v, text);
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
    return readStringToken(v, out) && out != negativeZeroMark;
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
    const std::string_view token = v.raw_json_token();
    return !v.get_double().get(out) && strictReads(out, token);
}

bool readInt(value v, qint64& out)
{
    const std::string_view token = v.raw_json_token();
    ondemand::number n;
    if (v.get_number().get(n))
        return false;
    switch (n.get_number_type()) {
    case ondemand::number_type::signed_integer:
        out = n.get_int64();
        return true;
    case ondemand::number_type::floating_point_number: {
        const double d = n.get_double();
        if (!strictReads(d, token) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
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

std::string_view objectText(const char* start, const char* end, int& depth)
{
    depth = 0;
    if (start >= end || *start != '{')
        return {};
    int open = 0;
    for (const char* at = start; at < end; ++at) {
        switch (*at) {
        case '"':
            for (++at; at < end && *at != '"'; ++at) {
                if (*at == '\\')
                    ++at;
            }
            break;
        case '{':
        case '[':
            depth = std::max(depth, ++open);
            break;
        case '}':
        case ']':
            if (--open == 0)
                return std::string_view(start, std::size_t(at + 1 - start));
            break;
        default:
            break;
        }
    }
    return {};
}

void adviseLargePages(void* data, std::size_t bytes)
{
    constexpr std::uintptr_t large = std::uintptr_t(2) << 20;
    if (bytes < 2 * large)
        return;
    // Only whole small pages inside the buffer: its first and last bytes may share a page with other data.
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    // Advice only: a kernel without large pages refuses it, and the buffer works as before.
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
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

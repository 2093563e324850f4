#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <optional>
#include <simdjson.h>
#include <string_view>

// The pieces the SIMD readers of large answers share. Each reads exactly what the strict reader (Qt's document
// model, then the record readers of core/Json.h) reads, or returns false so that the answer goes to the strict
// reader, whose message then names the key: the last of repeated keys counts, integers keep all their 64 bits,
// a negative zero keeps its sign, null is absent.
namespace FastJsonReader {

namespace ondemand = simdjson::ondemand;
using ondemand::value;

// Qt's reader refuses containers nested deeper than this (the outermost one is at depth 1).
inline constexpr int deepest = 1024;

// Whether the bytes may hold a number that underflows to zero from non-zero digits (the strict reader refuses
// it, the SIMD parser reads 0). A false hit only sends the answer to the strict reader.
bool mayUnderflow(const QByteArray& bytes);
// A key as written, when it holds no escape; an escaped key goes to the strict reader.
bool plainKey(ondemand::raw_json_string raw, std::string_view& key);
// Reads a whole value that no record wants, so that invalid JSON there fails as it does for the strict reader.
bool validate(value v, int depth);

bool isNull(value& v, bool& null);
// A string as its UTF-8 text, valid while the document is.
bool readText(value v, std::string_view& out);
bool readString(value v, QString& out);
bool readDouble(value v, double& out);
// A number without a fractional part that fits 64 bits signed.
bool readInt(value v, qint64& out);
bool readBool(value v, bool& out);

// Walks one object: `read(key, value)` takes the keys it knows (false: leave the answer to the strict reader;
// nullopt: a key it does not know, which is validated). A repeated key is read again, so the last one counts.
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

// An optional value: null or absent reset it.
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

// Gives the bytes the spare room the parser reads past their end, so that it need not copy them. Cheap on an
// answer nobody else holds: the buffer grows in place.
void makeRoom(QByteArray& bytes);

// The parser of the calling thread, kept with its buffers: a large answer read again (the clip pool, each time
// its screen shows) does not fault in fresh memory each time. It goes with the thread (pool threads end when
// idle).
ondemand::parser& threadParser();

// Calls `read(parsed)` with the parsed answer (a simdjson document), false when the bytes cannot be parsed
// or `read` refused them. The document must be read to its end by `read`; see readWholeObject.
template <typename Read> bool withDocument(const QByteArray& bytes, Read read)
{
    if (mayUnderflow(bytes))
        return false;
    std::optional<simdjson::padded_string> copy;
    simdjson::padded_string_view view(bytes.constData(), std::size_t(bytes.size()), std::size_t(bytes.capacity()));
    if (bytes.capacity() - bytes.size() < qsizetype(simdjson::SIMDJSON_PADDING)) {
        copy.emplace(bytes.constData(), std::size_t(bytes.size()));
        view = *copy;
    }
    ondemand::parser& parser = threadParser();
    // Room beyond Qt's depth limit, which the readers keep themselves.
    if (view.length() > parser.capacity() || parser.max_depth() < 2 * deepest) {
        if (parser.allocate(std::max(view.length(), parser.capacity()), 2 * deepest))
            return false;
    }
    ondemand::document document;
    if (parser.iterate(view).get(document))
        return false;
    return read(document);
}

// The answer as one object whose fields go to `read` (as readObject), with nothing after it.
template <typename Read> bool readWholeObject(const QByteArray& bytes, Read read)
{
    return withDocument(bytes, [&](ondemand::document& document) {
        const char* rest = nullptr;
        return readObject(document, 1, read) && document.current_location().get(rest) == simdjson::OUT_OF_BOUNDS;
    });
}

// A list of objects read straight into records: `readItem(element, record)` reads one.
template <typename T, typename ReadItem> bool readList(value v, QList<T>& out, ReadItem readItem)
{
    ondemand::array list;
    if (v.get_array().get(list))
        return false;
    size_t count = 0;
    if (list.count_elements().get(count))
        return false;
    out.clear();
    out.resize(qsizetype(count));
    T* next = out.data();
    for (auto item : list) {
        value element;
        if (item.get(element) || !readItem(element, *next++))
            return false;
    }
    return true;
}

// An answer that wraps one required list of records under `key` (other keys are validated only).
template <typename T, typename ReadItem>
std::optional<QList<T>> readWrappedList(const QByteArray& bytes, std::string_view key, ReadItem readItem)
{
    QList<T> records;
    bool found = false;
    const bool read = readWholeObject(bytes, [&](std::string_view name, value e) -> std::optional<bool> {
        if (name != key)
            return std::nullopt;
        return (found = readList(e, records, readItem));
    });
    if (!read || !found)
        return std::nullopt;
    return records;
}

} // namespace FastJsonReader

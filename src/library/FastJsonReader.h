#pragma once

#include "core/Json.h"
#include "core/WireRecord.h"
#include "library/FastJsonReading.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <optional>
#include <simdjson.h>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

// The pieces the SIMD readers of large answers share. Each reads exactly what the strict reader (Qt's document
// model, then the record readers of core/Json.h) reads, or returns false so that the record goes to the strict
// reader (or, for what is wrong beyond one record, the whole answer, whose message then names the key): the last
// of repeated keys counts, integers keep all their 64 bits, a negative zero keeps its sign, null is absent.
namespace FastJsonReader {

namespace ondemand = simdjson::ondemand;
using ondemand::value;

// Qt's reader refuses containers nested deeper than this (the outermost one is at depth 1).
inline constexpr int deepest = 1024;

// A field's key, unescaped where it holds escapes (valid while the document is).
bool readKey(ondemand::field& field, std::string_view& key);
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
        if (std::move(result).get(field) || !readKey(field, key))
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

// One string per distinct text. The views point into the answer or the parser's buffer, so a table lives no longer
// than its document.
class Texts {
public:
    QString shared(std::string_view text)
    {
        auto found = m_known.find(text);
        if (found == m_known.end())
            found = m_known.emplace(text, QString::fromUtf8(text.data(), qsizetype(text.size()))).first;
        return found->second;
    }

private:
    std::unordered_map<std::string_view, QString> m_known;
};

// The text of the previous record when it is the same (a flight's clips come together and share its date), else
// a new string: no table grows with texts that are mostly different.
class Runs {
public:
    QString shared(std::string_view text)
    {
        if (!m_last || text != m_lastText) {
            m_last = QString::fromUtf8(text.data(), qsizetype(text.size()));
            m_lastText = text;
        }
        return *m_last;
    }

private:
    std::optional<QString> m_last;
    std::string_view m_lastText;
};

struct Unshared {};

template <Wire::Share> struct SharingOf {
    using type = Unshared;
};
template <> struct SharingOf<Wire::Share::table> {
    using type = Texts;
};
template <> struct SharingOf<Wire::Share::run> {
    using type = Runs;
};

// What one reading of an answer keeps for each field of its records, for the texts many records repeat. It lives
// no longer than its document.
template <typename Record, typename = std::make_index_sequence<Wire::fieldCount<Record>>> struct Sharing;
template <typename Record, std::size_t... I> struct Sharing<Record, std::index_sequence<I...>> {
    std::tuple<typename SharingOf<Wire::fieldAt<I, Record>().share>::type...> fields;
};

template <typename Member, typename Share> bool readMember(value v, int depth, Member& out, Share& share);

// Reads one described record (core/WireFields.h) at `depth`; false when a key of it is of the wrong kind, a
// required one is missing, or it holds a list (the strict reader's to read).
template <Wire::Described Record> bool readRecord(value v, int depth, Record& out, Sharing<Record>& sharing)
{
    constexpr unsigned long long required = Wire::requiredMask<Record>();
    unsigned long long seen = 0;
    // The keys are few: comparing them in turn costs no more than a lookup.
    const auto readField = [&]<std::size_t... I>(std::string_view key, value & e, std::index_sequence<I...>)
    {
        std::optional<bool> known;
        const auto take = [&](auto index, auto& member) {
            known = readMember(e, depth + 1, member, std::get<index>(sharing.fields));
            if (*known)
                seen |= 1ULL << index;
            return true;
        };
        (void)((key == Wire::fieldAt<I, Record>().key &&
                take(std::integral_constant<std::size_t, I>(), out.*(Wire::fieldAt<I, Record>().member))) ||
               ...);
        return known;
    };
    return readObject(v, depth,
                      [&](std::string_view key, value e) {
                          return readField(key, e, std::make_index_sequence<Wire::fieldCount<Record>>());
                      }) &&
           (seen & required) == required;
}

template <typename Member, typename Share> bool readMember(value v, int depth, Member& out, Share& share)
{
    if constexpr (Wire::isOptional<Member>) {
        return optional(v, out,
                        [&](value e, typename Member::value_type& x) { return readMember(e, depth, x, share); });
    } else if constexpr (std::is_same_v<Member, QString>) {
        if constexpr (std::is_same_v<Share, Unshared>)
            return readString(v, out);
        else {
            std::string_view text;
            if (!readText(v, text))
                return false;
            out = share.shared(text);
            return true;
        }
    } else if constexpr (std::is_same_v<Member, double>)
        return readDouble(v, out);
    else if constexpr (std::is_same_v<Member, qint64>)
        return readInt(v, out);
    else if constexpr (std::is_same_v<Member, bool>)
        return readBool(v, out);
    else if constexpr (Wire::Described<Member>) {
        Sharing<Member> nested;
        return readRecord(v, depth, out, nested);
    } else
        return false;
}

// The parser of the calling thread, kept with its buffers: a large answer read again (the clip pool, each time
// its screen shows) does not fault in fresh memory each time. It goes with the thread (pool threads end when
// idle).
ondemand::parser& threadParser();

// Calls `read(parsed)` with the parsed answer (a simdjson document), false when the bytes cannot be parsed
// or `read` refused them; `read` also gets the parsed text. The document must be read to its end by `read`.
template <typename Read> bool withDocument(const QByteArray& bytes, Read read)
{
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
    return read(document, std::string_view(view.data(), view.length()));
}

// A record of a list that its reader refused: its place in the list and where its text starts.
struct LeftOver {
    qsizetype index = 0;
    const char* start = nullptr;
};

// Asks the kernel to back a large buffer, not yet written, with 2 MB pages where it can: a list of a hundred
// thousand records then costs a few dozen page faults instead of thousands, and reading it out of order later
// (sorting it) misses the address cache far less. Smaller buffers are left as they are.
void adviseLargePages(void* data, std::size_t bytes);

// A list of objects read straight into records: `readItem(element, record)` reads one. A record it refuses is
// left default and noted in `leftOvers`, so that the rest of the list is still read here.
template <typename T, typename ReadItem>
bool readList(value v, QList<T>& out, ReadItem readItem, QList<LeftOver>& leftOvers)
{
    ondemand::array list;
    if (v.get_array().get(list))
        return false;
    size_t count = 0;
    if (list.count_elements().get(count))
        return false;
    out.clear();
    out.reserve(qsizetype(count));
    adviseLargePages(out.data(), count * sizeof(T));
    out.resize(qsizetype(count));
    leftOvers.clear();
    qsizetype index = 0;
    for (auto item : list) {
        value element;
        if (item.get(element) || index >= out.size())
            return false;
        const char* const start = element.raw_json_token().data();
        if (!readItem(element, out[index])) {
            out[index] = T{};
            leftOvers.append({index, start});
        }
        ++index;
    }
    return index == out.size();
}

// The text of the object that starts at `start`, as far as its closing brace before `end`, and how deeply it nests
// (itself 1); empty when no object starts there or it does not close.
std::string_view objectText(const char* start, const char* end, int& depth);

// An answer that wraps one required list of records under `key` (other keys are validated only), the records at
// `recordDepth`. A record the fast reader refuses is read alone by `strictItem(QJsonObject)`; nothing when that
// fails too or the answer is wrong beyond its records, for the strict reader to read the whole answer and name
// what is wrong.
template <typename T, typename ReadItem, typename StrictItem>
std::optional<QList<T>> readWrappedList(const QByteArray& bytes, std::string_view key, int recordDepth,
                                        ReadItem readItem, StrictItem strictItem, ListReading* reading = nullptr)
{
    QList<T> records;
    QList<LeftOver> leftOvers;
    bool found = false;
    const bool read = withDocument(bytes, [&](ondemand::document& document, std::string_view text) {
        const char* rest = nullptr;
        const bool whole = readObject(document, 1,
                                      [&](std::string_view name, value e) -> std::optional<bool> {
                                          if (name != key)
                                              return std::nullopt;
                                          return (found = readList(e, records, readItem, leftOvers));
                                      }) &&
                           document.current_location().get(rest) == simdjson::OUT_OF_BOUNDS;
        if (!whole || !found)
            return false;
        // Within the document's lifetime: the texts point into its buffer.
        for (const LeftOver& left : leftOvers) {
            int depth = 0;
            const std::string_view object = objectText(left.start, text.data() + text.size(), depth);
            if (object.empty() || depth + recordDepth - 1 > deepest)
                return false;
            try {
                records[left.index] =
                    strictItem(Json::parseObject(QByteArray(object.data(), qsizetype(object.size()))));
            } catch (const Json::DecodeError&) {
                return false;
            }
        }
        return true;
    });
    if (!read)
        return std::nullopt;
    if (reading)
        *reading = {records.size() - leftOvers.size(), leftOvers.size()};
    return records;
}

// An answer that is one described record holding just one list of described records (the library index, the
// clip pool), read as readWrappedList does, the texts its records repeat shared as their fields say.
template <typename Answer, typename Record = typename Wire::MemberAt<0, Answer>::value_type>
std::optional<QList<Record>> readAnswer(const QByteArray& bytes, ListReading* reading = nullptr)
{
    static_assert(Wire::fieldCount<Answer> == 1);
    // The answer, its list, a record.
    constexpr int recordDepth = 3;
    Sharing<Record> sharing;
    const auto read = [&sharing](value element, Record& record) {
        return readRecord(element, recordDepth, record, sharing);
    };
    return readWrappedList<Record>(bytes, Wire::fieldAt<0, Answer>().key, recordDepth, read, &Wire::read<Record>,
                                   reading);
}

// The same, or when the fast reader leaves the whole answer to the strict reader, that reader's records (or its
// failure, naming the key).
template <typename Answer, typename Record = typename Wire::MemberAt<0, Answer>::value_type>
QList<Record> readAnswerOrStrict(const QByteArray& bytes, ListReading* reading = nullptr)
{
    if (std::optional<QList<Record>> fast = readAnswer<Answer>(bytes, reading))
        return std::move(*fast);
    if (reading)
        *reading = {};
    return std::move(Wire::read<Answer>(Json::parseObject(bytes)).*(Wire::fieldAt<0, Answer>().member));
}

} // namespace FastJsonReader

#pragma once

#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

// How a wire record's members travel: each record says once, beside its members, which key carries which member.
// The strict reader, the SIMD reader and the writer all work from that one description (core/WireRecord.h).
namespace Wire {

// How the SIMD reader keeps a text that many records of one answer repeat: one string per distinct text
// (`table`), or the previous record's string while the text stays the same (`run`).
enum class Share { none, table, run };

// How the writer puts an optional member that holds nothing: without its key, or as null.
enum class Absent { leftOut, null };

template <typename Record, typename Member> struct Field {
    std::string_view key;
    Member Record::*member;
    Share share = Share::none;
    Absent absent = Absent::leftOut;

    constexpr QLatin1StringView name() const { return QLatin1StringView(key.data(), qsizetype(key.size())); }
};

template <typename Record, typename Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member, Share share = Share::none)
{
    return {key, member, share};
}

template <typename Record, typename Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member, Absent absent)
{
    return {key, member, Share::none, absent};
}

// A member type that reads and writes itself as one JSON value (a scalar kept in the form it came in).
template <typename T>
concept SelfValued = requires(const T& value, const QJsonValue& json)
{
    {
        T::fromJson(json)
        } -> std::same_as<T>;
    {
        value.toJson()
        } -> std::same_as<QJsonValue>;
};

// Specialised beside each record with `static constexpr auto all = std::tuple{field(...), ...};`, in the order
// the strict reader checks the keys (its first failure names the key). A member's type says how its value reads:
// QString, double, qint64, bool, another described record, or a QList of them; a member without std::optional is
// required.
template <typename Record> struct Fields;

template <typename T>
concept Described = requires
{
    Fields<T>::all;
};

template <typename T> struct IsOptional : std::false_type {
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {
};
template <typename T> inline constexpr bool isOptional = IsOptional<T>::value;

template <typename T> struct IsList : std::false_type {
};
template <typename T> struct IsList<QList<T>> : std::true_type {
};
template <typename T> inline constexpr bool isList = IsList<T>::value;

template <typename Record> inline constexpr std::size_t fieldCount = std::tuple_size_v<decltype(Fields<Record>::all)>;

template <std::size_t I, typename Record> constexpr const auto& fieldAt()
{
    return std::get<I>(Fields<Record>::all);
}

template <std::size_t I, typename Record>
using MemberAt = std::remove_cvref_t<decltype(std::declval<Record&>().*(fieldAt<I, Record>().member))>;

// A member without std::optional must be present: a required key.
template <typename Record> constexpr unsigned long long requiredMask()
{
    static_assert(fieldCount<Record> <= 64);
    return []<std::size_t... I>(std::index_sequence<I...>)
    {
        unsigned long long mask = 0;
        ((mask |= isOptional<MemberAt<I, Record>> ? 0ULL : 1ULL << I), ...);
        return mask;
    }
    (std::make_index_sequence<fieldCount<Record>>());
}

template <typename Record> constexpr bool distinctKeys()
{
    return []<std::size_t... I>(std::index_sequence<I...>)
    {
        const std::string_view keys[] = {fieldAt<I, Record>().key...};
        for (std::size_t a = 0; a < sizeof...(I); ++a) {
            for (std::size_t b = a + 1; b < sizeof...(I); ++b) {
                if (keys[a] == keys[b])
                    return false;
            }
        }
        return true;
    }
    (std::make_index_sequence<fieldCount<Record>>());
}

} // namespace Wire

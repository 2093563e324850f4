/*
 * Reads and writes every wire record from its Fields<Record>::all tuple. read() walks the tuple in
 * its declared order and assigns each member what readMember returns for that member's type.
 * readMember picks a Json helper at compile time and calls back into read() for nested records and
 * list elements. toJson() walks the same tuple and turns each member into a QJsonValue through
 * valueOf, which recurses through described records and lists. An empty optional member follows
 * its field's Absent setting, and toArray() reuses valueOf's list branch.
 */
#pragma once

#include "core/Json.h"
#include "core/WireFields.h"

#include <QJsonArray>
#include <QJsonObject>

// The strict reader and the writer of every described wire record (core/WireFields.h).
namespace Wire {

// Declared ahead so that readMember and valueOf can call back into them for nested records.
template <Described Record> Record read(const QJsonObject& object);
template <Described Record> QJsonObject toJson(const Record& record);

namespace detail {

// This is true only for std::optional of a SelfValued type, so such members take their own branch
// before the generic optional-record branch.
template <typename T> inline constexpr bool optionalSelfValued = false;
template <SelfValued T> inline constexpr bool optionalSelfValued<std::optional<T>> = true;

// The branch order matters: the exact optional scalar types are matched first, any other
// std::optional is read as an optional described record, a QList is a required array, and anything
// left over is read as a required nested record.
template <typename Member> Member readMember(const QJsonObject& o, QLatin1StringView key)
{
    if constexpr (std::is_same_v<Member, QString>)
        return Json::requireString(o, key);
    else if constexpr (std::is_same_v<Member, double>)
        return Json::requireDouble(o, key);
    else if constexpr (std::is_same_v<Member, qint64>)
        return Json::requireInt(o, key);
    else if constexpr (std::is_same_v<Member, bool>)
        return Json::requireBool(o, key);
    else if constexpr (std::is_same_v<Member, std::optional<QString>>)
        return Json::optString(o, key);
    else if constexpr (std::is_same_v<Member, std::optional<double>>)
        return Json::optDouble(o, key);
    else if constexpr (std::is_same_v<Member, std::optional<qint64>>)
        return Json::optInt(o, key);
    else if constexpr (std::is_same_v<Member, std::optional<bool>>)
        return Json::optBool(o, key);
    else if constexpr (optionalSelfValued<Member>) {
        const QJsonValue value = o.value(key);
        // A missing key and an explicit null both read as none; any other value must decode.
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        try {
            return Member::value_type::fromJson(value);
        } catch (const Json::DecodeError& e) {
            // The inner failure is wrapped so that its message starts with the key, e.g. key "x":
            // followed by the inner text.
            throw Json::DecodeError(QStringLiteral("key \"%1\": %2").arg(key, e.message()));
        }
    }
    else if constexpr (isOptional<Member>)
        return Json::optRecord<typename Member::value_type>(o, key, &read<typename Member::value_type>);
    else if constexpr (isList<Member>) {
        using Element = typename Member::value_type;
        return Json::decodeList<Element>(Json::requireArray(o, key), key, &read<Element>);
    } else
        return Json::requireRecord<Member>(o, key, &read<Member>);
}

template <typename Member> QJsonValue valueOf(const Member& value)
{
    // SelfValued is checked before Described, so a type that is both writes itself. The last
    // branch leaves QString, qint64 and bool to QJsonValue's own constructors.
    if constexpr (std::is_same_v<Member, double>)
        return Json::real(value);
    else if constexpr (SelfValued<Member>)
        return value.toJson();
    else if constexpr (Described<Member>)
        return toJson(value);
    else if constexpr (isList<Member>) {
        QJsonArray array;
        for (const auto& element : value)
            array.append(valueOf(element));
        return array;
    } else
        return QJsonValue(value);
}

} // namespace detail

// A required key that is missing, null or of the wrong type fails with Json::DecodeError naming it (nested
// records and lists prefix theirs); unknown keys are ignored.
template <Described Record> Record read(const QJsonObject& object)
{
    // Two fields with one key would read the same value into two members, so the build is stopped
    // instead.
    static_assert(distinctKeys<Record>());
    Record out{};
    // The comma fold runs left to right, so the keys are read in declared order and the first bad
    // one is the one reported.
    std::apply(
        [&](const auto&... field) {
            ((out.*(field.member) =
                  detail::readMember<std::remove_cvref_t<decltype(out.*(field.member))>>(object, field.name())),
             ...);
        },
        Fields<Record>::all);
    return out;
}

// An absent optional leaves its key out, or writes null where its field says so; reals keep the sign of a negative zero, and a NaN or infinite one fails
// later, in Json::encode.
template <Described Record> QJsonObject toJson(const Record& record)
{
    QJsonObject object;
    std::apply(
        [&](const auto&... field) {
            const auto put = [&object](const auto& each, const auto& value) {
                // Decided at compile time from the member's own type; `value` is the member
                // itself, so this tests whether the member is a std::optional.
                if constexpr (isOptional<std::remove_cvref_t<decltype(value)>>) {
                    if (value)
                        object.insert(each.name(), detail::valueOf(*value));
                    else if (each.absent == Absent::null)
                        object.insert(each.name(), QJsonValue(QJsonValue::Null));
                } else {
                    // A required member is always written, whatever its value.
                    object.insert(each.name(), detail::valueOf(value));
                }
            };
            (put(field, record.*(field.member)), ...);
        },
        Fields<Record>::all);
    return object;
}

template <Described Record> QJsonArray toArray(const QList<Record>& records)
{
    // valueOf's list branch builds a QJsonArray, so this only unwraps it.
    return detail::valueOf(records).toArray();
}

} // namespace Wire

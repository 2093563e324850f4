#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>

// One row of a table that writes each case of an enum with its text once; the table answers both ways.
template <typename Enum> struct Named {
    Enum value;
    QStringView text;
};

namespace EnumText {

// The case's text; empty for a value the table does not list.
template <typename Enum, std::size_t N> QString text(const std::array<Named<Enum>, N>& table, Enum value)
{
    for (const Named<Enum>& row : table) {
        if (row.value == value)
            return row.text.toString();
    }
    return {};
}

// The case whose text is exactly `text`, letter case included.
template <typename Enum, std::size_t N>
std::optional<Enum> value(const std::array<Named<Enum>, N>& table, QStringView text)
{
    for (const Named<Enum>& row : table) {
        if (row.text == text)
            return row.value;
    }
    return std::nullopt;
}

// The cases in the table's order.
template <typename Enum, std::size_t N> constexpr std::array<Enum, N> values(const std::array<Named<Enum>, N>& table)
{
    std::array<Enum, N> cases{};
    for (std::size_t i = 0; i < N; ++i)
        cases[i] = table[i].value;
    return cases;
}

} // namespace EnumText

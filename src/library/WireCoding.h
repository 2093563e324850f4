#pragma once

#include <QHashFunctions>
#include <QString>
#include <optional>

// Small helpers shared by the wire records.
namespace WireCoding {

// Hashing consistent with the records' equality: an absent value hashes apart from any present one,
// and reals hash by numeric value (Qt maps -0.0 and 0.0 together).
template <typename T> size_t hashOpt(const std::optional<T>& value, size_t seed = 0)
{
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}

// A real in its shortest decimal form that reads back as the same value, always with a fractional part
// (12 gives "12.0"); used by identity texts that never leave memory.
QString decimalText(double value);

} // namespace WireCoding

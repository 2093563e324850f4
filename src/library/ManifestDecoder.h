#pragma once

#include "library/Flight.h"

#include <QByteArray>
#include <optional>

// Reads the library index ("manifest.json") from its bytes, for large libraries: a SIMD parser reads the flights
// straight into records, without Qt's document model in between, and reads every other value too, so that invalid
// JSON anywhere is found. It reads exactly what Manifest::fromJson(Json::parseObject(bytes)) reads: the last of
// repeated keys counts, integers keep all their 64 bits, a negative zero keeps its sign. Whatever it does not take
// on itself (invalid JSON, a missing, null or mistyped key, integers beyond 64 bits, numbers near underflow,
// escaped keys) goes to that strict reader, so every failure fails with the strict reader's own message, naming
// the key.
namespace ManifestDecoder {

Manifest decode(const QByteArray& bytes);

// The fast reader alone: nothing when it leaves the answer to the strict reader.
std::optional<Manifest> decodeFast(const QByteArray& bytes);

} // namespace ManifestDecoder

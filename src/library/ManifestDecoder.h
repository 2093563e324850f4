#pragma once

#include "library/FastJsonReading.h"
#include "library/Flight.h"

#include <QByteArray>
#include <optional>

// Reads the library index ("manifest.json") from its bytes, for large libraries: a SIMD parser reads the flights
// straight into records, without Qt's document model in between, and reads every other value too, so that invalid
// JSON anywhere is found. It reads exactly what Manifest::fromJson(Json::parseObject(bytes)) reads: the last of
// repeated keys counts, integers keep all their 64 bits, a negative zero keeps its sign. A flight it does not take
// on itself (a mistyped key, an integer beyond 64 bits, a number the strict reader refuses) goes to that strict
// reader alone; when that fails too, or the answer is wrong beyond its flights (invalid JSON), the strict reader
// reads the whole answer, so every failure fails with its own message, naming the key.
namespace ManifestDecoder {

Manifest decode(const QByteArray& bytes, FastJsonReader::ListReading* reading = nullptr);

// The fast reader with its per-flight fallback: nothing when it leaves the whole answer to the strict reader.
std::optional<Manifest> decodeFast(const QByteArray& bytes, FastJsonReader::ListReading* reading = nullptr);

} // namespace ManifestDecoder

#pragma once

#include "library/FastJsonReading.h"
#include "library/FlightRecords.h"
#include "library/StoryRecords.h"

#include <QByteArray>
#include <QList>
#include <optional>

// Reads the clip pool's answer ({"clips": [...]}) for large pools: a SIMD parser reads the clips straight into
// records, and the texts many clips repeat (flight, place, date, reason) share one string each. It reads exactly
// what the strict reader (Qt's document model, then PoolClip::fromJson) reads; a clip it does not take on itself
// goes to the strict reader alone, and the whole answer does when that fails too or the answer is wrong beyond its
// clips, so that a failure keeps the strict reader's message naming the key.
namespace PoolDecoder {

QList<PoolClip> decode(const QByteArray& bytes, FastJsonReader::ListReading* reading = nullptr);

// The fast reader with its per-clip fallback: nothing when it leaves the whole answer to the strict reader.
std::optional<QList<PoolClip>> decodeFast(const QByteArray& bytes, FastJsonReader::ListReading* reading = nullptr);

// The same answer as the gallery reads it (ClipsResponse::fromJson: each clip's flight and whether it is a
// suggestion), in the same way.
QList<ClipRef> decodeRefs(const QByteArray& bytes, FastJsonReader::ListReading* reading = nullptr);

} // namespace PoolDecoder

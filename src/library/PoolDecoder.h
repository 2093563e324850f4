#pragma once

#include "library/StoryRecords.h"

#include <QByteArray>
#include <QList>
#include <optional>

// Reads the clip pool's answer ({"clips": [...]}) for large pools: a SIMD parser reads the clips straight into
// records, and the texts many clips repeat (flight, place, date, reason) share one string each. It reads exactly
// what the strict reader (Qt's document model, then PoolClip::fromJson) reads; whatever it does not take on
// itself goes to the strict reader, so that a failure keeps the strict reader's message naming the key.
namespace PoolDecoder {

QList<PoolClip> decode(const QByteArray& bytes);

// The fast reader alone: nothing when it leaves the answer to the strict reader.
std::optional<QList<PoolClip>> decodeFast(const QByteArray& bytes);

} // namespace PoolDecoder

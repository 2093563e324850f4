/*
 * Binds the shared fast answer reader to the clip pool's record types: ClipPool for full clips,
 * with or without the strict fallback, and ClipsResponse for the gallery's references.
 */
#include "library/PoolDecoder.h"

#include "library/FastJsonReader.h"

namespace PoolDecoder {

using namespace FastJsonReader;

std::optional<QList<PoolClip>> decodeFast(const QByteArray& bytes, ListReading* reading)
{
    return readAnswer<ClipPool>(bytes, reading);
}

QList<PoolClip> decode(const QByteArray& bytes, ListReading* reading)
{
    return readAnswerOrStrict<ClipPool>(bytes, reading);
}

QList<ClipRef> decodeRefs(const QByteArray& bytes, ListReading* reading)
{
    return readAnswerOrStrict<ClipsResponse>(bytes, reading);
}

} // namespace PoolDecoder

/*
 * Wraps the shared fast answer reader's flight list in a Manifest, either on the fast path alone
 * (nothing when it gives up) or with the strict reader behind it.
 */
#include "library/ManifestDecoder.h"

#include "library/FastJsonReader.h"

namespace ManifestDecoder {

using namespace FastJsonReader;

std::optional<Manifest> decodeFast(const QByteArray& bytes, ListReading* reading)
{
    std::optional<QList<Flight>> flights = readAnswer<Manifest>(bytes, reading);
    if (!flights)
        return std::nullopt;
    return Manifest{std::move(*flights)};
}

Manifest decode(const QByteArray& bytes, ListReading* reading)
{
    return Manifest{readAnswerOrStrict<Manifest>(bytes, reading)};
}

} // namespace ManifestDecoder

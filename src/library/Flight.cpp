/*
 * Decodes the library index and its flights from JSON by the Wire field tables declared with the
 * types, and hashes the records for Qt's hash containers.
 */
#include "library/Flight.h"

#include "library/WireCoding.h"
#include "core/WireRecord.h"

using WireCoding::hashOpt;

Flight Flight::fromJson(const QJsonObject& o)
{
    return Wire::read<Flight>(o);
}

Manifest Manifest::fromJson(const QJsonObject& o)
{
    return Wire::read<Manifest>(o);
}

size_t qHash(const VideoInfo& v, size_t seed)
{
    return qHashMulti(seed, hashOpt(v.w), hashOpt(v.h), hashOpt(v.vertical));
}

size_t qHash(const RelAlt& v, size_t seed)
{
    return qHashMulti(seed, hashOpt(v.min), hashOpt(v.max));
}

size_t qHash(const Centroid& v, size_t seed)
{
    return qHashMulti(seed, v.lat, v.lon);
}

// Mixes all twelve fields that the defaulted operator== compares, each optional one through
// hashOpt, so flights that compare equal hash alike.
size_t qHash(const Flight& f, size_t seed)
{
    return qHashMulti(seed, f.id, hashOpt(f.date), hashOpt(f.model), hashOpt(f.duration), hashOpt(f.pathLength),
                      hashOpt(f.maxSpeed), hashOpt(f.relAlt), hashOpt(f.centroid), hashOpt(f.place), hashOpt(f.video),
                      hashOpt(f.samples), hashOpt(f.p480));
}

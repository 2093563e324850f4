/*
 * Decodes clips, moments, track samples and the samples status from JSON through their Wire field
 * tables, and hashes clips.
 */
#include "library/FlightRecords.h"

#include "library/WireCoding.h"
#include "core/WireRecord.h"

using WireCoding::hashOpt;

Clip Clip::fromJson(const QJsonObject& o)
{
    return Wire::read<Clip>(o);
}

size_t qHash(const Clip& c, size_t seed)
{
    return qHashMulti(seed, c.id, c.start, c.end, c.label, hashOpt(c.isAuto), hashOpt(c.why));
}

ClipsResponse ClipsResponse::fromJson(const QJsonObject& o)
{
    return Wire::read<ClipsResponse>(o);
}

Moment Moment::fromJson(const QJsonObject& o)
{
    return Wire::read<Moment>(o);
}

QString Moment::identity() const
{
    if (mid)
        return *mid;
    // Without an id a moment is named by its span, so two such moments with the same start and end
    // share one identity.
    return WireCoding::decimalText(start) + u'-' + WireCoding::decimalText(end);
}

TrackSample TrackSample::fromJson(const QJsonObject& o)
{
    return Wire::read<TrackSample>(o);
}

SamplesStatus SamplesStatus::fromJson(const QJsonObject& o)
{
    return Wire::read<SamplesStatus>(o);
}

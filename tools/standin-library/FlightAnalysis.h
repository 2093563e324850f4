#pragma once

#include "library/FlightRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What the library finds in a flight's track when it is committed: a few moments worth a look, and clips it
// suggests from them.
namespace FlightAnalysis {

struct Result {
    QList<Moment> moments;
    QList<Clip> suggestions; // "auto" set, with the reason under "why"
};

// The track of a flight.json; samples that do not read are skipped.
QList<TrackSample> readTrack(const QByteArray& flightJson);

// At most three moments (the fastest pass, the highest point, the sharpest turn), each a few seconds long and
// inside [0, duration], none overlapping another; the first two become suggested clips.
Result analyse(const QList<TrackSample>& track, double duration);

// The text a commit answers with.
QString summary(const Result& result);

} // namespace FlightAnalysis

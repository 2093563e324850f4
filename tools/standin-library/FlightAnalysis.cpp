/*
 * Finds notable moments in a flight's track and turns the best of them into clip suggestions.
 * readTrack decodes the record's track array. analyse scores up to three candidates (fastest,
 * highest, sharpest turn), places an 8-second window around each, and keeps those that do not
 * overlap one kept earlier. summary words the result for display.
 */
#include "FlightAnalysis.h"

#include "core/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace FlightAnalysis {

namespace {

// Each moment gets a window of twice this, 8 s.
constexpr double halfWindow = 4.0;

struct Candidate {
    double t;
    QString why;
    double score;
};

// The sample with the largest value, when any sample has one.
std::optional<double> peakTime(const QList<TrackSample>& track,
                               const std::function<std::optional<double>(qsizetype)>& value)
{
    std::optional<double> best;
    std::optional<double> at;
    for (qsizetype i = 0; i < track.size(); ++i) {
        const auto v = value(i);
        // Strict > keeps the first of equal peaks. Missing and non-finite values are skipped, so a
        // series with no values yields no time.
        if (v && std::isfinite(*v) && (!best || *v > *best)) {
            best = v;
            at = track.at(i).t;
        }
    }
    return at;
}

} // namespace

QList<TrackSample> readTrack(const QByteArray& flightJson)
{
    QList<TrackSample> track;
    const QJsonArray samples = QJsonDocument::fromJson(flightJson).object().value("track"_L1).toArray();
    for (const QJsonValue& value : samples) {
        try {
            // Samples that fail to decode are dropped; the rest keep their order.
            track.append(TrackSample::fromJson(value.toObject()));
        } catch (const Json::DecodeError&) {
        }
    }
    return track;
}

Result analyse(const QList<TrackSample>& track, double duration)
{
    Result result;
    if (track.size() < 2)
        return result;
    // A zero, negative or NaN duration falls back to the last sample's time.
    if (!(duration > 0))
        duration = track.last().t;

    QList<Candidate> candidates;
    if (const auto t = peakTime(track, [&](qsizetype i) { return track.at(i).speed; }))
        candidates.append({*t, u"Fastest pass"_s, 0.9});
    if (const auto t = peakTime(track, [&](qsizetype i) { return track.at(i).relAlt; }))
        candidates.append({*t, u"Highest point"_s, 0.8});
    // Yaw change per second between neighbouring samples, taken the short way round: 350° to 10°
    // is 20°, not 340°. Pairs with a missing yaw or non-increasing time give no rate.
    const auto turnRate = [&](qsizetype i) -> std::optional<double> {
        if (i == 0 || !track.at(i).yaw || !track.at(i - 1).yaw || track.at(i).t <= track.at(i - 1).t)
            return std::nullopt;
        double turn = std::fmod(std::abs(*track.at(i).yaw - *track.at(i - 1).yaw), 360.0);
        turn = std::min(turn, 360.0 - turn);
        return turn / (track.at(i).t - track.at(i - 1).t);
    };
    if (const auto t = peakTime(track, turnRate))
        candidates.append({*t, u"Sharpest turn"_s, 0.7});

    for (const Candidate& c : candidates) {
        // The window stays inside [0, duration]: in a 30 s flight, a peak at 28 s gives 22 to 30,
        // and a flight shorter than 8 s gives 0 to its length. Windows shorter than 1 s are
        // dropped.
        const double start = std::max(0.0, std::min(c.t - halfWindow, duration - 2 * halfWindow));
        const double end = std::min(duration, start + 2 * halfWindow);
        if (end - start < 1.0)
            continue;
        // Candidates are tried from highest score down, so a lower-scored one that overlaps is
        // skipped.
        const bool overlaps = std::any_of(result.moments.begin(), result.moments.end(),
                                          [&](const Moment& m) { return start < m.end && m.start < end; });
        if (overlaps)
            continue;
        const QString id = u"m%1"_s.arg(result.moments.size() + 1);
        result.moments.append(Moment{id, std::round(start * 10) / 10, std::round(end * 10) / 10, c.score, c.why});
    }
    // Only the first two kept moments become suggestions. Each is marked automatic and carries the
    // moment's reason as both label and reason.
    for (qsizetype i = 0; i < result.moments.size() && i < 2; ++i) {
        const Moment& m = result.moments.at(i);
        result.suggestions.append(Clip{u"auto-%1"_s.arg(i + 1), m.start, m.end, *m.why, true, m.why});
    }
    return result;
}

QString summary(const Result& result)
{
    if (result.moments.isEmpty())
        return u"No telemetry to look through."_s;
    return u"Found %1 moment%2 and suggested %3 clip%4."_s.arg(result.moments.size())
        .arg(result.moments.size() == 1 ? u""_s : u"s"_s)
        .arg(result.suggestions.size())
        .arg(result.suggestions.size() == 1 ? u""_s : u"s"_s);
}

} // namespace FlightAnalysis

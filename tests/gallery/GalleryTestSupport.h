/*
 * Shared helpers for the gallery tests. One makes GoogleTest print a failing QString as quoted
 * text. Another builds a Flight by chained setters, each returning the builder, and ends in an
 * implicit conversion, so a chain can be passed wherever a Flight is taken. The last maps
 * positions in a GalleryIndex back to flight identifiers, in the order the positions are given.
 */
#pragma once

#include "gallery/GalleryIndex.h"
#include "library/Flight.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// GoogleTest looks this overload up by the argument's type and uses it in failure messages for
// QString values.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace GalleryTest {

// A flight built field by field.
struct FlightBuilder {
    // Starts default-built apart from the id, so a test sets only the fields it checks.
    Flight f;
    explicit FlightBuilder(const QString& id) { f.id = id; }
    FlightBuilder& date(const QString& v)
    {
        f.date = v;
        return *this;
    }
    FlightBuilder& model(const QString& v)
    {
        f.model = v;
        return *this;
    }
    FlightBuilder& place(const QString& v)
    {
        f.place = v;
        return *this;
    }
    FlightBuilder& duration(double v)
    {
        f.duration = v;
        return *this;
    }
    FlightBuilder& path(double v)
    {
        f.pathLength = v;
        return *this;
    }
    FlightBuilder& altitude(std::optional<double> v)
    {
        // Only the second member of RelAlt comes from the argument; the first is fixed at 0.0.
        f.relAlt = RelAlt{0.0, v};
        return *this;
    }
    FlightBuilder& speed(double v)
    {
        f.maxSpeed = v;
        return *this;
    }
    FlightBuilder& at(double lat, double lon)
    {
        f.centroid = Centroid{lat, lon};
        return *this;
    }
    FlightBuilder& samples(qint64 v)
    {
        f.samples = v;
        return *this;
    }
    FlightBuilder& vertical(std::optional<bool> v)
    {
        // The frame size is fixed at 1920 by 1080; only the third field, the optional flag,
        // varies.
        f.video = VideoInfo{1920, 1080, v};
        return *this;
    }
    // Implicit on purpose, so a builder chain converts to a Flight without a call.
    operator Flight() const { return f; }
};

// The identifiers of flights at the given positions.
inline QStringList idsAt(const GalleryIndex& index, const QList<qsizetype>& positions)
{
    QStringList ids;
    // The result follows the order of positions, duplicates included, and each position must be
    // within index.flights().
    for (const qsizetype p : positions)
        ids.append(index.flights().at(p).id);
    return ids;
}

} // namespace GalleryTest

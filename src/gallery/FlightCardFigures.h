#pragma once

#include "library/Flight.h"
#include "library/GalleryChoices.h"

#include <QString>
#include <optional>

// The texts and badges of one flight card, as values: the card widget only lays them out.
struct FlightCardFigures {
    QString title;                                // the date as the user reads it, or "Unknown date"
    QString model;                                // the model unchanged, or "DJI"
    QString duration;                             // "m:ss"
    QString distance;                             // "12.35 km", or "– km" for a flight recorded without samples
    QString height;                               // "120 m", or "– m" without a relative altitude
    QString speed;                                // "36 km/h", or "– km/h" for a flight recorded without samples
    std::optional<QString> clipBadge;             // "★ 3" when the flight has clips
    std::optional<QString> orientation;           // "V" or "H" when the video's orientation is known
    std::optional<TimeOfDayFilter> timeOfDayIcon; // golden or night; none for day

    // `dateText` and `timeOfDay` come from the gallery's index so that nothing is parsed again.
    static FlightCardFigures make(const Flight& flight, int clips, bool metric, const QString& dateText,
                                  TimeOfDayFilter timeOfDay);
    // What a screen reader says of the card: its title, model and duration; then its figures and badges in words.
    QString accessibleName() const;
    QString accessibleDescription() const;
    bool operator==(const FlightCardFigures&) const = default;
};

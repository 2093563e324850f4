#pragma once

#include <QString>
#include <optional>

// What the trim sheet opens with: the story item's flight, whether that flight has a 480p proxy (when known),
// the item's texts and the range it had when the sheet opened.
struct TrimInput {
    QString flightId;
    std::optional<bool> p480;
    QString label;
    QString subtitle;
    double originalIn = 0;
    double originalOut = 0;
};

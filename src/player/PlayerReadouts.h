#pragma once

#include <QString>
#include <optional>

// The texts of the player's read-outs and map chips. No widgets.
namespace PlayerReadouts {

// "47.3769°N 8.5417°E"; empty without a coordinate. Zero counts as north and east.
QString coordinateText(std::optional<double> lat, std::optional<double> lon);
// With a complete range "CLIP · 0:12.3"; else the path length and duration, "1.6 mi · 12:34".
QString hudInfoText(std::optional<double> clipLength, std::optional<double> pathLengthMetres, double duration,
                    bool metric);
// "1:15 / 12:34"
QString clockText(double current, double duration);
// The map's fixed scale legend: "150 m" or "500 ft".
QString scaleText(bool metric);
QString heightUnit(bool metric);
QString speedUnit(bool metric);

} // namespace PlayerReadouts

#include "PlaceRoutes.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

struct Place {
    double lat, lon;
    const char* key; // the address key the service would use for it
    const char* name;
    const char* state; // nullptr: none
};

// The demo card's recordings and the demo library's flights; a flight wanders a few hundred metres.
const Place places[] = {
    {46.5985, 11.7230, "village", "Ortisei", "South Tyrol"},
    {38.9543, -120.1007, "national_park", "Emerald Bay State Park", "California"},
    {36.9800, -110.1000, "protected_area", "Monument Valley", "Utah"},
    {52.9719, -9.4265, "natural", "Cliffs of Moher", "County Clare"},
    {36.4618, 25.3753, "village", "Oia", "South Aegean"},
    {67.9322, 13.0895, "village", "Reine", "Nordland"},
    {46.3625, 14.0936, "town", "Bled", nullptr},
};
constexpr double reach = 0.05; // degrees

} // namespace

namespace PlaceRoutes {

bool isReverse(const Route& route)
{
    return route.is("GET", {"reverse"});
}

std::optional<Answer> handle(const Route& route)
{
    if (!isReverse(route))
        return std::nullopt;
    bool latOk = false;
    bool lonOk = false;
    const double lat = route.query.queryItemValue(u"lat"_s).toDouble(&latOk);
    const double lon = route.query.queryItemValue(u"lon"_s).toDouble(&lonOk);
    // "nan" and "inf" read as numbers, and a NaN lies "near" every place.
    if (!latOk || !lonOk || !std::isfinite(lat) || !std::isfinite(lon))
        return Reply::json({{"error"_L1, u"Parameter 'lat' and 'lon' must be numbers."_s}}, 400);
    if (std::abs(lat) > 90 || std::abs(lon) > 180)
        return Reply::json(
            {{"error"_L1, u"Parameter 'lat' must lie between -90 and 90, and 'lon' between -180 and 180."_s}}, 400);
    for (const Place& place : places) {
        if (std::abs(place.lat - lat) > reach || std::abs(place.lon - lon) > reach)
            continue;
        QJsonObject address{{QLatin1StringView(place.key), QString::fromUtf8(place.name)}};
        if (place.state)
            address.insert("state"_L1, QString::fromUtf8(place.state));
        return Reply::json({{"lat"_L1, QString::number(place.lat)},
                            {"lon"_L1, QString::number(place.lon)},
                            {"display_name"_L1, QString::fromUtf8(place.name)},
                            {"address"_L1, address}});
    }
    return Reply::json({{"error"_L1, u"Unable to geocode"_s}});
}

} // namespace PlaceRoutes

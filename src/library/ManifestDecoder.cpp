#include "library/ManifestDecoder.h"

#include "core/Json.h"
#include "library/FastJsonReader.h"

namespace ManifestDecoder {
namespace {

using namespace FastJsonReader;

// Depths of the records: the index, its list, a flight, a flight's nested records.
constexpr int flightDepth = 3;
constexpr int recordDepth = 4;

bool readRelAlt(value v, RelAlt& out)
{
    return readObject(v, recordDepth, [&](std::string_view key, value e) -> std::optional<bool> {
        if (key == "min")
            return optional(e, out.min, readDouble);
        if (key == "max")
            return optional(e, out.max, readDouble);
        return std::nullopt;
    });
}

bool readCentroid(value v, Centroid& out)
{
    bool lat = false;
    bool lon = false;
    return readObject(v, recordDepth,
                      [&](std::string_view key, value e) -> std::optional<bool> {
                          if (key == "lat")
                              return (lat = readDouble(e, out.lat));
                          if (key == "lon")
                              return (lon = readDouble(e, out.lon));
                          return std::nullopt;
                      }) &&
           lat && lon;
}

bool readVideo(value v, VideoInfo& out)
{
    return readObject(v, recordDepth, [&](std::string_view key, value e) -> std::optional<bool> {
        if (key == "w")
            return optional(e, out.w, readInt);
        if (key == "h")
            return optional(e, out.h, readInt);
        if (key == "vertical")
            return optional(e, out.vertical, readBool);
        return std::nullopt;
    });
}

// The texts many flights repeat: a pilot flies few drones, and often at the same places.
struct Sharing {
    Texts models;
    Texts places;
};

std::optional<bool> readFlightField(std::string_view key, value e, Flight& out, bool& id, Sharing& sharing)
{
    switch (key.size()) {
    case 2:
        if (key == "id")
            return (id = readString(e, out.id));
        break;
    case 4:
        if (key == "date")
            return optional(e, out.date, readString);
        if (key == "p480")
            return optional(e, out.p480, readBool);
        break;
    case 5:
        if (key == "model")
            return optional(e, out.model, sharedText(sharing.models));
        if (key == "place")
            return optional(e, out.place, sharedText(sharing.places));
        if (key == "video")
            return optional(e, out.video, readVideo);
        break;
    case 6:
        if (key == "relAlt")
            return optional(e, out.relAlt, readRelAlt);
        break;
    case 7:
        if (key == "samples")
            return optional(e, out.samples, readInt);
        break;
    case 8:
        if (key == "duration")
            return optional(e, out.duration, readDouble);
        if (key == "maxSpeed")
            return optional(e, out.maxSpeed, readDouble);
        if (key == "centroid")
            return optional(e, out.centroid, readCentroid);
        break;
    case 10:
        if (key == "pathLength")
            return optional(e, out.pathLength, readDouble);
        break;
    default:
        break;
    }
    return std::nullopt;
}

bool readFlight(value element, Flight& flight, Sharing& sharing)
{
    bool id = false;
    return readObject(element, flightDepth,
                      [&](std::string_view key, value e) { return readFlightField(key, e, flight, id, sharing); }) &&
           id;
}

} // namespace

std::optional<Manifest> decodeFast(const QByteArray& bytes, ListReading* reading)
{
    Sharing sharing;
    const auto read = [&sharing](value element, Flight& flight) { return readFlight(element, flight, sharing); };
    std::optional<QList<Flight>> flights =
        readWrappedList<Flight>(bytes, "flights", flightDepth, read, &Flight::fromJson, reading);
    if (!flights)
        return std::nullopt;
    Manifest manifest;
    manifest.flights = std::move(*flights);
    return manifest;
}

Manifest decode(const QByteArray& bytes, ListReading* reading)
{
    if (std::optional<Manifest> fast = decodeFast(bytes, reading))
        return std::move(*fast);
    if (reading)
        *reading = {};
    return Manifest::fromJson(Json::parseObject(bytes));
}

} // namespace ManifestDecoder

#pragma once

// Generated answers of the library server at the sizes of a large library, shared by the benchmarks: the index
// ("manifest.json") and the clip pool ("api/clips"), with realistic keys and values, the same bytes every run.

#include <QByteArray>

namespace LibraryAnswers {

// A small deterministic generator, so every run decodes the same bytes.
class Values {
public:
    quint32 next() { return m_state = m_state * 1664525u + 1013904223u; }
    double between(double low, double high) { return low + (high - low) * double(next() % 100000) / 100000.0; }
    bool chance(int percent) { return int(next() % 100) < percent; }
    template <size_t N> const char* pick(const char* const (&list)[N]) { return list[next() % N]; }

private:
    quint32 m_state = 20240501;
};

inline const char* const places[] = {"Reine, Moskenes, Nordland, Norway",     "Lauterbrunnen, Bern, Switzerland",
                                     "Hallstatt, Upper Austria, Austria",     "Vík í Mýrdal, Southern Region, Iceland",
                                     "Dolomites, Trentino-Alto Adige, Italy", "Big Sur, Monterey County, California"};
inline const char* const models[] = {"DJI Mini 4 Pro", "DJI Air 3", "DJI Mavic 3 Pro", "DJI Avata 2"};
inline const char* const labels[] = {"Orbit over the ridge", "Dive", "Reveal", "", "Sunset pass", "Low over the water"};
inline const char* const reasons[] = {"fast descent", "long orbit", "sunset light", "high climb"};

inline QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 6);
}

inline QByteArray flightId(int i)
{
    return "DJI_202405" + QByteArray::number(10 + i % 20) + QByteArray::number(100000 + i % 899999) + "_" +
           QByteArray::number(i).rightJustified(4, '0');
}

inline QByteArray date(int i)
{
    return "2024-0" + QByteArray::number(1 + i % 9) + "-" + QByteArray::number(10 + i % 18) + "T" +
           QByteArray::number(10 + i % 13) + ":" + QByteArray::number(10 + i % 50) + ":" +
           QByteArray::number(10 + i % 50);
}

inline QByteArray manifestJson(int flights)
{
    Values v;
    QByteArray out = R"({"version":2,"flights":[)";
    for (int i = 0; i < flights; ++i) {
        if (i)
            out += ',';
        out += R"({"id":")" + flightId(i) + R"(","date":")" + date(i) + R"(","model":")" + v.pick(models) +
               R"(","duration":)" + number(v.between(20, 1800)) + R"(,"pathLength":)" + number(v.between(50, 12000)) +
               R"(,"maxSpeed":)" + number(v.between(2, 21)) + R"(,"relAlt":{"min":)" + number(v.between(-5, 2)) +
               R"(,"max":)" + number(v.between(10, 120)) + R"(},"centroid":{"lat":)" + number(v.between(-60, 70)) +
               R"(,"lon":)" + number(v.between(-180, 180)) + R"(},"place":")" + v.pick(places) + R"(","video":{"w":)" +
               (v.chance(20) ? "2160,\"h\":3840,\"vertical\":true" : "3840,\"h\":2160,\"vertical\":false") +
               R"(},"samples":)" + QByteArray::number(int(v.between(200, 18000))) + R"(,"p480":)" +
               (v.chance(70) ? "true" : "false") + "}";
    }
    return out + "]}";
}

// `perFlight` clips on each flight that has any, on every `stride`-th flight of the index.
inline QByteArray poolJson(int clips, int perFlight = 4, int stride = 1)
{
    Values v;
    QByteArray out = R"({"clips":[)";
    for (int i = 0; i < clips; ++i) {
        if (i)
            out += ',';
        const double in = v.between(0, 1500);
        const int flight = i / perFlight * stride;
        out += R"({"flightId":")" + flightId(flight) + R"(","clipId":"c)" + QByteArray::number(i % perFlight + 1) +
               R"(","in":)" + number(in) + R"(,"out":)" + number(in + v.between(2, 30)) + R"(,"label":")" +
               v.pick(labels) + R"(","thumb":"flights/)" + flightId(flight) + "/clips/c" +
               QByteArray::number(i % 4 + 1) + R"(.jpg","place":")" + v.pick(places) + R"(","date":")" + date(flight) +
               R"(","p480":true,"vertical":)" + (v.chance(20) ? "true" : "false");
        if (v.chance(40))
            out += R"(,"auto":true,"why":")" + QByteArray(v.pick(reasons)) + '"';
        out += '}';
    }
    return out + "]}";
}

// The hidden flights' answer ("api/hidden"): every `stride`-th flight of the index.
inline QByteArray hiddenJson(int flights, int stride)
{
    QByteArray out = R"({"ids":[)";
    for (int i = stride / 2; i < flights; i += stride)
        out += (out.endsWith('[') ? "\"" : ",\"") + flightId(i) + '"';
    return out + "]}";
}

// Puts `insert` right after the opening brace of the record that starts at or after `fraction` of the answer.
inline void insertIntoRecord(QByteArray& json, double fraction, const QByteArray& recordStart, const QByteArray& insert)
{
    const qsizetype at = json.indexOf(recordStart, qsizetype(double(json.size()) * fraction));
    if (at >= 0)
        json.insert(at + 1, insert);
}

// The index with a few odd places spread over it: escaped keys and texts, a 17-digit integer (a run of 16
// zeros), numbers at the edges of the double range, and one flight whose "model" is first written as a number
// and then again as text, which only the strict reader may judge. Each inserted key comes before the record's own,
// which (the last of repeated keys counting) still decides the record.
inline QByteArray escapedManifestJson(int flights)
{
    QByteArray json = manifestJson(flights);
    const QByteArray start = R"({"id":")";
    insertIntoRecord(json, 0.1, start, R"("pl\u0061ce":"Fjord \"North\" \\ \u00e9\ud83d\ude81",)");
    insertIntoRecord(json, 0.3, start, R"("samples":10000000000000000,)");
    insertIntoRecord(json, 0.5, start, R"("duration":1.7976931348623157e308,"maxSpeed":4.9e-324,)");
    insertIntoRecord(json, 0.7, start, R"("model":7,)");
    insertIntoRecord(json, 0.9, start, R"("n\u00famero":0.00000000000000000000000001,)");
    return json;
}

// The pool with the same kinds of odd places.
inline QByteArray escapedPoolJson(int clips)
{
    QByteArray json = poolJson(clips);
    const QByteArray start = R"({"flightId":")";
    insertIntoRecord(json, 0.1, start, R"("l\u0061bel":"\"Dive\" \\ \u00e9",)");
    insertIntoRecord(json, 0.3, start, R"("in":10000000000000000,)");
    insertIntoRecord(json, 0.5, start, R"("out":1.7976931348623157e308,"why":"\u0000",)");
    insertIntoRecord(json, 0.7, start, R"("label":7,)");
    return json;
}

} // namespace LibraryAnswers

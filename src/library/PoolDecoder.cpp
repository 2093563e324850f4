#include "library/PoolDecoder.h"

#include "core/Json.h"
#include "library/FastJsonReader.h"

using namespace Qt::Literals::StringLiterals;

namespace PoolDecoder {
namespace {

using namespace FastJsonReader;

// Depth of a clip: the answer, its list, the clip.
constexpr int clipDepth = 3;

// The text of the previous clip when it is the same (a flight's clips come together and share its date), else
// a new string: no table grows with texts that are mostly different.
class Runs {
public:
    QString shared(std::string_view text)
    {
        if (!m_last || text != m_lastText) {
            m_last = QString::fromUtf8(text.data(), qsizetype(text.size()));
            m_lastText = text;
        }
        return *m_last;
    }

private:
    std::optional<QString> m_last;
    std::string_view m_lastText;
};

struct Sharing {
    Texts places;
    Texts reasons;
    Runs flights;
    Runs dates;
};

std::optional<bool> readClipField(std::string_view key, value e, PoolClip& out, Sharing& sharing, int& required)
{
    // Bits of `required`: flightId, in, out, label.
    const auto take = [&required](bool read, int bit) {
        if (read)
            required |= bit;
        return read;
    };
    switch (key.size()) {
    case 2:
        if (key == "in")
            return take(readDouble(e, out.start), 2);
        break;
    case 3:
        if (key == "out")
            return take(readDouble(e, out.end), 4);
        if (key == "why")
            return optional(e, out.why, sharedText(sharing.reasons));
        break;
    case 4:
        if (key == "date")
            return optional(e, out.date, sharedText(sharing.dates));
        if (key == "p480")
            return optional(e, out.p480, readBool);
        if (key == "auto")
            return optional(e, out.isAuto, readBool);
        break;
    case 5:
        if (key == "label")
            return take(readString(e, out.label), 8);
        if (key == "thumb")
            return optional(e, out.thumb, readString);
        if (key == "place")
            return optional(e, out.place, sharedText(sharing.places));
        break;
    case 6:
        if (key == "clipId")
            return optional(e, out.clipId, readString);
        break;
    case 8:
        if (key == "flightId")
            return take(sharedText(sharing.flights)(e, out.flightId), 1);
        if (key == "vertical")
            return optional(e, out.vertical, readBool);
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace

std::optional<QList<PoolClip>> decodeFast(const QByteArray& bytes, ListReading* reading)
{
    Sharing sharing;
    const auto readClip = [&sharing](value element, PoolClip& clip) {
        int required = 0;
        return readObject(
                   element, clipDepth,
                   [&](std::string_view key, value e) { return readClipField(key, e, clip, sharing, required); }) &&
               required == 0b1111;
    };
    return readWrappedList<PoolClip>(bytes, "clips", clipDepth, readClip, &PoolClip::fromJson, reading);
}

QList<PoolClip> decode(const QByteArray& bytes, ListReading* reading)
{
    if (std::optional<QList<PoolClip>> fast = decodeFast(bytes, reading))
        return std::move(*fast);
    if (reading)
        *reading = {};
    return Json::decodeList<PoolClip>(Json::requireArray(Json::parseObject(bytes), "clips"_L1), "clips"_L1,
                                      &PoolClip::fromJson);
}

QList<ClipRef> decodeRefs(const QByteArray& bytes, ListReading* reading)
{
    Runs flights;
    const auto readRef = [&flights](value element, ClipRef& ref) {
        return readObject(element, clipDepth, [&](std::string_view key, value e) -> std::optional<bool> {
            if (key == "flightId")
                return optional(e, ref.flightId, sharedText(flights));
            if (key == "auto")
                return optional(e, ref.isAuto, readBool);
            return std::nullopt;
        });
    };
    if (std::optional<QList<ClipRef>> fast =
            readWrappedList<ClipRef>(bytes, "clips", clipDepth, readRef, &ClipRef::fromJson, reading))
        return std::move(*fast);
    if (reading)
        *reading = {};
    return ClipsResponse::fromJson(Json::parseObject(bytes)).clips;
}

} // namespace PoolDecoder

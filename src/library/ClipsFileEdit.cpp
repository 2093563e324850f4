#include "library/ClipsFileEdit.h"

#include "core/Json.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace ClipsFileEdit {
namespace {

// An array under `key`; anything else counts as none. Entries that are not objects are kept as they are.
QJsonArray arrayAt(const QJsonObject& file, QLatin1StringView key)
{
    const QJsonValue value = file.value(key);
    return value.isArray() ? value.toArray() : QJsonArray();
}

bool matches(const QJsonValue& entry, const std::optional<QString>& clipId)
{
    if (!entry.isObject())
        return false;
    const QJsonValue id = entry.toObject().value("id"_L1);
    if (clipId)
        return id.isString() && id.toString() == *clipId;
    return !id.isString();
}

// Applies `change` to every matching entry of "clips"; an entry for which it answers false is removed.
template <typename Change> void editClips(QJsonObject& file, const std::optional<QString>& clipId, Change change)
{
    const QJsonArray clips = arrayAt(file, "clips"_L1);
    QJsonArray edited;
    for (const QJsonValue& entry : clips) {
        if (!matches(entry, clipId)) {
            edited.append(entry);
            continue;
        }
        QJsonObject object = entry.toObject();
        if (change(object))
            edited.append(object);
    }
    file.insert("clips"_L1, edited);
}

} // namespace

Transform keep(const PoolClip& clip)
{
    return [clipId = clip.clipId](QJsonObject& file) {
        editClips(file, clipId, [](QJsonObject& entry) {
            entry.remove("auto"_L1);
            return true;
        });
    };
}

Transform toss(const PoolClip& clip)
{
    return [clipId = clip.clipId, start = clip.start, end = clip.end](QJsonObject& file) {
        editClips(file, clipId, [](QJsonObject&) { return false; });
        QJsonArray dismissed = arrayAt(file, "dismissed"_L1);
        dismissed.append(QJsonObject{{"in"_L1, Json::real(start)}, {"out"_L1, Json::real(end)}});
        file.insert("dismissed"_L1, dismissed);
    };
}

Transform trim(const PoolClip& clip, double start, double end)
{
    return [clipId = clip.clipId, start, end](QJsonObject& file) {
        editClips(file, clipId, [start, end](QJsonObject& entry) {
            entry.insert("in"_L1, Json::real(start));
            entry.insert("out"_L1, Json::real(end));
            entry.remove("auto"_L1);
            return true;
        });
    };
}

} // namespace ClipsFileEdit

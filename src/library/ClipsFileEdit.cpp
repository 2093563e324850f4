/*
 * Builds the keep, toss and trim transforms for a flight's clip file. Each transform captures the
 * pool clip's identifier and its range before the edit when it is made, then runs later on the
 * file object. editClips rebuilds "clips" entry by entry: it copies entries that do not match
 * unchanged and passes matching ones to a per-edit lambda, which edits an entry or drops it.
 * arrayAt refuses a non-array value before anything is written back.
 */
#include "library/ClipsFileEdit.h"

#include "core/Json.h"

#include <QJsonArray>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace ClipsFileEdit {
namespace {

// The array under `key`, empty when the key is absent. Entries that are not objects are kept as they are.
QJsonArray arrayAt(const QJsonObject& file, QLatin1StringView key)
{
    const QJsonValue value = file.value(key);
    if (value.isUndefined())
        return QJsonArray();
    if (!value.isArray())
        throw ClipsFileRefused(u"The clip file’s “%1” is not a list."_s.arg(key));
    return value.toArray();
}

// Whom an edit is for: the pool clip's identifier and its range before the edit.
struct Target {
    std::optional<QString> clipId;
    double start = 0;
    double end = 0;
};

Target targetOf(const PoolClip& clip)
{
    return {clip.clipId, clip.start, clip.end};
}

// Within 0.005 s either way: a stored "in" of 12.004 matches 12.0, while 12.006 does not. A value
// that Json::realValue does not read as a number never matches.
bool near(const QJsonValue& value, double expected)
{
    const std::optional<double> number = Json::realValue(value);
    return number && std::fabs(*number - expected) <= 0.005;
}

// Entries that are not objects never match, so editClips copies them through untouched.
bool matches(const QJsonValue& entry, const Target& target)
{
    if (!entry.isObject())
        return false;
    const QJsonObject object = entry.toObject();
    const QJsonValue id = object.value("id"_L1);
    if (target.clipId)
        return id.isString() && id.toString() == *target.clipId;
    // Any text "id" rules an entry out here, so a clip without an identifier cannot reach entries
    // that have one, whatever their range.
    return !id.isString() && near(object.value("in"_L1), target.start) && near(object.value("out"_L1), target.end);
}

// Applies `change` to every matching entry of "clips"; an entry for which it answers false is removed.
template <typename Change> void editClips(QJsonObject& file, const Target& target, Change change)
{
    const QJsonArray clips = arrayAt(file, "clips"_L1);
    QJsonArray edited;
    for (const QJsonValue& entry : clips) {
        if (!matches(entry, target)) {
            edited.append(entry);
            continue;
        }
        // matches() has already checked that this entry is an object.
        QJsonObject object = entry.toObject();
        if (change(object))
            edited.append(object);
    }
    // Written even when nothing matched, turning an absent "clips" into an empty array.
    file.insert("clips"_L1, edited);
}

} // namespace

Transform keep(const PoolClip& clip)
{
    return [target = targetOf(clip)](QJsonObject& file) {
        editClips(file, target, [](QJsonObject& entry) {
            entry.remove("auto"_L1);
            return true;
        });
    };
}

Transform toss(const PoolClip& clip)
{
    return [target = targetOf(clip)](QJsonObject& file) {
        // "dismissed" is read before "clips" is edited, so a refusal on either one leaves the file
        // as it was.
        QJsonArray dismissed = arrayAt(file, "dismissed"_L1);
        editClips(file, target, [](QJsonObject&) { return false; });
        // Appended once per toss, even when no entry matched, using the range from before the
        // edit.
        dismissed.append(QJsonObject{{"in"_L1, Json::real(target.start)}, {"out"_L1, Json::real(target.end)}});
        file.insert("dismissed"_L1, dismissed);
    };
}

Transform trim(const PoolClip& clip, double start, double end)
{
    // Entries are found by the old range and given the new one, so after a trim the same transform
    // would no longer match them.
    return [target = targetOf(clip), start, end](QJsonObject& file) {
        editClips(file, target, [start, end](QJsonObject& entry) {
            entry.insert("in"_L1, Json::real(start));
            entry.insert("out"_L1, Json::real(end));
            entry.remove("auto"_L1);
            return true;
        });
    };
}

} // namespace ClipsFileEdit

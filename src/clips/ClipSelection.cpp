/*
 * Gathers the picked clips the browser shows, checks them for a mix of tall and wide, and turns
 * them into a story's title and items.
 */
#include "clips/ClipSelection.h"

using namespace Qt::Literals::StringLiterals;

namespace ClipSelection {

QList<PoolClip> pickedClips(const QList<PoolClip>& all, const QList<qsizetype>& shown, const QSet<QString>& picked)
{
    QList<PoolClip> out;
    // With nothing picked, the shown positions are not walked at all.
    if (picked.isEmpty())
        return out;
    for (qsizetype position : shown)
        if (picked.contains(all[position].identity()))
            out.append(all[position]);
    return out;
}

bool mixesOrientations(const QList<PoolClip>& clips)
{
    bool tall = false;
    bool wide = false;
    for (const PoolClip& clip : clips) {
        // A clip whose orientation is unknown marks neither side.
        if (clip.vertical)
            (*clip.vertical ? tall : wide) = true;
    }
    return tall && wide;
}

QString storyTitle(const QList<PoolClip>& clips)
{
    QSet<QString> places;
    for (const PoolClip& clip : clips)
        if (clip.place)
            places.insert(*clip.place);
    // Two clips at one place give that place's story; clips without a place, or clips at two
    // places, give "My clips story".
    return (places.size() == 1 ? *places.begin() : u"My clips"_s) + u" story"_s;
}

QList<ReelItem> storyItems(const QList<PoolClip>& clips)
{
    QList<ReelItem> items;
    items.reserve(clips.size());
    for (const PoolClip& clip : clips)
        items.append(ReelItem(clip.flightId, clip.clipId, clip.start, clip.end, clip.label));
    return items;
}

QString countText(qsizetype picked)
{
    return QString::number(picked) + u" selected"_s;
}

} // namespace ClipSelection

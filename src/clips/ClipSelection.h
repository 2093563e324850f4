#pragma once

#include "library/StoryRecords.h"

#include <QList>
#include <QSet>
#include <QString>

// The rules of picking clips in the Clips section and of the story made from them.
namespace ClipSelection {

// The shown clips (`shown`: positions in `all`) whose identity is picked, in the shown order. A pick that the
// filter hides stays picked but is not among them.
QList<PoolClip> pickedClips(const QList<PoolClip>& all, const QList<qsizetype>& shown, const QSet<QString>& picked);
// True when the clips that know their orientation include both a tall and a wide one.
bool mixesOrientations(const QList<PoolClip>& clips);
// "<place> story" when the clips that have a place share exactly one, else "My clips story".
QString storyTitle(const QList<PoolClip>& clips);
// One item per clip, in order.
QList<ReelItem> storyItems(const QList<PoolClip>& clips);
// "N selected".
QString countText(qsizetype picked);

inline const QString mixWarning = QStringLiteral("can't mix wide + tall in one story");
inline const QString createdToast = QStringLiteral("Story created");
inline const QString failedToast = QStringLiteral("Couldn't create the story");

} // namespace ClipSelection

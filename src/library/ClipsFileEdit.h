#pragma once

#include "core/Error.h"
#include "library/StoryRecords.h"

#include <QJsonObject>
#include <functional>

// The changes the clip store makes to a flight's clip file through APIClient::editClipsFile. Each works on
// the file as a generic object and keeps every key and entry it does not touch. An entry matches the pool
// clip when its "id" is the clip's identifier; a clip without identifier matches only the entries without a
// text "id" whose "in" and "out" equal the clip's range as it was before the edit (within 0.005 s), so that
// an edit never reaches the flight's other clips without identifier. Every matching entry is changed.
// "clips" (and for a toss "dismissed") is always written back, as an empty array when the file had none; a
// value there that is not an array is refused (ClipsFileRefused), since writing it back as an array would
// lose what it held.
namespace ClipsFileEdit {

using Transform = std::function<void(QJsonObject&)>;

// The suggested clip becomes the pilot's own: matching entries lose "auto".
Transform keep(const PoolClip& clip);
// The suggested clip goes: matching entries are removed and {"in", "out"} of the pool clip is appended to
// "dismissed", so that the server does not suggest it again.
Transform toss(const PoolClip& clip);
// Matching entries get the new "in" and "out" and lose "auto".
Transform trim(const PoolClip& clip, double start, double end);

} // namespace ClipsFileEdit

// Thrown by a clip-file transform that will not change the file as it stands; the edit posts nothing.
class ClipsFileRefused : public Error {
public:
    using Error::Error;
};

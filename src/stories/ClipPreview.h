#pragma once

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

// One clip as the Stories previews play it: a range of its flight's proxy video with the texts to show.
// The story preview plays a list of them, one per story item, in story order.
struct ClipPreview {
    QUuid id = QUuid::createUuid();
    QString flightId;            // the flight whose proxy video holds the clip
    double start = 0;            // seconds in the flight's video
    double end = 0;              // seconds in the flight's video
    QString label;               // possibly empty
    QString subtitle;            // a line of context chosen by the opener, possibly empty
    std::optional<bool> p480;    // the flight has a 480p proxy
    std::function<void()> onAdd; // when set, the clip preview offers "Add to story" and runs it
};

namespace ClipPreviewText {

// The label as it is when not empty (blanks are kept), else the fallback.
QString title(const QString& label, const QString& fallback);

// The subtitle and the length max(0, end − start) as "m:ss", the empty parts left out, joined by " · ".
QString subtitleLine(const ClipPreview& clip);

} // namespace ClipPreviewText

/*
 * Builds the preview's texts: the title, which falls back when the label is empty, and the
 * subtitle line, which ends with the clip's length.
 */
#include "stories/ClipPreview.h"

#include "app/ClockFormat.h"

#include <QStringList>
#include <algorithm>

namespace ClipPreviewText {

QString title(const QString& label, const QString& fallback)
{
    return label.isEmpty() ? fallback : label;
}

QString subtitleLine(const ClipPreview& clip)
{
    QStringList parts;
    if (!clip.subtitle.isEmpty())
        parts << clip.subtitle;
    // A range whose end lies before its start shows as zero length, never as a negative length.
    parts << formatClock(std::max(0.0, clip.end - clip.start));
    return parts.join(QStringLiteral(" · "));
}

} // namespace ClipPreviewText

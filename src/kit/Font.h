#pragma once

#include <QFont>

struct Theme;

// Fonts by the system's sizes, which are device-independent pixels here.
namespace Font {

// JetBrains Mono: the Bold face for bold, extra bold and black; the Medium face for demibold and medium (also
// where a SemiBold face is installed); the Regular face for every other weight, non-standard ones included.
QFont mono(qreal size, int weight = QFont::Normal);

// The system font at a size and weight.
QFont system(qreal size, int weight = QFont::Normal);

// A title at its own size: the Archivo face where the palette asks for it (a bold sans stands in, as Archivo
// is not packaged), else the semibold system font. Both palettes take the latter.
QFont title(qreal size, const Theme& theme);

} // namespace Font

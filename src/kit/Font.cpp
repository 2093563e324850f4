/*
 * Builds the application's fonts: a fixed monospace family whose weights fold into three faces,
 * the system font at any weight, and titles chosen by a theme flag. Every size goes through
 * setSize.
 */
#include "kit/Font.h"

#include "kit/Theme.h"

#include <QFontDatabase>

namespace {

void setSize(QFont& font, qreal size)
{
    // Rounds to whole pixels with a floor of 1, so 0.4 gives 1 rather than an invalid size of 0.
    font.setPixelSize(qMax(1, qRound(size)));
}

} // namespace

QFont Font::mono(qreal size, int weight)
{
    QFont::Weight face = QFont::Normal;
    QString style = QStringLiteral("Regular");
    // Any weight not listed here, such as Light or 450, keeps the Regular face.
    if (weight == QFont::Bold || weight == QFont::ExtraBold || weight == QFont::Black) {
        face = QFont::Bold;
        style = QStringLiteral("Bold");
    } else if (weight == QFont::DemiBold || weight == QFont::Medium) {
        face = QFont::Medium;
        style = QStringLiteral("Medium");
    }
    QFont font(QStringLiteral("JetBrains Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setWeight(face);
    // The style name pins the face: matching by weight alone would give SemiBold for Medium where both exist.
    font.setStyleName(style);
    setSize(font, size);
    return font;
}

QFont Font::system(qreal size, int weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(QFont::Weight(weight));
    setSize(font, size);
    return font;
}

QFont Font::title(qreal size, const Theme& theme)
{
    // With the flag set, a title is bold and semi-expanded; without it, demibold at normal width.
    if (theme.usesArchivoTitles) {
        QFont font = system(size, QFont::Bold);
        font.setStretch(QFont::SemiExpanded);
        return font;
    }
    return system(size, QFont::DemiBold);
}

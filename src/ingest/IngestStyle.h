#pragma once

#include "kit/Icons.h"
#include "kit/Theme.h"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QWidget>

// The import window's small styling helpers; its state colours are the theme's own.
namespace IngestStyle {

inline QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

inline void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// A label showing a symbol; its "symbol" property names it, for tests.
inline void setSymbol(QLabel* label, const QString& symbol, const QColor& colour, int size)
{
    label->setPixmap(Icons::pixmap(symbol, colour, QSize(size, size), 2.0));
    label->setFixedSize(size, size);
    label->setProperty("symbol", symbol);
}

// Fills the widget's background with `colour` at `alpha` laid over `base`, as a tinted banner.
inline void setTint(QWidget* widget, const QColor& colour, qreal alpha, const QColor& base)
{
    QColor mixed = base;
    mixed.setRedF(static_cast<float>(base.redF() * (1 - alpha) + colour.redF() * alpha));
    mixed.setGreenF(static_cast<float>(base.greenF() * (1 - alpha) + colour.greenF() * alpha));
    mixed.setBlueF(static_cast<float>(base.blueF() * (1 - alpha) + colour.blueF() * alpha));
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, mixed);
    widget->setPalette(palette);
}

// A push button in the action colour, as a prominent button is.
inline QString prominentStyle(const Theme& theme)
{
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: none; border-radius: 6px; padding: 5px 12px; }"
               "QPushButton:pressed { background: %3; }"
               "QPushButton:disabled { background: %4; color: %5; }")
        .arg(theme.act.name(), theme.onAct.name(), theme.act.darker(115).name(), theme.inputBg.name(),
             theme.faint.name());
}

} // namespace IngestStyle

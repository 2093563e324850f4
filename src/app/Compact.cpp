/*
 * Keeps the compact flag as a dynamic property and reads it from the nearest widget up the parent
 * chain that holds one.
 */
#include "app/Compact.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* compactProperty = "altivardenCompact";
}

bool isCompact(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(compactProperty);
        if (v.isValid())
            return v.toBool();
    }
    return false;
}

void setCompact(QWidget* widget, bool compact)
{
    widget->setProperty(compactProperty, compact);
}

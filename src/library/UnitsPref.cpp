/*
 * Keeps the metric-units choice in memory and writes every assignment back to the settings.
 */
#include "library/UnitsPref.h"

#include "core/Defaults.h"

namespace {
const QString metricKey = QStringLiteral("metricUnits");
}

UnitsPref::UnitsPref(Defaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_metric(defaults.boolean(metricKey, false))
{
}

UnitsPref& UnitsPref::shared()
{
    static UnitsPref instance(Defaults::shared());
    return instance;
}

void UnitsPref::setMetric(bool metric)
{
    m_metric = metric;
    m_defaults.set(metricKey, metric);
    // Emitted even when the value did not change.
    Q_EMIT metricChanged(metric);
}

#pragma once

#include <QObject>

class Defaults;

// Whether distances, heights and speeds show in metric units ("metricUnits", false when absent). Read once
// when made; every assignment writes the setting again. Used on the main thread.
class UnitsPref : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool metric READ metric WRITE setMetric NOTIFY metricChanged)

public:
    explicit UnitsPref(Defaults& defaults, QObject* parent = nullptr);

    // The process-wide preference, on the shared settings; made on first use.
    static UnitsPref& shared();

    bool metric() const { return m_metric; }
    void setMetric(bool metric);

Q_SIGNALS:
    void metricChanged(bool metric);

private:
    Defaults& m_defaults;
    bool m_metric;
};

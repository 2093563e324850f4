#pragma once

#include "core/Error.h"

#include <QString>
#include <QStringList>

// Why a recording gave no usable telemetry. `name` is the video's file name as the caller passed it.
class TelemetryError : public Error {
public:
    enum class Kind { noTelemetry, noGPSFix, unknownProtocol, badJSON };

    static TelemetryError noTelemetry(const QString& name);
    // `samples`: how many cues read the position 0,0.
    static TelemetryError noGPSFix(const QString& name, qint64 samples);
    // `protocols` in the order they are to be shown.
    static TelemetryError unknownProtocol(const QString& name, const QStringList& protocols);
    static TelemetryError badJSON();

    Kind kind() const { return m_kind; }
    const QString& name() const { return m_name; }
    qint64 samples() const { return m_samples; }
    const QStringList& protocols() const { return m_protocols; }

private:
    TelemetryError(Kind kind, QString message, QString name, qint64 samples, QStringList protocols);

    Kind m_kind;
    QString m_name;
    qint64 m_samples = 0;
    QStringList m_protocols;
};

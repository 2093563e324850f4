/*
 * Builds each kind of telemetry failure's message. The constructor is private, so only the four
 * named factories create errors. Each factory fills in the file name, sample count or protocol
 * list its kind needs and leaves the rest empty or 0.
 */
#include "media/TelemetryError.h"

TelemetryError::TelemetryError(Kind kind, QString message, QString name, qint64 samples, QStringList protocols)
    : Error(std::move(message)), m_kind(kind), m_name(std::move(name)), m_samples(samples),
      m_protocols(std::move(protocols))
{
}

TelemetryError TelemetryError::noTelemetry(const QString& name)
{
    // The sample count is 0 and the protocol list empty.
    return TelemetryError(
        Kind::noTelemetry,
        QStringLiteral("No GPS telemetry found in ") + name + QStringLiteral(" — is this a DJI clip?"), name, 0, {});
}

TelemetryError TelemetryError::noGPSFix(const QString& name, qint64 samples)
{
    // Plain digits: QString::number never groups thousands.
    return TelemetryError(Kind::noGPSFix,
                          QStringLiteral("No GPS fix for the whole flight in ") + name + QStringLiteral(" — all ") +
                              QString::number(samples) + QStringLiteral(" samples read 0,0 (indoor flight?)."),
                          name, samples, {});
}

TelemetryError TelemetryError::unknownProtocol(const QString& name, const QStringList& protocols)
{
    // The protocols are joined with ", " in the caller's order, so {"a", "b"} reads "telemetry
    // format a, b".
    return TelemetryError(Kind::unknownProtocol,
                          name + QStringLiteral(": telemetry format ") + protocols.join(QStringLiteral(", ")) +
                              QStringLiteral(" is not decoded by exiftool yet (new DJI model?)"),
                          name, 0, protocols);
}

TelemetryError TelemetryError::badJSON()
{
    // Carries no file name, no samples and no protocols.
    return TelemetryError(Kind::badJSON, QStringLiteral("exiftool returned unparseable JSON"), {}, 0, {});
}

#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

class APIClient;
class Defaults;

// Whether players open a flight's full-quality proxy ("hqPlayback", false when absent), and the one rule
// for which proxy video a player opens. Read once when made; every assignment writes the setting again.
// Used on the main thread.
class PlaybackQuality : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hq READ hq WRITE setHq NOTIFY hqChanged)

public:
    // Carries an older "dataSaver" = "never" over into "hqPlayback" when that has no value yet.
    explicit PlaybackQuality(Defaults& defaults, QObject* parent = nullptr);

    // The process-wide preference, on the shared settings; made on first use.
    static PlaybackQuality& shared();

    bool hq() const { return m_hq; }
    void setHq(bool hq);

    // "proxy_480.mp4" when the flight or clip has a 480p proxy and full quality is off, else "proxy.mp4", in
    // the flight's folder on the client's server. Empty when no address can be made (an identifier that
    // cannot name a flight, a server address that does not parse). The first form reads shared().hq().
    static QUrl proxyURL(const APIClient& client, const QString& flightId, std::optional<bool> has480);
    static QUrl proxyURL(const APIClient& client, const QString& flightId, std::optional<bool> has480, bool hq);

Q_SIGNALS:
    void hqChanged(bool hq);

private:
    Defaults& m_defaults;
    bool m_hq = false;
};

/*
 * Keeps the full-quality playback preference in Defaults, with m_hq as its in-memory copy, and
 * builds a flight's proxy video address from it. The constructor carries the older setting over
 * once. setHq writes the setting and emits hqChanged on every call.
 */
#include "library/PlaybackQuality.h"

#include "core/Defaults.h"
#include "core/Error.h"
#include "library/APIClient.h"

using namespace Qt::Literals::StringLiterals;

namespace {
const QString hqKey = u"hqPlayback"_s;
const QString dataSaverKey = u"dataSaver"_s;
} // namespace

PlaybackQuality::PlaybackQuality(Defaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    // The older setting is only read, and only until "hqPlayback" holds a value.
    if (!m_defaults.contains(hqKey) && m_defaults.contains(dataSaverKey) && m_defaults.string(dataSaverKey) == u"never")
        m_defaults.set(hqKey, true);
    m_hq = m_defaults.boolean(hqKey, false);
}

PlaybackQuality& PlaybackQuality::shared()
{
    static PlaybackQuality instance(Defaults::shared());
    return instance;
}

void PlaybackQuality::setHq(bool hq)
{
    m_hq = hq;
    m_defaults.set(hqKey, hq);
    Q_EMIT hqChanged(hq);
}

QUrl PlaybackQuality::proxyURL(const APIClient& client, const QString& flightId, std::optional<bool> has480)
{
    return proxyURL(client, flightId, has480, shared().hq());
}

QUrl PlaybackQuality::proxyURL(const APIClient& client, const QString& flightId, std::optional<bool> has480, bool hq)
{
    // An unknown has480 (nullopt) counts as no 480p proxy, so has480 = nullopt with hq false still
    // opens proxy.mp4.
    const QString file = has480.value_or(false) && !hq ? u"proxy_480.mp4"_s : u"proxy.mp4"_s;
    try {
        return client.url(u"flights/"_s + APIClient::pathSegment(flightId) + u'/' + file);
    } catch (const Error&) {
        return {};
    }
}

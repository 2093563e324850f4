#pragma once

#include "core/CancelToken.h"
#include "core/SerialLane.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// Turns a position into a short place name ("Seattle, Washington") with a Nominatim-style reverse
// geocoder. Answers are cached on disk per cell of 0.01 degrees, and requests keep at least
// 1.1 s between the end of one lookup and the start of the next. It never fails: any problem
// yields no place.
//
// Lives on the thread that made it (the main thread for shared()); call place() from there.
class GeocodeClient : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        // Service address without "/reverse"; empty means "ALTIVARDEN_GEOCODER", else the public service.
        QString baseUrl;
        // Folder of "geocache.json"; empty means the application's data folder.
        QString cacheFolder;
        std::chrono::milliseconds spacing{1100};
        std::chrono::milliseconds timeout{15000};
        // Injectable time, so tests can measure the spacing without waiting for it.
        std::function<Clock::time_point()> now;
        std::function<QCoro::Task<bool>(std::chrono::milliseconds, CancelToken)> sleep;
    };

    static constexpr const char* contactAddress = "contact@altivarden.invalid";
    static constexpr const char* defaultBaseUrl = "https://nominatim.openstreetmap.org";

    GeocodeClient();
    explicit GeocodeClient(Options options, QObject* parent = nullptr);
    ~GeocodeClient() override;

    static GeocodeClient& shared();

    // The cache file's path; makes sure its folder exists (a failure is ignored).
    QString cacheURL() const;

    QCoro::Task<std::optional<QString>> place(double lat, double lon, CancelToken token = {});

    static QString cacheKey(double lat, double lon);
    static QString userAgent();
    // The place picked from an answer's body; none when it holds no usable address.
    static std::optional<QString> placeFromAnswer(const QByteArray& body);

private:
    struct Lookup {
        std::optional<QString> place;
        bool cacheable = false;
    };

    void loadCache();
    void saveCache() const;
    QCoro::Task<Lookup> request(double lat, double lon, CancelToken token);

    Options m_options;
    QString m_base;
    QNetworkAccessManager* m_network;
    // Whether the client is still there, for the lookups, which their callers await and hold a copy of. Cleared first
    // as the client goes, before the replies are aborted: a QPointer would still be set then.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QHash<QString, std::optional<QString>> m_cache;
    bool m_loaded = false;
    std::optional<Clock::time_point> m_lastRequest; // none: the distant past
    SerialLane m_lane;                              // first come, first served
};

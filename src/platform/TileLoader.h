#pragma once

#include "core/ByteReader.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Where basemap tiles come from: "ALTIVARDEN_TILES" when set, else the public server with its attribution.
struct TileSource {
    QString base; // ends in "/"
    QString attribution;

    static TileSource fromEnvironment();
    // A base address that ends in "/".
    static QString normalisedBase(QString base);
    // {base}{style}/{z}/{x}/{y}@2x.png
    QUrl url(const QString& style, int z, int x, int y) const;
};

// Fetches tiles over one network manager with a disk cache. Requests for the same address are merged into
// one; a request that nobody wants any more is ended. Used on the main thread.
class TileLoader : public QObject {
    Q_OBJECT

public:
    // `cacheDir` empty: no disk cache.
    explicit TileLoader(const QString& cacheDir, QObject* parent = nullptr);
    ~TileLoader() override;

    // The process's loader, caching under the user's cache folder.
    static TileLoader& shared();

    // Asks for a tile; `loaded` or `failed` follows once, unless every asker releases it first.
    void request(const QUrl& url);
    void release(const QUrl& url);
    int pendingCount() const { return static_cast<int>(m_pending.size()); }

Q_SIGNALS:
    void loaded(const QUrl& url, const QByteArray& bytes);
    // The tile did not come: a refusing status, no connection, an answer that was not 200.
    void failed(const QUrl& url, const ByteReader::Failure& why);

private:
    struct Pending {
        QNetworkReply* reply = nullptr;
        int askers = 0;
    };
    void finished(QNetworkReply* reply);

    QNetworkAccessManager* m_network;
    QHash<QUrl, Pending> m_pending;
};

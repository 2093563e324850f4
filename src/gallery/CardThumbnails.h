#pragma once

#include "core/ByteReader.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>

class APIClient;
class AuthedAsyncImage;
class QWidget;

// The thumbnails of the cards on screen, through the authenticated image loader and its process-wide cache.
// The grid says which addresses it shows; loads for any other address stop (and their requests are aborted
// when nobody else waits for them), so scrolling through a large library asks only for what was seen.
class CardThumbnails : public QObject {
    Q_OBJECT
public:
    // The loads follow `host`: they run while it is shown and pause while it is hidden.
    explicit CardThumbnails(QWidget* host);
    ~CardThumbnails() override;

    // Loads exactly these addresses through the client; cached pictures arrive at once.
    void want(const QList<QUrl>& urls, const std::shared_ptr<const APIClient>& client);
    // The picture for an address, or a null image while it loads (or when it is not wanted).
    QImage image(const QUrl& url) const;
    // The load of the address ended without a picture: no use waiting for it.
    bool failed(const QUrl& url) const;
    // Why, while it has failed; Kind::None otherwise.
    ByteReader::Failure failure(const QUrl& url) const;

Q_SIGNALS:
    // The picture came, or the load failed.
    void imageReady(const QUrl& url);

private:
    QPointer<QWidget> m_host;
    std::shared_ptr<const APIClient> m_client;
    QHash<QUrl, QPointer<AuthedAsyncImage>> m_loads;
};

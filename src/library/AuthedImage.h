#pragma once

#include "core/ByteReader.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class APIClient;

// A picture of the library server (a flight's "thumb.jpg", a clip's thumbnail) loaded through a client, so
// the request carries its Authorization value. Every picture goes into one process-wide cache keyed by the
// address (its cost counted in bytes), so a picture asked for again is there at once. Pictures that need the
// same address at the same time share one request. A load that fails keeps the picture already in hand; the
// next start() tries again. Main thread only; no widgets: a view shows image() and starts and stops the loads.
class AuthedImage : public QObject {
    Q_OBJECT
public:
    AuthedImage(std::shared_ptr<const APIClient> client, QUrl url, QObject* parent = nullptr);
    ~AuthedImage() override;

    const QUrl& url() const { return m_url; }
    // Takes the new address for the next start(); the picture in hand stays until a new one comes.
    void setUrl(const QUrl& url);
    const QImage& image() const { return m_image; }
    // A request for the current address is in flight.
    bool isLoading() const { return !m_waitingFor.isEmpty(); }
    // Why the last load ended without a picture; Kind::None once a picture came or a load starts.
    const ByteReader::Failure& failure() const { return m_failure; }

    // Delivers the cached picture at once, or asks for it; a request already in flight for the address is
    // shared. Restarts a load that is running.
    void start();
    // Stops waiting; the shared request is aborted when nobody else waits for it.
    void stop();

    // The shared cache's limit: pictures beyond it push out the ones used least recently.
    static constexpr qsizetype cacheBytes = 256 * 1024 * 1024;

Q_SIGNALS:
    // A picture for the current address is in hand.
    void imageChanged();
    // The load of the current address ended without a picture (no answer, a refusal, a body that is no picture);
    // the picture in hand, if any, stays.
    void failed();

private:
    friend class AuthedImageLoads;

    void deliver(const QImage& image);
    void fail(const ByteReader::Failure& why);

    std::shared_ptr<const APIClient> m_client;
    QUrl m_url;
    QImage m_image;
    QString m_waitingFor; // the cache key of the load this picture waits for, or empty
    ByteReader::Failure m_failure;
};

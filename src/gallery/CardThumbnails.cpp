/*
 * Keeps one zero-size image loader widget per wanted address, keyed by URL, and relays each
 * loader's picture or failure as imageReady. want() drops every loader when the client changes,
 * deletes loaders for addresses no longer listed, and then creates loaders for the new addresses
 * under the host. image(), failed() and failure() only read that table.
 */
#include "gallery/CardThumbnails.h"

#include "app/AuthedAsyncImage.h"

#include <QSet>

CardThumbnails::CardThumbnails(QWidget* host) : QObject(host), m_host(host) {}

CardThumbnails::~CardThumbnails()
{
    // QPointer is null for a loader already destroyed with its host, and deleting null does
    // nothing.
    for (const QPointer<AuthedAsyncImage>& load : std::as_const(m_loads))
        delete load.data();
}

void CardThumbnails::want(const QList<QUrl>& urls, const std::shared_ptr<const APIClient>& client)
{
    // A loader takes its client when it is built, so a new client starts every load over.
    if (client != m_client) {
        for (const QPointer<AuthedAsyncImage>& load : std::as_const(m_loads))
            delete load.data();
        m_loads.clear();
        m_client = client;
    }
    const QSet<QUrl> wanted(urls.begin(), urls.end());
    for (auto it = m_loads.begin(); it != m_loads.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value().data();
        it = m_loads.erase(it);
    }
    // With the host gone there is nothing to parent new loaders to, though the pruning above has
    // still run.
    if (!m_host)
        return;
    for (const QUrl& url : urls) {
        if (m_loads.contains(url))
            continue;
        // The loader is a view of its own; an empty one is never drawn, and the grid paints its picture.
        auto* load = new AuthedAsyncImage(m_client, url, false, m_host);
        load->setGeometry(0, 0, 0, 0);
        load->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(load, &AuthedAsyncImage::imageChanged, this, [this, url] { Q_EMIT imageReady(url); });
        // A failure sends the same signal as a picture; a receiver tells the two apart through
        // failed().
        connect(load, &AuthedAsyncImage::failed, this, [this, url] { Q_EMIT imageReady(url); });
        m_loads.insert(url, load);
        load->show();
    }
}

QImage CardThumbnails::image(const QUrl& url) const
{
    const QPointer<AuthedAsyncImage> load = m_loads.value(url);
    return load ? load->image() : QImage();
}

bool CardThumbnails::failed(const QUrl& url) const
{
    const QPointer<AuthedAsyncImage> load = m_loads.value(url);
    // Failed only while no picture is held, so an address that has a picture never reports a
    // failure.
    return load && load->image().isNull() && load->hasFailed();
}

ByteReader::Failure CardThumbnails::failure(const QUrl& url) const
{
    return failed(url) ? m_loads.value(url)->failure() : ByteReader::Failure();
}

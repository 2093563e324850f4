#include "library/AuthedImage.h"

#include "core/CancelToken.h"
#include "core/NetworkReply.h"
#include "library/APIClient.h"
#include "library/RequestTimeout.h"

#include <QCache>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <unordered_map>

namespace {

QCache<QString, QImage>& imageCache()
{
    static QCache<QString, QImage> cache(AuthedImage::cacheBytes);
    return cache;
}

QString cacheKey(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

// The loads in flight, one per address, each shared by the pictures that wait for it. A load nobody waits for
// any more is aborted. Main thread only.
class AuthedImageLoads {
public:
    static AuthedImageLoads& shared()
    {
        static AuthedImageLoads loads;
        return loads;
    }

    void subscribe(const QString& key, const QUrl& url, const std::shared_ptr<const APIClient>& client,
                   AuthedImage* image)
    {
        const auto found = m_loads.find(key);
        if (found != m_loads.end()) {
            found->second->waiting.append(image);
            return;
        }
        const quint64 id = ++m_nextId;
        auto load = std::make_unique<Load>();
        load->id = id;
        load->waiting.append(image);
        const CancelToken cancel = load->cancel;
        m_loads.emplace(key, std::move(load));
        QCoro::Task<void> task = run(key, url, client, id, cancel);
        // Stored only while the load is still the one under this key; one that ended already frees itself.
        const auto entry = m_loads.find(key);
        if (entry != m_loads.end() && entry->second->id == id)
            entry->second->task = std::move(task);
    }

    void unsubscribe(const QString& key, AuthedImage* image)
    {
        const auto found = m_loads.find(key);
        if (found == m_loads.end())
            return;
        QList<QPointer<AuthedImage>>& waiting = found->second->waiting;
        waiting.removeIf([image](const QPointer<AuthedImage>& p) { return p.isNull() || p.data() == image; });
        if (!waiting.isEmpty())
            return;
        // Out of the table before the abort, which may resume the load at once.
        const CancelToken cancel = found->second->cancel;
        m_loads.erase(found);
        cancel.cancel();
    }

private:
    struct Load {
        quint64 id = 0;
        QList<QPointer<AuthedImage>> waiting;
        CancelToken cancel;
        std::optional<QCoro::Task<void>> task;
    };

    QCoro::Task<void> run(QString key, QUrl url, std::shared_ptr<const APIClient> client, quint64 id,
                          CancelToken cancel)
    {
        QNetworkRequest request = client->authorizedRequest(url);
        RequestTimeout::replaceQtTimeout(request);
        QNetworkReply* sent = client->networkManager()->get(request);
        const std::unique_ptr<QNetworkReply, DeleteLater> reply(sent);
        const RequestTimeout timeout(sent, client->limits());
        co_await awaitReply(sent, cancel);
        const auto found = m_loads.find(key);
        if (cancel.isCancelled() || found == m_loads.end() || found->second->id != id)
            co_return;
        const QList<QPointer<AuthedImage>> waiting = std::move(found->second->waiting);
        m_loads.erase(found); // the running task's handle goes with it; the task frees itself at its end

        // The status is not looked at: whatever decodes as a picture is one, an error page is not.
        QImage image;
        const bool answered = reply->error() == QNetworkReply::NoError ||
                              reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (answered)
            image = QImage::fromData(reply->readAll());
        if (!image.isNull())
            imageCache().insert(key, new QImage(image), image.sizeInBytes());
        for (const QPointer<AuthedImage>& picture : waiting) {
            if (!picture || picture->m_waitingFor != key)
                continue;
            if (image.isNull())
                picture->m_waitingFor.clear();
            else
                picture->deliver(image);
        }
    }

    std::unordered_map<QString, std::unique_ptr<Load>> m_loads;
    quint64 m_nextId = 0;
};

AuthedImage::AuthedImage(std::shared_ptr<const APIClient> client, QUrl url, QObject* parent)
    : QObject(parent), m_client(std::move(client)), m_url(std::move(url))
{
}

AuthedImage::~AuthedImage()
{
    stop();
}

void AuthedImage::setUrl(const QUrl& url)
{
    m_url = url;
}

void AuthedImage::start()
{
    stop();
    if (!m_client || !m_url.isValid() || m_url.isEmpty())
        return;
    const QString key = cacheKey(m_url);
    if (const QImage* cached = imageCache().object(key)) {
        deliver(*cached);
        return;
    }
    m_waitingFor = key;
    AuthedImageLoads::shared().subscribe(key, m_url, m_client, this);
}

void AuthedImage::stop()
{
    if (m_waitingFor.isEmpty())
        return;
    const QString key = std::exchange(m_waitingFor, QString());
    AuthedImageLoads::shared().unsubscribe(key, this);
}

void AuthedImage::deliver(const QImage& image)
{
    m_waitingFor.clear();
    m_image = image;
    Q_EMIT imageChanged();
}

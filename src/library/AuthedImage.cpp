#include "library/AuthedImage.h"

#include "core/CancelToken.h"
#include "core/TaskSet.h"
#include "library/APIClient.h"
#include "library/LibraryFailure.h"

#include <QCache>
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

// The address's path below the client's server, as the client's requests take it; none for an address elsewhere,
// where the Authorization value must not go.
std::optional<QString> pathOnServer(const APIClient& client, const QString& key)
{
    const QString base = QUrl(client.baseString() + u'/').toString(QUrl::FullyEncoded);
    if (!key.startsWith(base) || key.size() == base.size())
        return std::nullopt;
    return key.mid(base.size());
}

} // namespace

// The loads in flight, one per address, each shared by the pictures that wait for it. A load nobody waits for
// any more is given up; a new load of an address overtakes one still running for it. Main thread only.
class AuthedImageLoads {
public:
    static AuthedImageLoads& shared()
    {
        // Never destroyed: its task set would cancel the loads still in flight after the application object, and
        // with it the event loop of their replies, is gone.
        static auto* loads = new AuthedImageLoads;
        return *loads;
    }

    void subscribe(const QString& key, const std::shared_ptr<const APIClient>& client, AuthedImage* image)
    {
        const auto found = m_waiting.find(key);
        if (found != m_waiting.end()) {
            found->second.pictures.append(image);
            return;
        }
        Waiting& waiting = m_waiting[key];
        waiting.pictures.append(image);
        m_tasks.latest(key.toStdString(), [&](TaskSet::Latest ticket) {
            waiting.cancel = ticket.token();
            return run(key, client, std::move(ticket));
        });
    }

    void unsubscribe(const QString& key, AuthedImage* image)
    {
        const auto found = m_waiting.find(key);
        if (found == m_waiting.end())
            return;
        QList<QPointer<AuthedImage>>& pictures = found->second.pictures;
        pictures.removeIf([image](const QPointer<AuthedImage>& p) { return p.isNull() || p.data() == image; });
        if (!pictures.isEmpty())
            return;
        // Out of the table before the cancel, which may resume the load at once.
        const CancelToken cancel = found->second.cancel;
        m_waiting.erase(found);
        cancel.cancel();
    }

private:
    struct Waiting {
        QList<QPointer<AuthedImage>> pictures;
        CancelToken cancel;
    };

    QCoro::Task<void> run(QString key, std::shared_ptr<const APIClient> client, TaskSet::Latest ticket)
    {
        // Whatever fails (no answer, a refused status, a body that is no picture, an address elsewhere) leaves no
        // picture, and says why.
        using Kind = ByteReader::Failure::Kind;
        QImage image;
        ByteReader::Failure failure = ByteReader::Failure::of(Kind::OffOrigin, 0, QUrl(key).host());
        if (const std::optional<QString> path = pathOnServer(*client, key)) {
            try {
                APIClient::Request request;
                request.path = *path;
                const APIClient::Response response = co_await client->send(std::move(request), ticket.token());
                if (const std::optional<int> refused = APIClient::refusal(response)) {
                    failure = ByteReader::Failure::of(Kind::Status, *refused);
                } else {
                    image = QImage::fromData(response.data);
                    failure = ByteReader::Failure::of(Kind::BadAnswer);
                }
            } catch (const std::exception& e) {
                failure = LibraryFailure::of(e);
            }
        }
        // Given up, or overtaken by a newer load of the address: its pictures are that load's now.
        if (!ticket.current() || ticket.token().isCancelled())
            co_return;
        const auto found = m_waiting.find(key);
        if (found == m_waiting.end())
            co_return;
        const QList<QPointer<AuthedImage>> pictures = std::move(found->second.pictures);
        m_waiting.erase(found);

        if (!image.isNull())
            imageCache().insert(key, new QImage(image), image.sizeInBytes());
        for (const QPointer<AuthedImage>& picture : pictures) {
            if (!picture || picture->m_waitingFor != key)
                continue;
            if (image.isNull())
                picture->fail(failure);
            else
                picture->deliver(image);
        }
    }

    std::unordered_map<QString, Waiting> m_waiting;
    TaskSet m_tasks;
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
    m_failure = {};
    if (!m_client || !m_url.isValid() || m_url.isEmpty())
        return;
    const QString key = cacheKey(m_url);
    if (const QImage* cached = imageCache().object(key)) {
        deliver(*cached);
        return;
    }
    m_waitingFor = key;
    AuthedImageLoads::shared().subscribe(key, m_client, this);
}

void AuthedImage::stop()
{
    if (m_waitingFor.isEmpty())
        return;
    const QString key = std::exchange(m_waitingFor, QString());
    AuthedImageLoads::shared().unsubscribe(key, this);
}

void AuthedImage::fail(const ByteReader::Failure& why)
{
    m_waitingFor.clear();
    m_failure = why;
    Q_EMIT failed();
}

void AuthedImage::deliver(const QImage& image)
{
    m_waitingFor.clear();
    m_failure = {};
    m_image = image;
    Q_EMIT imageChanged();
}

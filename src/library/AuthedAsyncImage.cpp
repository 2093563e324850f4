/*
 * Shows a 16:9 picture fetched with the session client's authorized request, and draws a spinner
 * until it arrives. Decoded pictures go into one process-wide cache keyed by the encoded address.
 * A view that is shown either takes its picture from the cache or subscribes to the shared loader,
 * and a view that is hidden or destroyed unsubscribes. The loader keeps one request per key and
 * hands the decoded picture to each subscribed view still waiting for that key. It aborts a
 * request once no view waits for it.
 */
#include "library/AuthedAsyncImage.h"

#include "core/NetworkReply.h"
#include "core/CancelToken.h"
#include "library/APIClient.h"

#include <QCache>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <unordered_map>

namespace {

QCache<QString, QImage>& imageCache()
{
    // Each entry costs image.sizeInBytes(), so the limit counts decoded pixel bytes. QCache drops
    // the least recently used entries to stay under it.
    static QCache<QString, QImage> cache(AuthedAsyncImage::cacheBytes);
    return cache;
}

QString cacheKey(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

// The loads in flight, one per address, each shared by the views that wait for it. A load nobody waits for
// any more is aborted. Main thread only.
class AuthedImageLoader {
public:
    static AuthedImageLoader& shared()
    {
        static AuthedImageLoader loader;
        return loader;
    }

    void subscribe(const QString& key, const QUrl& url, const std::shared_ptr<const APIClient>& client,
                   AuthedAsyncImage* view)
    {
        // A view asking for an address that is already loading joins that load instead of sending
        // a second request.
        const auto found = m_loads.find(key);
        if (found != m_loads.end()) {
            found->second->views.append(view);
            return;
        }
        // The id tells one load apart from a later load under the same key, after the first was
        // erased and replaced.
        const quint64 id = ++m_nextId;
        auto load = std::make_unique<Load>();
        load->id = id;
        load->views.append(view);
        // The token is copied out before the Load moves into the table, because run needs its own
        // copy.
        const CancelToken cancel = load->cancel;
        m_loads.emplace(key, std::move(load));
        QCoro::Task<void> task = run(key, url, client, id, cancel);
        // Stored only while the load is still the one under this key; one that ended already frees itself.
        const auto entry = m_loads.find(key);
        if (entry != m_loads.end() && entry->second->id == id)
            entry->second->task = std::move(task);
    }

    void unsubscribe(const QString& key, AuthedAsyncImage* view)
    {
        const auto found = m_loads.find(key);
        if (found == m_loads.end())
            return;
        QList<QPointer<AuthedAsyncImage>>& views = found->second->views;
        // Views already destroyed, whose QPointer is null, are dropped as well.
        views.removeIf([view](const QPointer<AuthedAsyncImage>& v) { return v.isNull() || v.data() == view; });
        if (!views.isEmpty())
            return;
        // Out of the table before the abort, which may resume the load at once.
        const CancelToken cancel = found->second->cancel;
        m_loads.erase(found);
        // After the cancel, run finds the token cancelled or the key gone, and returns without
        // touching any view.
        cancel.cancel();
    }

private:
    struct Load {
        quint64 id = 0;
        QList<QPointer<AuthedAsyncImage>> views;
        CancelToken cancel;
        std::optional<QCoro::Task<void>> task;
    };

    QCoro::Task<void> run(QString key, QUrl url, std::shared_ptr<const APIClient> client, quint64 id,
                          CancelToken cancel)
    {
        QNetworkReply* sent = client->networkManager()->get(client->authorizedRequest(url));
        // DeleteLater frees the reply on every path out of run, including the early return.
        const std::unique_ptr<QNetworkReply, DeleteLater> reply(sent);
        co_await awaitReply(sent, cancel);
        const auto found = m_loads.find(key);
        // The result is stale in three cases: the load was cancelled, its key was removed, or the
        // key now holds a newer load.
        if (cancel.isCancelled() || found == m_loads.end() || found->second->id != id)
            co_return;
        // The views are moved out first because erasing the entry destroys its Load.
        const QList<QPointer<AuthedAsyncImage>> views = std::move(found->second->views);
        m_loads.erase(found); // the running task's handle goes with it; the task frees itself at its end

        // The status is not looked at: whatever decodes as a picture is one, an error page is not.
        QImage image;
        // A reply that carries an HTTP status is read even when it reports an error. For example,
        // a 404 whose body is a picture still shows. A failure with no status at all reads
        // nothing.
        const bool answered = reply->error() == QNetworkReply::NoError ||
                              reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (answered)
            image = QImage::fromData(reply->readAll());
        // Only a successful decode is cached, so a failed address is requested again the next time
        // a view is shown.
        if (!image.isNull())
            imageCache().insert(key, new QImage(image), image.sizeInBytes());
        for (const QPointer<AuthedAsyncImage>& view : views) {
            // A view that has moved to another address, or has stopped waiting, is skipped.
            if (!view || view->m_waitingFor != key)
                continue;
            // Clearing the key means a later stopLoad has nothing to unsubscribe.
            if (image.isNull())
                view->m_waitingFor.clear();
            else
                view->deliver(image);
        }
    }

    std::unordered_map<QString, std::unique_ptr<Load>> m_loads;
    quint64 m_nextId = 0;
};

AuthedAsyncImage::AuthedAsyncImage(std::shared_ptr<const APIClient> client, QUrl url, bool letterbox, QWidget* parent)
    : QWidget(parent), m_client(std::move(client)), m_url(std::move(url)), m_letterbox(letterbox),
      m_spin(new QTimer(this))
{
    // Each 80 ms tick turns the arc by 30 degrees, so a full turn takes 12 ticks, or 960 ms. The
    // angle wraps from 330 back to 0.
    m_spin->setInterval(80);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 30) % 360;
        update();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height follows width at 9/16. For example, a width of 320 gives 180, which matches sizeHint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

AuthedAsyncImage::~AuthedAsyncImage()
{
    stopLoad();
}

QColor AuthedAsyncImage::placeholderColor()
{
    return QColor::fromRgbF(11.0f / 255.0f, 18.0f / 255.0f, 36.0f / 255.0f, 1.0f);
}

void AuthedAsyncImage::setUrl(const QUrl& url)
{
    if (url == m_url)
        return;
    m_url = url;
    // A hidden view only records the address; showEvent starts the load.
    if (isVisible())
        startLoad();
}

void AuthedAsyncImage::setLetterbox(bool letterbox)
{
    m_letterbox = letterbox;
    update();
}

int AuthedAsyncImage::heightForWidth(int width) const
{
    return width * 9 / 16;
}

QSize AuthedAsyncImage::sizeHint() const
{
    return {320, 180};
}

void AuthedAsyncImage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startLoad();
    if (m_image.isNull())
        m_spin->start();
}

void AuthedAsyncImage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden view never keeps a load alive.
    stopLoad();
    m_spin->stop();
}

void AuthedAsyncImage::startLoad()
{
    // Stopping first means a view never waits on two keys at once.
    stopLoad();
    if (!m_client || !m_url.isValid() || m_url.isEmpty())
        return;
    const QString key = cacheKey(m_url);
    // A cache hit delivers at once, without subscribing to the loader.
    if (const QImage* cached = imageCache().object(key)) {
        deliver(*cached);
        return;
    }
    m_waitingFor = key;
    AuthedImageLoader::shared().subscribe(key, m_url, m_client, this);
}

void AuthedAsyncImage::stopLoad()
{
    if (m_waitingFor.isEmpty())
        return;
    const QString key = std::exchange(m_waitingFor, QString());
    AuthedImageLoader::shared().unsubscribe(key, this);
}

void AuthedAsyncImage::deliver(const QImage& image)
{
    // A view that holds its picture has no key, so stopLoad sends no unsubscribe.
    m_waitingFor.clear();
    m_image = image;
    m_spin->stop();
    update();
    Q_EMIT imageChanged();
}

QRect AuthedAsyncImage::box() const
{
    // Gives the largest centred 16:9 rectangle. For example, a 400×180 widget gets 320×180,
    // starting at x = 40.
    QSize size(16, 9);
    size.scale(rect().size(), Qt::KeepAspectRatio);
    QRect fitted(QPoint(0, 0), size);
    fitted.moveCenter(rect().center());
    return fitted;
}

void AuthedAsyncImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = box();
    painter.setClipRect(area);
    painter.fillRect(area, m_letterbox ? placeholderColor() : QColor(Qt::black));
    if (m_image.isNull()) {
        const int diameter = 20;
        QRect spinner(0, 0, diameter, diameter);
        spinner.moveCenter(area.center());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arc angles in sixteenths of a degree. The negated start makes the arc turn
        // clockwise as the angle grows, and the 270-degree span leaves a gap.
        painter.drawArc(spinner, -m_spinAngle * 16, 270 * 16);
        return;
    }
    QSizeF size = m_image.size();
    // With letterbox on, the whole picture fits inside the box. Otherwise it covers the box, and
    // the clip rectangle crops the overflow.
    size.scale(area.size(), m_letterbox ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(QRectF(area).center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

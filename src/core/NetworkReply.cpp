#include "core/NetworkReply.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <chrono>

namespace {
// How long a reply that Qt has failed is given to finish on its own.
constexpr std::chrono::milliseconds failedGrace{500};

// Only a reply's own class may clear its error.
struct ReplyError : QNetworkReply {
    static void clear(QNetworkReply* reply) { (reply->*&ReplyError::setError)(QNetworkReply::NoError, QString()); }
};
} // namespace

void abortReply(QNetworkReply* reply)
{
    // What the network thread has already sent on its way (a failure, the end) lands first: an abort before a
    // failure arrives fails the reply twice, which Qt reports as an internal problem.
    // Delivering them may end the operation, which lets go of the reply and may take its manager with it.
    const QPointer<QNetworkReply> alive(reply);
    QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    if (!alive || reply->isFinished())
        return;
    if (reply->error() == QNetworkReply::NoError) {
        reply->abort();
        return;
    }
    // Qt usually finishes a reply it failed a moment later; but one it failed while its body was held back (a read
    // buffer full of what it could not decode) never finishes. Its abort fails it again, which Qt takes for an
    // internal fault unless the first failure is cleared: it then ends as cancelled, as any abort does.
    QTimer::singleShot(failedGrace, reply, [reply] {
        if (reply->isFinished())
            return;
        ReplyError::clear(reply);
        reply->abort();
    });
}

QCoro::Task<void> awaitReply(QNetworkReply* reply, CancelToken token)
{
    QPointer<QNetworkReply> guard(reply);
    CancelScope scope(token, [guard] {
        QNetworkReply* r = guard.data();
        if (!r)
            return;
        if (QThread::currentThread() == r->thread())
            abortReply(r);
        else
            QMetaObject::invokeMethod(
                r, [r] { abortReply(r); }, Qt::QueuedConnection);
    });
    co_await reply;
}

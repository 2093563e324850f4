#include "core/NetworkReply.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

void abortReply(QNetworkReply* reply)
{
    if (reply->isFinished() || reply->error() != QNetworkReply::NoError)
        return;
    reply->abort();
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

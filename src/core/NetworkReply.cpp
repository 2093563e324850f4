#include "core/NetworkReply.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

QCoro::Task<void> awaitReply(QNetworkReply* reply, CancelToken token)
{
    QPointer<QNetworkReply> guard(reply);
    CancelScope scope(token, [guard] {
        QNetworkReply* r = guard.data();
        if (!r)
            return;
        if (QThread::currentThread() == r->thread())
            r->abort();
        else
            QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    co_await reply;
}

#pragma once

#include "core/CancelToken.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

class QNetworkReply;

// Lets the event loop delete a QObject that a coroutine or a scope owns.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
template <typename T>
using DeleteLaterPtr = std::unique_ptr<T, DeleteLater>;

// Waits until the reply has finished. Cancelling the token, from any thread, aborts the reply, which then
// finishes with Qt's OperationCanceledError; the caller checks the token afterwards.
QCoro::Task<void> awaitReply(QNetworkReply* reply, CancelToken token);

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
template <typename T> using DeleteLaterPtr = std::unique_ptr<T, DeleteLater>;

// Ends a reply that is still running, whatever its state. A reply that has finished is left alone; one that Qt has
// already failed (its error is set a moment before it finishes) is ended only if it has not finished shortly after,
// and then as cancelled.
void abortReply(QNetworkReply* reply);

// Waits until the reply has finished. Cancelling the token, from any thread, aborts the reply, which then
// finishes with Qt's OperationCanceledError; the caller checks the token afterwards.
QCoro::Task<void> awaitReply(QNetworkReply* reply, CancelToken token);

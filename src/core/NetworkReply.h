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

// Ends a reply that is still running, once. A reply that has finished, or that Qt has already failed (its error
// is set a moment before it finishes), is left alone: Qt takes a second error for one reply as an internal fault.
void abortReply(QNetworkReply* reply);

// Waits until the reply has finished. Cancelling the token, from any thread, aborts the reply, which then
// finishes with Qt's OperationCanceledError; the caller checks the token afterwards.
QCoro::Task<void> awaitReply(QNetworkReply* reply, CancelToken token);

#pragma once

#include "core/CancelToken.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// Where an http(s) address really leads, found before a component that follows redirects on its own (the
// player, a frame grabber) is handed credentials for it: those send their header fields to whatever host a
// redirect names.
struct ResolvedAddress {
    enum class Outcome {
        answered,   // `url` answered with `status`
        leftOrigin, // a redirect named `url` on another origin; nothing was sent there
        noAnswer,   // no HTTP answer came: `error` and Qt's `errorText`
    };

    Outcome outcome = Outcome::noAnswer;
    QUrl url;
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
};

// Asks `url` with a one-byte Range GET carrying `headerFields` through `manager`, and follows redirects itself
// while they stay within the origin, at most ten. Only the status line and header fields are waited for.
// Throws CancelledError when the token is cancelled.
QCoro::Task<ResolvedAddress> resolveWithinOrigin(QNetworkAccessManager* manager, QUrl url,
                                                 QMap<QString, QString> headerFields, CancelToken token = {});

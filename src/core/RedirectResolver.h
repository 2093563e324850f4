#pragma once

#include "core/CancelToken.h"
#include "core/Endpoint.h"

#include <QCoro/QCoroTask>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <optional>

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

// Asks the endpoint's address with a one-byte Range GET through a network manager that takes the endpoint's way (its
// header fields, TLS configuration and proxy), and follows redirects itself while they stay within the origin, at
// most ten. Only the status line and header fields are waited for. Throws CancelledError when the token is cancelled.
QCoro::Task<ResolvedAddress> resolveWithinOrigin(Endpoint endpoint, CancelToken token = {});

// After a component that reads an https address by itself failed to open it: asks the address again through the
// network manager, and returns the manager's text for a TLS failure there (the component's own says no more than
// that the input could not be read). None for any other outcome, and for an address that is not https.
QCoro::Task<std::optional<QString>> tlsFailure(Endpoint endpoint, CancelToken token = {});

#pragma once

#include "core/ByteReader.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

class QNetworkRequest;

// One address and the way to reach it: the network manager's requests and libcurl (file uploads) take its credentials,
// trust and proxy; libmpv (the player) and FFmpeg (the frame grabber) take only its reader, so that one place decides
// redirects, TLS and the proxy for every read. The library client makes it (APIClient::endpoint), so that no stack
// resolves a proxy or a trust of its own. A plain value: copy it freely, also to other threads.
struct Endpoint {
    // http(s), or a local file (for which nothing else here applies).
    QUrl url;
    // Sent with every request for the address, names to values: the Authorization value, when there is one.
    QMap<QString, QString> headerFields{};
    // The certificate authorities a server's certificate must lead to, and then the only ones; none: the system's
    // store. The host name is checked against the certificate either way. The client fills both only for https.
    QList<QSslCertificate> authorities{};
    // Off only when the TLS configuration it was made from turned verification off.
    bool verifyPeer = true;
    // The proxy for `url` with its credentials: none, an HTTP proxy (requests forwarded for http, tunnelled with
    // CONNECT for https) or SOCKS5.
    QNetworkProxy proxy{QNetworkProxy::NoProxy};
    // Reads the address through the client's own requests, with the window its caller asks for (a player's when
    // none; the frame grabber asks a few frames'); what the player and the frame grabber read an http(s) address with.
    // None for a local file, and for an address that no client made (which they then refuse).
    ByteReaderOpener reader{};

    bool isRemote() const; // http or https
    bool isSecure() const; // https

    // The network manager's side: the TLS configuration with these authorities and this verification, and a
    // request for `target` (an address of the same origin; `url` when empty) with the header fields and that
    // configuration. The proxy is the manager's to take (QNetworkAccessManager::setProxy).
    QSslConfiguration sslConfiguration() const;
    QNetworkRequest request(const QUrl& target = {}) const;
};

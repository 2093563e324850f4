#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkRequest;

// One address and the way to reach it, the same for every stack that reads or writes it: the network manager,
// libcurl (file uploads), libmpv (the player) and FFmpeg (the frame grabber). The library client makes it
// (APIClient::endpoint) with its credentials, its trust and the proxy for the address, so that no stack resolves a
// proxy or a trust of its own. A plain value: copy it freely, also to other threads.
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

    bool isRemote() const; // http or https
    bool isSecure() const; // https

    // The network manager's side: the TLS configuration with these authorities and this verification, and a
    // request for `target` (an address of the same origin; `url` when empty) with the header fields and that
    // configuration. The proxy is the manager's to take (QNetworkAccessManager::setProxy).
    QSslConfiguration sslConfiguration() const;
    QNetworkRequest request(const QUrl& target = {}) const;

    // For the stacks that take a file of authorities (libavformat's ca_file, libmpv's tls-ca-file): the system's
    // bundle without authorities of its own, else the authorities written once to a file in a private temporary
    // folder. Empty when neither can be had.
    QString authorityFile() const;
    // The proxy as libavformat's http_proxy option takes it ("http://user:password@host:port", the credentials
    // percent-encoded), which libmpv hands on: empty for none, so that the environment's http_proxy is not taken
    // instead. None for a proxy that libavformat cannot go through (SOCKS5).
    std::optional<QByteArray> avformatProxy() const;
};

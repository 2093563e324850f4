/*
 * Catches URLs opened through QDesktopServices for the http, https, file and mailto schemes, from
 * construction to destruction. They are recorded instead of opened. strays() reports those that
 * are neither local files nor on a loopback host.
 */
#include "UrlGuard.h"

#include <QDesktopServices>
#include <QHostAddress>

namespace TestSupport {

namespace {
const char* const schemes[] = {"http", "https", "file", "mailto"};
}

UrlGuard::UrlGuard()
{
    for (const char* scheme : schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

UrlGuard::~UrlGuard()
{
    for (const char* scheme : schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void UrlGuard::open(const QUrl& url)
{
    m_opened << url;
}

QList<QUrl> UrlGuard::strays() const
{
    QList<QUrl> strays;
    for (const QUrl& url : m_opened) {
        if (url.isLocalFile())
            continue;
        // A URL without a host, such as a mailto link, is not loopback, so it counts as a stray.
        if (QHostAddress(url.host()).isLoopback())
            continue;
        strays << url;
    }
    return strays;
}

} // namespace TestSupport

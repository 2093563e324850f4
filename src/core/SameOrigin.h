#pragma once

#include <QUrl>

// Same scheme, host and port (a missing port is the scheme's default). Header-only, so that the theater library,
// which links Qt alone, applies the same rule.
inline bool isSameOrigin(const QUrl& a, const QUrl& b)
{
    const auto defaultPort = [](const QUrl& u) { return u.scheme() == u"https" ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

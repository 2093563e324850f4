#pragma once

#include "core/Error.h"

#include <QByteArray>

// The failure of a library call whose answer came with a refused HTTP status. Its two messages are what
// every screen shows when a library call fails.
class APIError : public Error {
public:
    enum class Kind { status, unauthorized };

    // Any status outside 200 to 299 other than 401.
    static APIError status(int code);
    // Status 401. Only reported to the caller: it never signs the session out.
    static APIError unauthorized();

    // What a refusal says for itself, for the texts that show it: the "detail" text of the server's JSON error
    // ({"detail": "…"}), else the status's own text ("Internal Server Error"; empty for a status that has none). A
    // body that is not the server's error (a proxy's or a web server's HTML page) is never shown.
    static QString detail(int status, const QByteArray& body);
    // The standard text of an HTTP status; empty for one without.
    static QString statusText(int status);

    Kind kind() const { return m_kind; }
    // The HTTP status code; 401 for unauthorized.
    int statusCode() const { return m_code; }

private:
    APIError(Kind kind, int code, QString message);

    Kind m_kind;
    int m_code;
};

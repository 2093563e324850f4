/*
 * Builds the errors for refused library answers and the texts that describe a refusal. The two
 * factories pair a kind and a status code with a message from Messages, and the private
 * constructor hands that message to the Error base. detail and statusText stand apart from the
 * error objects: detail takes a string "detail" field from a JSON object body when there is one,
 * and otherwise falls back to statusText, a linear lookup in a fixed table of standard reason
 * phrases.
 */
#include "library/APIError.h"

#include "core/Messages.h"

#include <QJsonDocument>
#include <QJsonObject>

// The message goes to the Error base; the kind and code are kept exactly as given.
APIError::APIError(Kind kind, int code, QString message) : Error(std::move(message)), m_kind(kind), m_code(code) {}

APIError APIError::status(int code)
{
    return APIError(Kind::status, code, Messages::serverReturned(code));
}

APIError APIError::unauthorized()
{
    // The code is fixed at 401, so statusCode() reads the same for an unauthorized error as for a
    // status error carrying 401.
    return APIError(Kind::unauthorized, 401, Messages::notSignedIn());
}

QString APIError::detail(int status, const QByteArray& body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // Both checks are needed. A body that fails to parse, such as an HTML page, falls through, and
    // so does one that parses to an array. {"detail": 5} also falls through, because its detail is
    // not a string.
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonValue detail = document.object().value(QLatin1StringView("detail"));
        if (detail.isString())
            return detail.toString();
    }
    // For example, status 404 gives "Not Found", and a status missing from the table, such as 418,
    // gives an empty string.
    return statusText(status);
}

QString APIError::statusText(int status)
{
    static constexpr std::pair<int, const char*> texts[] = {
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Content Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Content"},
        {423, "Locked"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {507, "Insufficient Storage"},
        {511, "Network Authentication Required"},
    };
    // The first entry whose code matches wins; any status not listed returns an empty QString.
    for (const auto& [code, text] : texts) {
        if (code == status)
            return QString::fromLatin1(text);
    }
    return {};
}

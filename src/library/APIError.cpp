#include "library/APIError.h"

#include "core/Messages.h"

APIError::APIError(Kind kind, int code, QString message) : Error(std::move(message)), m_kind(kind), m_code(code) {}

APIError APIError::status(int code)
{
    return APIError(Kind::status, code, QStringLiteral("Server returned %1.").arg(code));
}

APIError APIError::unauthorized()
{
    return APIError(Kind::unauthorized, 401, Messages::notSignedIn());
}

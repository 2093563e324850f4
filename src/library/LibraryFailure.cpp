/*
 * Turns a caught exception into a ByteReader::Failure by its dynamic type: an APIError status, a
 * transport kind, a JSON decode error as a bad answer, and Unknown for anything else, each
 * carrying the described text.
 */
#include "library/LibraryFailure.h"

#include "core/ErrorText.h"
#include "core/Json.h"
#include "core/NetworkFailure.h"
#include "library/APIError.h"
#include "library/TransportError.h"

namespace LibraryFailure {

ByteReader::Failure of(const std::exception& error)
{
    using Kind = ByteReader::Failure::Kind;
    const QString text = describe(error);
    if (const auto* refused = dynamic_cast<const APIError*>(&error))
        return ByteReader::Failure::of(Kind::Status, refused->statusCode(), {}, text);
    if (const auto* transport = dynamic_cast<const TransportError*>(&error))
        return ByteReader::Failure::of(NetworkFailure::kind(transport->code()), 0, {}, text);
    if (dynamic_cast<const Json::DecodeError*>(&error))
        return ByteReader::Failure::of(Kind::BadAnswer, 0, {}, text);
    return ByteReader::Failure::of(Kind::Unknown, 0, {}, text);
}

ByteReader::Failure of(const std::exception_ptr& error)
{
    try {
        // The exception is rethrown to recover its type; a non-std exception becomes a bare
        // Unknown failure without text.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return of(e);
    } catch (...) {
    }
    return ByteReader::Failure::of(ByteReader::Failure::Kind::Unknown);
}

} // namespace LibraryFailure

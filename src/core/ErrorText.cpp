/*
 * Turns a thrown failure into user-facing text, preferring an Error's own message over what().
 */
#include "core/ErrorText.h"

#include "core/Error.h"

QString describe(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

QString describe(const std::exception_ptr& error, const QString& unknown)
{
    // Rethrowing is how a captured failure's type is tested.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describe(e);
    } catch (...) {
        return unknown;
    }
}

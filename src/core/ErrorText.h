#pragma once

#include <QString>
#include <exception>

// The text a failure shows: an Error's own message, otherwise what the exception says.
QString describe(const std::exception& e);

// The same for a captured failure; `unknown` stands for one that is not a std::exception.
QString describe(const std::exception_ptr& error, const QString& unknown);

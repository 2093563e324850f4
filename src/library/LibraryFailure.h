#pragma once

#include "core/ByteReader.h"

#include <exception>

// Why a library call failed, as the value every view words alike (kit/VideoFailure): a refusing status, a transport
// failure by its kind, an answer that could not be read. The error's own text stays in `text`, for the log.
namespace LibraryFailure {

ByteReader::Failure of(const std::exception& error);
ByteReader::Failure of(const std::exception_ptr& error);

} // namespace LibraryFailure

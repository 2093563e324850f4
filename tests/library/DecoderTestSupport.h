#pragma once

// What the tests of the fast list readers share: each reader is held against the strict one.

#include "core/Json.h"
#include "core/WireRecord.h"
#include "library/FastJsonReading.h"

#include <QByteArray>
#include <ostream>

namespace DecoderTest {

// What a reader made of the bytes: the records written back (signs of zero included), or the failure's message.
struct Reading {
    bool ok = false;
    QByteArray text;
};

// What `read` gives, as the answer record `Answer` (made from it) written back, or the failure's message.
template <typename Answer, typename Read> Reading readWith(const Read& read)
{
    try {
        return {true, Json::encode(Wire::toJson(Answer{read()}))};
    } catch (const Json::DecodeError& e) {
        return {false, e.message().toUtf8()};
    }
}

// How the fast reader read an answer: all itself, with some records left to the strict reader one by one, or not
// at all (the strict reader read the whole answer).
enum class Path { fast, record, whole };

// The path of `decodeFast(bytes, reading)`, a reader that gives nothing when it leaves the whole answer.
template <typename DecodeFast> Path pathOf(const QByteArray& bytes, DecodeFast decodeFast)
{
    FastJsonReader::ListReading reading;
    if (!decodeFast(bytes, &reading))
        return Path::whole;
    return reading.strict ? Path::record : Path::fast;
}

inline void PrintTo(Path path, std::ostream* out)
{
    *out << (path == Path::fast ? "fast" : path == Path::record ? "record" : "whole");
}

} // namespace DecoderTest

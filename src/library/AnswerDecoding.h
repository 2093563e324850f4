#pragma once

#include "core/Json.h"

#include <QByteArray>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
#include <optional>

// Turns answer bytes into records. Large answers (a library index of thousands of flights, a long
// track) are decoded on a worker thread so that the caller's event loop keeps running.
namespace AnswerDecoding {

inline constexpr qsizetype offThreadThreshold = 256 * 1024;

template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

// Not a coroutine: the bytes move into the worker's closure here, outside any coroutine frame, and are freed there.
// The outcome comes back through `out` rather than as the future's result, which would keep a second reference to
// the records: the caller's first change to them would then copy them all on its own thread.
template <typename T, typename Decode>
QFuture<void> runDecode(QByteArray data, Decode decode, std::shared_ptr<Outcome<T>> out)
{
    return QtConcurrent::run([data = std::move(data), decode = std::move(decode), out = std::move(out)]() {
        try {
            out->value.emplace(decode(data));
        } catch (...) {
            out->error = std::current_exception();
        }
    });
}

// Decodes on the calling thread an answer smaller than `threshold`, and any other on a worker.
template <typename T, typename Decode>
QCoro::Task<T> decode(QByteArray data, Decode decode, qsizetype threshold = offThreadThreshold)
{
    if (data.size() < threshold)
        co_return decode(data);
    const auto outcome = std::make_shared<Outcome<T>>();
    co_await runDecode<T>(std::move(data), decode, outcome);
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

// Decodes a whole answer that must be one JSON object.
template <typename T, typename FromObject> QCoro::Task<T> decodeObject(QByteArray data, FromObject fromObject)
{
    return decode<T>(std::move(data),
                     [fromObject](const QByteArray& bytes) { return fromObject(Json::parseObject(bytes)); });
}

} // namespace AnswerDecoding

#include "platform/MpvStreams.h"

#include "platform/MpvLibrary.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr char protocol[] = "altivarden";

} // namespace

// One stream the core opened. The core may still call its cancel callback after its close callback (a cancel it
// triggers while the demuxer closes), so the cookie lives as long as the core: close lets go of the reader, and
// the stream itself goes with the player's streams once the core is destroyed.
struct MpvStreams::Stream {
    MpvStreams::Shared* shared = nullptr;
    quint64 serial = 0;
    std::mutex mutex; // between close and the cancels of other threads
    std::unique_ptr<ByteReader> reader;

    void cancel()
    {
        const std::lock_guard lock(mutex);
        if (reader)
            reader->cancel();
    }
};

struct MpvStreams::Shared {
    mutable std::mutex mutex;
    quint64 serial = 0;
    ByteReaderOpener opener;
    std::optional<ByteReader::Failure> failure;
    FailureHandler onFailure;
    // Every stream the core opened, closed or not: see Stream.
    std::vector<std::unique_ptr<Stream>> streams;
    bool cancelled = false;

    void failed(quint64 of, const ByteReader& reader)
    {
        if (!reader.isCancelled())
            note(of, reader.failure());
    }

    void note(quint64 of, const ByteReader::Failure& found)
    {
        // Under the lock: cancelAll() takes the handler away before its player goes.
        const std::lock_guard lock(mutex);
        if (cancelled)
            return;
        if (of != serial || failure)
            return;
        failure = found;
        if (onFailure)
            onFailure(of, found);
    }

    void cancelStreams()
    {
        for (const std::unique_ptr<Stream>& stream : streams)
            stream->cancel();
    }
};

namespace {

using Stream = MpvStreams::Stream;

int64_t readStream(void* cookie, char* into, uint64_t most)
{
    auto* stream = static_cast<Stream*>(cookie);
    const qint64 read = stream->reader->read(into, qint64(std::min<uint64_t>(most, 1ULL << 30)));
    if (read < 0)
        stream->shared->failed(stream->serial, *stream->reader);
    return read;
}

int64_t seekStream(void* cookie, int64_t offset)
{
    auto* stream = static_cast<Stream*>(cookie);
    if (stream->reader->seek(offset))
        return offset;
    stream->shared->failed(stream->serial, *stream->reader);
    return MPV_ERROR_GENERIC;
}

int64_t sizeStream(void* cookie)
{
    const qint64 size = static_cast<Stream*>(cookie)->reader->size();
    return size >= 0 ? size : int64_t(MPV_ERROR_UNSUPPORTED);
}

void cancelStream(void* cookie)
{
    static_cast<Stream*>(cookie)->cancel();
}

void closeStream(void* cookie)
{
    auto* stream = static_cast<Stream*>(cookie);
    std::unique_ptr<ByteReader> reader;
    {
        const std::lock_guard lock(stream->mutex);
        reader = std::move(stream->reader);
    }
    // Outside the lock: a reader ends its requests as it goes, and a late cancel need not wait for that.
    reader.reset();
}

int openStream(void* userData, char* uri, mpv_stream_cb_info* info)
{
    auto* shared = static_cast<MpvStreams::Shared*>(userData);
    const QByteArray address(uri);
    const QByteArray prefix = QByteArray(protocol) + "://";
    bool ok = false;
    const quint64 serial = address.startsWith(prefix) ? address.mid(prefix.size()).toULongLong(&ok) : 0;
    ByteReaderOpener opener;
    {
        const std::lock_guard lock(shared->mutex);
        if (!ok || serial != shared->serial || shared->cancelled)
            return MPV_ERROR_LOADING_FAILED;
        opener = shared->opener;
    }
    std::unique_ptr<ByteReader> reader = opener ? opener() : nullptr;
    if (!reader)
        return MPV_ERROR_LOADING_FAILED;
    Stream* stream = nullptr;
    {
        const std::lock_guard lock(shared->mutex);
        if (shared->cancelled)
            reader->cancel();
        shared->streams.push_back(std::make_unique<Stream>());
        stream = shared->streams.back().get();
        stream->shared = shared;
        stream->serial = serial;
        stream->reader = std::move(reader);
    }
    // The first answer decides whether the file opens at all: a refusal fails the load with the reader's text.
    ByteReader& opened = *stream->reader;
    if (opened.size() < 0 && (opened.isCancelled() || opened.failure().kind != ByteReader::Failure::Kind::None)) {
        // Cancelled before it read a byte, and not by a newer load or the player's end (note() tells): its client
        // is gone, signed out.
        if (opened.isCancelled())
            shared->note(serial, ByteReader::Failure::of(ByteReader::Failure::Kind::SignedOut, 0, {},
                                                         QStringLiteral("the library's client is gone")));
        else
            shared->failed(serial, opened);
        closeStream(stream);
        return MPV_ERROR_LOADING_FAILED;
    }
    info->cookie = stream;
    info->read_fn = readStream;
    info->seek_fn = seekStream;
    info->size_fn = sizeStream;
    info->close_fn = closeStream;
    info->cancel_fn = cancelStream;
    return 0;
}

} // namespace

MpvStreams::MpvStreams() : m_shared(std::make_unique<Shared>()) {}

MpvStreams::~MpvStreams() = default;

bool MpvStreams::registerOn(mpv_handle* mpv)
{
    return mpvApi().stream_cb_add_ro(mpv, protocol, m_shared.get(), openStream) >= 0;
}

void MpvStreams::setFailureHandler(FailureHandler handler)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->onFailure = std::move(handler);
}

QByteArray MpvStreams::address(quint64 serial, ByteReaderOpener opener)
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->serial = serial;
    m_shared->opener = std::move(opener);
    m_shared->failure.reset();
    // The streams of an older load end now, not when the core gets round to closing them.
    m_shared->cancelStreams();
    return QByteArray(protocol) + "://" + QByteArray::number(serial);
}

std::optional<ByteReader::Failure> MpvStreams::failure(quint64 serial) const
{
    const std::lock_guard lock(m_shared->mutex);
    return serial == m_shared->serial ? m_shared->failure : std::nullopt;
}

bool MpvStreams::isWaiting() const
{
    const std::lock_guard lock(m_shared->mutex);
    for (const std::unique_ptr<Stream>& stream : m_shared->streams) {
        if (stream->serial != m_shared->serial)
            continue;
        const std::lock_guard open(stream->mutex);
        if (stream->reader && stream->reader->isWaiting())
            return true;
    }
    return false;
}

void MpvStreams::cancelAll()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->cancelled = true;
    m_shared->opener = nullptr;
    m_shared->onFailure = nullptr;
    m_shared->cancelStreams();
}

#pragma once

#include "core/ByteReader.h"

#include <QUrl>
#include <memory>

class APIClient;

// A ByteReader of one library file on its client's own requests (APIClient::authorizedRequest, sent on the client's
// reader manager): the client alone decides the Authorization value (same origin only, across every redirect), TLS,
// the proxy and the timeouts. Reads ahead of the position at most the window's `ahead` bytes, in one open-ended range
// request or, for a bounded window, in requests that ask no further than the window's end, and keeps `behind` bytes
// before it, so that a decoder's short seeks cost nothing; a seek elsewhere is a new range request. A server that
// answers a shorter range than asked, or a connection that drops, is read on with the next range. A reader whose
// window stays full and unread for a while (a paused video) lets go of its request, and asks the next range once the
// decoder reads on. An answer that cannot be read as asked (a disagreeing Content-Range, a length beyond reason, a
// whole file for a far range) fails with BadAnswer. Reads that wait one after the other for the client's stall limit
// while fewer bytes come than its floor rate (nothing at all, or a trickle) fail with Stalled, and show as waiting
// (isWaiting) after a moment of (next to) nothing. The requests run on the reader manager's thread; read(),
// seek() and size() wait there on any other thread. Ends when the client or the application ends.
class LibraryReader final : public ByteReader {
public:
    using Window = ByteReader::Window;

    LibraryReader(std::weak_ptr<const APIClient> client, QUrl url, Window window);
    LibraryReader(std::weak_ptr<const APIClient> client, QUrl url) : LibraryReader(std::move(client), url, Window{}) {}
    ~LibraryReader() override;
    LibraryReader(const LibraryReader&) = delete;
    LibraryReader& operator=(const LibraryReader&) = delete;

    qint64 read(char* into, qint64 most) override;
    bool seek(qint64 offset) override;
    qint64 size() override;
    void cancel() override;
    bool isCancelled() const override;
    Failure failure() const override;
    bool isWaiting() const override;

    // The range requests sent so far.
    int requestCount() const;

    // The farthest a `200` answer to a range is read through, its leading bytes dropped, before the reader gives up
    // on a server that ignores ranges: a short seek costs little more than a range would, a far one would cost the
    // file up to there on every seek.
    static constexpr qint64 readThroughLimit = 16LL * 1024 * 1024;
    // A larger file than this is an answer beyond reason.
    static constexpr qint64 sizeLimit = 1LL << 40;

    struct State;
    class Driver;

private:
    std::shared_ptr<State> m_state;
};

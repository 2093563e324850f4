#pragma once

#include "core/ByteReader.h"

#include <QUrl>
#include <memory>

class APIClient;

// A ByteReader of one library file on its client's own requests (APIClient::authorizedRequest on the client's read
// manager): the client alone decides the Authorization value (same origin only, across every redirect), TLS, the
// proxy and the error texts. Reads ahead of the position in one open-ended range request, at most `ahead` bytes,
// and keeps `behind` bytes before it, so that a decoder's short seeks cost nothing; a seek elsewhere is a new range
// request. A server that answers a shorter range than asked, or a connection that drops, is read on with the next
// range. The requests run on the manager's thread (the main thread); read(), seek() and size() wait there on any
// other thread, and must not be called on the manager's own. Ends when the client or the application ends.
class LibraryReader final : public ByteReader {
public:
    struct Window {
        qint64 ahead = 16LL * 1024 * 1024;
        qint64 behind = 1LL * 1024 * 1024;
    };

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

    // The range requests sent so far.
    int requestCount() const;

    struct State;
    class Driver;

private:
    std::shared_ptr<State> m_state;
};

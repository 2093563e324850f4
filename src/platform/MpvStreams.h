#pragma once

#include "core/ByteReader.h"

#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

struct mpv_handle;

// The player's stream protocol: the core opens "altivarden://<serial>" and reads it through the ByteReader that the
// load's opener makes, so that it never holds the address or the credentials of what it plays. Seeks become the
// reader's seeks; the core's cancel, and cancelAll(), end the reader's waits.
class MpvStreams {
public:
    // Hears a reader that failed (not one that was cancelled), on the core's thread.
    using FailureHandler = std::function<void(quint64 serial, const ByteReader::Failure& failure)>;

    // Registers the protocol on a core; false when the core refused it.
    bool registerOn(mpv_handle* mpv);
    void setFailureHandler(FailureHandler handler);

    // The address for the core to open for one load; a newer load's opener replaces it.
    QByteArray address(quint64 serial, ByteReaderOpener opener);
    // The failure of the load's reader, when it failed.
    std::optional<ByteReader::Failure> failure(quint64 serial) const;
    // Whether a reader of the current load waits for the server (ByteReader::isWaiting); any thread.
    bool isWaiting() const;
    // Ends every open reader's waits and reads, and forgets the opener: before the core is destroyed, so that none
    // of its threads waits on a request.
    void cancelAll();

    struct Shared;
    struct Stream;

private:
    // Handed to the core, which may call it until it is destroyed: the player destroys the core first.
    std::unique_ptr<Shared> m_shared;

public:
    MpvStreams();
    ~MpvStreams();
};

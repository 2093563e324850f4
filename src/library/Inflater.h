#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

struct z_stream_s;

// Inflates a body sent with Content-Encoding "gzip" or "deflate", at most a given amount at a time, so that an answer
// of a few megabytes that inflates to gigabytes is never inflated in one step, and its reader can stop it on the way.
// Tells compressed data that came to its proper end from data that was cut off. Gzip members that follow one another
// are inflated one after the other.
class Inflater {
public:
    // None for an encoding this client does not ask for.
    static std::unique_ptr<Inflater> forEncoding(QByteArrayView encoding);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Takes the next compressed bytes.
    void feed(const QByteArray& compressed);
    // Up to `max` inflated bytes of what was fed; empty once all of it is inflated. Throws Error with zlib's reason
    // for data that does not inflate.
    QByteArray take(qsizetype max);
    // True while bytes that were fed wait to be inflated.
    bool hasInput() const;
    // True when what was fed ends where the compressed data ends (or nothing was fed at all).
    bool complete() const;
    qint64 inflated() const { return m_inflated; }

private:
    enum class Format { gzip, deflate };
    explicit Inflater(Format format);
    // Starts zlib for the first bytes of a "deflate" body: with a zlib header, or raw as some servers send it.
    void begin();

    Format m_format;
    std::unique_ptr<z_stream_s> m_stream;
    bool m_begun = false;
    bool m_ended = false; // the last member ended
    bool m_fed = false;
    QByteArray m_input; // what the stream reads from
    qint64 m_inflated = 0;
};

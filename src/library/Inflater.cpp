/*
 * Inflates a gzip or deflate body in bounded steps: feed appends compressed bytes to one buffer,
 * and take runs zlib over that buffer into at most max bytes of output. Gzip starts zlib in the
 * constructor, while deflate waits until two bytes have arrived, because those bytes decide
 * between a zlib header and raw data. feed drops what zlib has already read and points the stream
 * at the new buffer.
 */
#include "library/Inflater.h"

#include "core/Error.h"

#include <zlib.h>

namespace {

// zlib's window bits: a gzip header, a zlib header, or none.
constexpr int gzipBits = MAX_WBITS + 16;
constexpr int zlibBits = MAX_WBITS;
constexpr int rawBits = -MAX_WBITS;

QString zlibReason(const z_stream& stream, int code)
{
    return QString::fromUtf8(stream.msg ? stream.msg : zError(code));
}

} // namespace

// The name is trimmed and lowercased, so " GZip " still matches; any other name yields null.
std::unique_ptr<Inflater> Inflater::forEncoding(QByteArrayView encoding)
{
    const QByteArray name = encoding.trimmed().toByteArray().toLower();
    if (name == "gzip" || name == "x-gzip")
        return std::unique_ptr<Inflater>(new Inflater(Format::gzip));
    if (name == "deflate")
        return std::unique_ptr<Inflater>(new Inflater(Format::deflate));
    return nullptr;
}

Inflater::Inflater(Format format) : m_format(format), m_stream(std::make_unique<z_stream>())
{
    if (m_format == Format::gzip)
        begin();
}

Inflater::~Inflater()
{
    if (m_begun)
        inflateEnd(m_stream.get());
}

void Inflater::begin()
{
    int bits = gzipBits;
    if (m_format == Format::deflate) {
        // A zlib header is two bytes whose value is a multiple of 31, the first naming the deflate method.
        const auto first = static_cast<unsigned char>(m_input.at(0));
        const auto second = static_cast<unsigned char>(m_input.at(1));
        // Example: 0x78 0x9c has low nibble 8, which is Z_DEFLATED, and 0x789c is 30876, which is
        // 31 times 996, so zlib framing is used; other bytes mean raw deflate.
        bits = (first & 0x0f) == Z_DEFLATED && (first * 256 + second) % 31 == 0 ? zlibBits : rawBits;
    }
    if (inflateInit2(m_stream.get(), bits) != Z_OK)
        throw Error(QStringLiteral("zlib could not start."));
    m_begun = true;
    m_stream->next_in = reinterpret_cast<Bytef*>(m_input.data());
    m_stream->avail_in = uInt(m_input.size());
}

void Inflater::feed(const QByteArray& compressed)
{
    if (compressed.isEmpty())
        return;
    m_fed = true;
    // Before begin, zlib has read nothing, so the whole buffer is kept.
    const qsizetype left = m_begun ? qsizetype(m_stream->avail_in) : m_input.size();
    // What zlib has not read yet moves to the front; what it read is dropped.
    m_input = m_input.right(left) + compressed;
    if (m_begun) {
        // Joining the buffers may move m_input, so next_in has to point at it again.
        m_stream->next_in = reinterpret_cast<Bytef*>(m_input.data());
        m_stream->avail_in = uInt(m_input.size());
    }
}

bool Inflater::hasInput() const
{
    // Before begin, two bytes are needed to choose the framing.
    return m_begun ? m_stream->avail_in > 0 : m_input.size() >= 2;
}

bool Inflater::complete() const
{
    return !m_fed || (m_ended && !hasInput());
}

QByteArray Inflater::take(qsizetype max)
{
    if (!m_begun) {
        if (m_input.size() < 2)
            return {};
        begin();
    }
    QByteArray out(max, Qt::Uninitialized);
    z_stream& stream = *m_stream;
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(max);
    while (stream.avail_out > 0 && stream.avail_in > 0) {
        if (m_ended) {
            // Another member follows.
            inflateReset(&stream);
            m_ended = false;
        }
        const int code = inflate(&stream, Z_NO_FLUSH);
        if (code == Z_STREAM_END)
            m_ended = true;
        else if (code == Z_BUF_ERROR)
            break; // no progress possible for now
        else if (code != Z_OK)
            throw Error(zlibReason(stream, code == Z_NEED_DICT ? Z_DATA_ERROR : code));
    }
    const qsizetype produced = max - qsizetype(stream.avail_out);
    out.truncate(produced);
    m_inflated += produced;
    return out;
}

#include "TileRoutes.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <malloc.h>
#include <mutex>
#include <numbers>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int side = 512;

struct Palette {
    QRgb land;
    QRgb water;
    QRgb grid;
};

// Positive over land: a few waves across the world make coasts at every level.
double landness(double u, double v)
{
    constexpr double tau = 2 * std::numbers::pi;
    return std::sin(u * tau * 3 + 1.3) * std::cos(v * tau * 2) + 0.45 * std::sin(u * tau * 11 + v * tau * 7) +
           0.2 * std::cos(u * tau * 37 - v * tau * 29) + 0.15;
}

QByteArray drawTile(bool dark, int z, int x, int y)
{
    const Palette palette = dark ? Palette{qRgb(0x26, 0x2a, 0x30), qRgb(0x15, 0x19, 0x1e), qRgb(0x31, 0x36, 0x3d)}
                                 : Palette{qRgb(0xf2, 0xef, 0xe9), qRgb(0xc8, 0xd7, 0xe4), qRgb(0xe0, 0xdc, 0xd4)};
    // The wave sum is sampled every few pixels and interpolated between: smooth coasts at a fraction of the cost.
    constexpr int step = 4;
    constexpr int samples = side / step + 1;
    std::vector<double> grid(samples * samples);
    const double count = std::exp2(z);
    for (int j = 0; j < samples; ++j)
        for (int i = 0; i < samples; ++i)
            grid[static_cast<std::size_t>(j * samples + i)] =
                landness((x + double(i * step) / side) / count, (y + double(j * step) / side) / count);
    QImage image(side, side, QImage::Format_RGB32);
    for (int py = 0; py < side; ++py) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        const int j = py / step;
        const double fy = double(py % step) / step;
        for (int px = 0; px < side; ++px) {
            const int i = px / step;
            const double fx = double(px % step) / step;
            const auto at = [&](int di, int dj) { return grid[static_cast<std::size_t>((j + dj) * samples + i + di)]; };
            const double value =
                (at(0, 0) * (1 - fx) + at(1, 0) * fx) * (1 - fy) + (at(0, 1) * (1 - fx) + at(1, 1) * fx) * fy;
            const bool gridLine = px % 128 == 0 || py % 128 == 0;
            line[px] = gridLine ? palette.grid : value > 0 ? palette.land : palette.water;
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Tiles are public, so what drawing them costs is bounded: a few are drawn at once and some more wait for their
// turn, the rest are told to come back later; drawn tiles are kept up to a byte bound, since the map
// asks for the same ones again and again; and once a burst is over its memory goes back to the system.
class TileDesk {
public:
    static constexpr int drawing = 2;
    // One application asks for at most six at once (one connection pool); a few of them side by side are served
    // whole, which matters since a map shows a tile it was refused as missing.
    static constexpr int waiting = 32;
    static constexpr qsizetype keptBytes = 16 << 20;

    static TileDesk& instance()
    {
        static TileDesk desk;
        return desk;
    }

    std::optional<QByteArray> tile(bool dark, int z, int x, int y)
    {
        const QString key = u"%1/%2/%3/%4"_s.arg(dark).arg(z).arg(x).arg(y);
        std::unique_lock lock(m_mutex);
        if (const auto it = m_kept.constFind(key); it != m_kept.cend())
            return it.value();
        if (m_drawing >= drawing && m_waiting >= waiting)
            return std::nullopt;
        ++m_waiting;
        m_turn.wait(lock, [this] { return m_drawing < drawing; });
        --m_waiting;
        if (const auto it = m_kept.constFind(key); it != m_kept.cend()) {
            m_turn.notify_one();
            return it.value();
        }
        ++m_drawing;
        lock.unlock();
        QByteArray png = drawTile(dark, z, x, y);
        lock.lock();
        --m_drawing;
        keep(key, png);
        // Each drawing's image and encoder buffers are freed, yet the allocator keeps them for a next burst.
        ++m_drawnSinceTrim;
        const bool over = m_drawing == 0 && m_waiting == 0 && m_drawnSinceTrim >= 16;
        if (over)
            m_drawnSinceTrim = 0;
        lock.unlock();
        m_turn.notify_one();
        if (over)
            ::malloc_trim(0);
        return png;
    }

private:
    void keep(const QString& key, const QByteArray& png)
    {
        if (m_kept.contains(key))
            return;
        while (!m_order.empty() && m_bytes + png.size() > keptBytes) {
            m_bytes -= m_kept.take(m_order.front()).size();
            m_order.pop_front();
        }
        m_kept.insert(key, png);
        m_order.push_back(key);
        m_bytes += png.size();
    }

    std::mutex m_mutex;
    std::condition_variable m_turn;
    int m_drawing = 0;
    int m_waiting = 0;
    int m_drawnSinceTrim = 0;
    QHash<QString, QByteArray> m_kept;
    std::deque<QString> m_order; // of m_kept, oldest first
    qsizetype m_bytes = 0;
};

} // namespace

namespace TileRoutes {

bool isTile(const Route& route)
{
    return route.is("GET", {"tiles", "*", "*", "*", "*"});
}

std::optional<Answer> handle(const Route& route)
{
    QStringList parts;
    if (!route.is("GET", {"tiles", "*", "*", "*", "*"}, &parts))
        return std::nullopt;
    const QString style = parts.at(0);
    if (style != u"light_all" && style != u"dark_all")
        return Reply::notFound();
    QString last = parts.at(3);
    if (!last.endsWith(u"@2x.png"))
        return Reply::notFound();
    last.chop(7);
    bool zOk = false, xOk = false, yOk = false;
    const int z = parts.at(1).toInt(&zOk);
    const int x = parts.at(2).toInt(&xOk);
    const int y = last.toInt(&yOk);
    if (!zOk || !xOk || !yOk || z < 0 || z > 22 || x < 0 || y < 0 || x >= (1 << z) || y >= (1 << z))
        return Reply::notFound();
    std::optional<QByteArray> png = TileDesk::instance().tile(style == u"dark_all", z, x, y);
    if (!png) {
        Answer busy = Reply::error(503, u"The map is busy; ask again in a moment."_s);
        busy.headers.insert(u"Retry-After"_s, u"1"_s);
        return busy;
    }
    Answer answer;
    answer.body = *png;
    answer.contentType = u"image/png"_s;
    answer.headers.insert(u"Cache-Control"_s, u"public, max-age=604800"_s);
    return answer;
}

} // namespace TileRoutes

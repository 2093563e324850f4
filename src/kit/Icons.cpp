/*
 * Turns symbol names into tinted icons drawn from SVG resources. A fixed table maps each symbol to
 * a drawing file, and drawingFile resolves it. render rasterizes the SVG at device size and floods
 * it with the colour. pixmap caches each result in QPixmapCache, keyed by name, colour, size and
 * ratio. TintedIconEngine holds only a name and a colour, so QIcon asks it for pixmaps or painting
 * on demand; it dims the disabled mode and exposes "colour|name" as its icon name, which drawingOf
 * parses back.
 */
#include "kit/Icons.h"

#include "kit/KitLog.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QImageReader>

// Outside any namespace, as Q_INIT_RESOURCE requires. The resources live in a static library: without this
// call the linker may drop them.
static void initIconResources()
{
    // The static's initializer runs once per process, so the resources are registered once; later
    // calls only touch the flag.
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    // The flag exists only to force the one-time call.
    Q_UNUSED(done);
}

namespace {

// Symbol name → file in resources/icons (":/icons/<file>.svg"). Several symbols may share one drawing.
const QHash<QString, QString>& table()
{
    // Built on the first call and matched exactly; "person.circle" and "person.crop.circle" share
    // one drawing, as do both folder question-mark symbols.
    static const QHash<QString, QString> map = {
        {QStringLiteral("airplane"), QStringLiteral("plane")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("refresh")},
        {QStringLiteral("arrow.down.to.line"), QStringLiteral("arrow-bar-to-down")},
        {QStringLiteral("arrow.up.and.down"), QStringLiteral("arrows-vertical")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("arrows-sort")},
        {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("circle-arrow-up-filled")},
        {QStringLiteral("arrow.up.to.line"), QStringLiteral("arrow-bar-to-up")},
        {QStringLiteral("backward.end.fill"), QStringLiteral("player-skip-back-filled")},
        {QStringLiteral("calendar"), QStringLiteral("calendar")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("circle-check")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle-check-filled")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("chevron.right.2"), QStringLiteral("chevrons-right")},
        {QStringLiteral("clock"), QStringLiteral("clock")},
        {QStringLiteral("cube.transparent"), QStringLiteral("cube")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("copy")},
        {QStringLiteral("ellipsis"), QStringLiteral("dots")},
        {QStringLiteral("equal.circle"), QStringLiteral("circle-equal")},
        {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("alert-circle-filled")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("alert-triangle-filled")},
        {QStringLiteral("eye"), QStringLiteral("eye")},
        {QStringLiteral("eye.slash"), QStringLiteral("eye-off")},
        {QStringLiteral("film"), QStringLiteral("movie")},
        {QStringLiteral("film.stack"), QStringLiteral("stack-2")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-plus")},
        {QStringLiteral("folder.badge.questionmark"), QStringLiteral("folder-question")},
        {QStringLiteral("forward.end.fill"), QStringLiteral("player-skip-forward-filled")},
        {QStringLiteral("gearshape"), QStringLiteral("settings")},
        {QStringLiteral("globe"), QStringLiteral("world")},
        {QStringLiteral("hourglass"), QStringLiteral("hourglass")},
        {QStringLiteral("info.circle"), QStringLiteral("info-circle")},
        {QStringLiteral("line.3.horizontal"), QStringLiteral("menu-2")},
        {QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("filter")},
        {QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("adjustments-horizontal")},
        {QStringLiteral("link"), QStringLiteral("link")},
        {QStringLiteral("link.badge.plus"), QStringLiteral("link-plus")},
        {QStringLiteral("list.bullet"), QStringLiteral("list")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("map"), QStringLiteral("map")},
        {QStringLiteral("mappin"), QStringLiteral("map-pin")},
        {QStringLiteral("minus"), QStringLiteral("minus")},
        {QStringLiteral("moon.stars.fill"), QStringLiteral("moon-stars")},
        {QStringLiteral("paintpalette"), QStringLiteral("palette")},
        {QStringLiteral("pause.fill"), QStringLiteral("player-pause-filled")},
        {QStringLiteral("pencil"), QStringLiteral("pencil")},
        {QStringLiteral("person.circle"), QStringLiteral("user-circle")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("user-circle")},
        {QStringLiteral("person.crop.circle.badge.questionmark"), QStringLiteral("user-question")},
        {QStringLiteral("photo"), QStringLiteral("photo")},
        {QStringLiteral("play.circle.fill"), QStringLiteral("circle-caret-right-filled")},
        {QStringLiteral("play.fill"), QStringLiteral("player-play-filled")},
        {QStringLiteral("play.rectangle"), QStringLiteral("play-rectangle")},
        {QStringLiteral("plus"), QStringLiteral("plus")},
        {QStringLiteral("questionmark.folder"), QStringLiteral("folder-question")},
        {QStringLiteral("rectangle.portrait"), QStringLiteral("rectangle-vertical")},
        {QStringLiteral("scissors"), QStringLiteral("scissors")},
        {QStringLiteral("scope"), QStringLiteral("focus-2")},
        {QStringLiteral("sdcard"), QStringLiteral("device-sd-card")},
        {QStringLiteral("sdcard.fill"), QStringLiteral("device-sd-card-filled")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkles")},
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("volume-off")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("volume")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("download")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("upload")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("layout-grid")},
        {QStringLiteral("stop.fill"), QStringLiteral("player-stop-filled")},
        {QStringLiteral("sun.horizon.fill"), QStringLiteral("sunset-2-filled")},
        {QStringLiteral("trash"), QStringLiteral("trash")},
        {QStringLiteral("tray"), QStringLiteral("inbox")},
        {QStringLiteral("video"), QStringLiteral("video")},
        {QStringLiteral("view.3d"), QStringLiteral("cube-3d-sphere")},
        {QStringLiteral("wifi.exclamationmark"), QStringLiteral("wifi-off")},
        {QStringLiteral("xmark"), QStringLiteral("x")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("circle-x-filled")},
    };
    return map;
}

// The drawing's resource file; empty (and said) for an unknown symbol. The drawings are read through the image
// reader's SVG format, which opens the SVG library when the first is drawn rather than at the program's start.
QString drawingFile(const QString& name)
{
    // An unknown name logs a warning and returns empty, which icon() and pixmap() both take to
    // mean no icon.
    const auto file = table().constFind(name);
    if (file == table().cend()) {
        qCWarning(kitLog, "Icons: no icon for the symbol \"%s\"", qPrintable(name));
        return {};
    }
    // Resources are registered only once a known symbol is first resolved.
    initIconResources();
    // For example, "trash" gives ":/icons/trash.svg".
    return QStringLiteral(":/icons/%1.svg").arg(*file);
}

// The drawing as an alpha mask, then filled with the colour: the SVGs draw in "currentColor".
QPixmap render(const QString& name, const QString& path, const QColor& color, QSize size, qreal dpr)
{
    // The format is named rather than guessed from the file's content.
    QImageReader reader(path, "svg");
    // The SVG is rasterized at device pixels, so a 16×16 icon at ratio 2 is read at 32×32 and
    // stays sharp rather than being upscaled.
    reader.setScaledSize(size * dpr);
    QImage image = reader.read();
    if (image.isNull()) {
        qCWarning(kitLog, "Icons: the icon file of \"%s\" does not load: %s", qPrintable(name),
                  qPrintable(reader.errorString()));
        return QPixmap();
    }
    // SourceIn needs an alpha channel to work on, so the image is brought to premultiplied ARGB
    // first.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        // SourceIn keeps the drawing's alpha at each pixel and takes the colour from the fill, so
        // the shape becomes a silhouette in that colour; a translucent colour multiplies into the
        // drawing's alpha.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // With the ratio set, a 32-pixel pixmap at ratio 2 lays out as 16 logical pixels.
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

class TintedIconEngine : public QIconEngine {
public:
    TintedIconEngine(QString name, QColor color) : m_name(std::move(name)), m_color(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // Disabled paints at 40% of the caller's opacity, which is restored afterwards so the
        // painter is left as it came.
        const qreal opacity = painter->opacity();
        if (mode == QIcon::Disabled)
            painter->setOpacity(opacity * 0.4);
        Icons::paint(*painter, rect, m_name, m_color);
        painter->setOpacity(opacity);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Without a scale, the pixmap is made at ratio 1.
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        QColor color = m_color;
        // Disabled pixmaps carry the dimming in the colour's alpha, so opaque black becomes alpha
        // 0.4 and gets its own cache key; Active and Selected use the colour unchanged, and the
        // state is ignored.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        return Icons::pixmap(m_name, color, size, scale);
    }

    // A clone shares nothing but the name and colour, since every drawing comes through the cache.
    QIconEngine* clone() const override { return new TintedIconEngine(m_name, m_color); }
    QString key() const override { return QStringLiteral("altivarden-tinted"); }
    // What drawingOf() reads back: the colour, then the symbol (which may hold any character but the first "|").
    QString iconName() override { return m_color.name(QColor::HexArgb) + u'|' + m_name; }

private:
    QString m_name;
    QColor m_color;
};

} // namespace

QStringList Icons::names()
{
    // A new list is built on every call, sorted alphabetically.
    QStringList list = table().keys();
    list.sort();
    return list;
}

std::optional<Icons::Drawing> Icons::drawingOf(const QIcon& icon)
{
    // QIcon reports its engine's iconName here, so only icons built by icon() have the
    // "colour|name" form.
    const QString name = icon.name();
    const qsizetype bar = name.indexOf(u'|');
    // indexOf finds the first bar; -1 (no bar) and 0 (no colour before it) are rejected, and the
    // rest must be a known symbol. "#ffff0000|trash" has its bar at 9 and yields "trash".
    if (bar <= 0 || !contains(name.mid(bar + 1)))
        return std::nullopt;
    // A colour text that does not parse also rejects the icon.
    const QColor color = QColor::fromString(QStringView(name).left(bar));
    if (!color.isValid())
        return std::nullopt;
    return Drawing{name.mid(bar + 1), color};
}

bool Icons::contains(const QString& name)
{
    return table().contains(name);
}

QIcon Icons::icon(const QString& name, const QColor& color)
{
    // An unknown symbol gives a null QIcon, with the warning already logged, rather than an engine
    // that draws nothing.
    if (drawingFile(name).isEmpty())
        return QIcon();
    return QIcon(new TintedIconEngine(name, color));
}

QPixmap Icons::pixmap(const QString& name, const QColor& color, QSize size, qreal devicePixelRatio)
{
    // A zero or negative size returns at once, before any lookup or warning.
    if (size.isEmpty())
        return QPixmap();
    // Opaque red "trash" at 16×16 and ratio 2 gives "icon:trash:ffff0000:16x16@2", so each colour,
    // size and ratio is cached on its own.
    const QString key = QStringLiteral("icon:%1:%2:%3x%4@%5")
                            .arg(name, QString::number(color.rgba(), 16))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio);
    QPixmap cached;
    // A hit skips the table lookup and the SVG read entirely.
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QString file = drawingFile(name);
    if (file.isEmpty())
        return QPixmap();
    cached = render(name, file, color, size, devicePixelRatio);
    // The cache may drop entries under its size limit; the next request then renders again.
    QPixmapCache::insert(key, cached);
    return cached;
}

void Icons::paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color)
{
    // Draws into the largest centred square: a 40×20 rectangle at the origin gives side 20, placed
    // at (10, 0).
    const qreal side = qMin(rect.width(), rect.height());
    const QRectF square(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // The target's own ratio is used; a painter with no device falls back to 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // qCeil rounds a fractional side up, so 19.5 asks for 20 pixels; the source rectangle then
    // scales it into the exact square.
    const QPixmap pm = pixmap(name, color, QSize(qCeil(side), qCeil(side)), dpr);
    // An unknown symbol or an SVG that fails to load draws nothing.
    if (!pm.isNull())
        painter.drawPixmap(square, pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
}

/*
 * Draws the clips grid from three lists held by its owner: groups hold positions in the shown
 * list, the shown list holds positions in the pool, and clipAt follows both steps to a clip.
 * setContent and setSelection only store pointers and repaint, so every paint, description and
 * tooltip looks the clip up again by position. requestThumbnails runs whenever the visible tiles
 * change and keeps one AuthedImage per distinct thumbnail address on screen, recording failed
 * loads in m_failedThumbnails. A tile draws its picture when one has arrived, a failure mark when
 * the load failed, and otherwise a spinner that m_spin turns while any of them waits.
 */
#include "clips/ClipsGrid.h"

#include "app/SuggestedBadge.h"
#include "kit/CardSurface.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/MediaPill.h"
#include "kit/SectionHeader.h"
#include "kit/Tint.h"
#include "kit/VideoFailure.h"
#include "library/APIClient.h"
#include "library/AuthedImage.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// tileHeight and paintTile share these spacings, so a change here moves the text and the row
// height together.
constexpr qreal tileRadius = 12;
constexpr qreal gap = 12;
constexpr qreal sectionSpacing = 14;
constexpr qreal textTop = 8;
constexpr qreal textSide = 11;
constexpr qreal textBottom = 10;
constexpr qreal textGap = 2;

SectionHeader sectionHeader(const Theme& theme)
{
    // headerHeight and paintHeader both build it from this one place, so the space set aside for a
    // header and the header drawn there always match.
    return {Font::title(16, theme), Font::mono(11), 6, textGap, 4};
}

QFont titleFont()
{
    return Font::system(13.5, QFont::DemiBold);
}

QFont lineFont()
{
    return Font::system(12);
}

QFont pillFont()
{
    return Font::mono(11, QFont::Medium);
}

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// m_theme is set from the widget before applyTheme runs, and the painters and describers are
// lambdas on this, so they read the lists current at the time they are called.
ClipsGrid::ClipsGrid(std::shared_ptr<const APIClient> client, QWidget* parent)
    : SectionedGrid(parent), m_client(std::move(client)), m_theme(Theme::of(this)), m_spin(viewport())
{
    setObjectName(u"clipsGrid"_s);
    applyTheme();
    setTilePainter([this](QPainter& p, const Tile& tile) { paintTile(p, tile); });
    setHeaderPainter([this](QPainter& p, int section, const QRectF& rect) { paintHeader(p, section, rect); });
    setAccessibleName(u"Clips"_s);
    setTileDescriber([this](const Index& index) { return describe(index); });
    setTileToolTip([this](const Index& index) { return thumbnailFailure(index); });
    setHeaderDescriber([this](int section) {
        // The section is checked against the group count because the base grid may ask before
        // setContent or after the groups have shrunk.
        return m_groups && section < m_groups->size() ? Access{(*m_groups)[section].label, (*m_groups)[section].summary}
                                                      : Access{};
    });
    connect(this, &SectionedGrid::visibleTilesChanged, this, &ClipsGrid::requestThumbnails);
    connect(this, &SectionedGrid::tileClicked, this, [this](Index index, Qt::KeyboardModifiers) {
        // A click on a tile whose section or item is out of range maps to -1 and emits nothing.
        if (const qsizetype position = positionAt(index); position >= 0)
            Q_EMIT tileActivated(position);
    });
}

ClipsGrid::~ClipsGrid() = default;

// A tile is a 16:9 picture over two text lines; a 240-wide tile has a 135-tall picture plus 20 of
// padding, plus the heights of the title and line fonts.
qreal ClipsGrid::tileHeight(qreal width)
{
    return width * 9 / 16 + textTop + QFontMetricsF(titleFont()).height() + textGap +
           QFontMetricsF(lineFont()).height() + textBottom;
}

qreal ClipsGrid::headerHeight(const Theme& theme)
{
    return sectionHeader(theme).height();
}

// Runs at construction and on every palette change, because the header height depends on the theme
// and feeds the layout metrics.
void ClipsGrid::applyTheme()
{
    m_theme = Theme::of(this);
    Metrics metrics;
    metrics.minTileWidth = 215;
    metrics.columnGap = gap;
    metrics.rowGap = gap;
    metrics.sectionGap = sectionSpacing;
    metrics.headerGap = sectionSpacing;
    metrics.headerHeight = headerHeight(m_theme);
    metrics.margins = QMargins(16, 0, 16, 16);
    // The grid asks this static function for the row height of each column width it lays out.
    metrics.tileHeight = &ClipsGrid::tileHeight;
    setMetrics(metrics);
}

bool ClipsGrid::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
    return SectionedGrid::event(event);
}

// Only the pointers are stored; pinnedHeaders is passed on to the base grid before the sections
// are rebuilt for the new groups.
void ClipsGrid::setContent(const QList<PoolClip>* all, const QList<qsizetype>* shown, const QList<ClipGroup>* groups,
                           bool pinnedHeaders)
{
    m_all = all;
    m_shown = shown;
    m_groups = groups;
    setPinnedHeaders(pinnedHeaders);
    rebuildSections();
}

void ClipsGrid::setSelection(bool selecting, const QSet<QString>* picked)
{
    // The picked set is read on each paint, so a caller that changes it must call this again to
    // get a repaint.
    m_selecting = selecting;
    m_picked = picked;
    refresh();
}

void ClipsGrid::rebuildSections()
{
    QList<int> counts;
    // With no groups there are no sections, and the grid shows nothing.
    if (m_groups)
        for (const ClipGroup& group : *m_groups)
            counts.append(int(group.items.size()));
    setSections(counts, true);
    // New sections can bring other tiles on screen, so their thumbnails are asked for before the
    // repaint.
    requestThumbnails();
    refresh();
}

qsizetype ClipsGrid::positionAt(const Index& index) const
{
    if (!m_groups || index.section < 0 || index.section >= m_groups->size())
        return -1;
    const QList<qsizetype>& items = (*m_groups)[index.section].items;
    // Returns the group's stored position, which indexes the shown list and not the pool.
    return index.item >= 0 && index.item < items.size() ? items[index.item] : -1;
}

std::optional<SectionedGrid::Index> ClipsGrid::indexOf(qsizetype position) const
{
    if (!m_groups)
        return std::nullopt;
    // A linear search across every group; the first group holding the position wins.
    for (int s = 0; s < m_groups->size(); ++s) {
        const QList<qsizetype>& items = (*m_groups)[s].items;
        if (const qsizetype i = items.indexOf(position); i >= 0)
            return Index{s, int(i)};
    }
    return std::nullopt;
}

const PoolClip* ClipsGrid::clipAt(qsizetype position) const
{
    if (!m_all || !m_shown || position < 0 || position >= m_shown->size())
        return nullptr;
    const qsizetype at = (*m_shown)[position];
    // The shown entry is checked against the pool too, since the two lists are separate pointers
    // set by the caller.
    return at >= 0 && at < m_all->size() ? &(*m_all)[at] : nullptr;
}

QUrl ClipsGrid::thumbnailUrl(const PoolClip& clip) const
{
    // A path that makes no valid address leaves the tile's spinner, as a picture that never came.
    return QUrl(m_client->baseString() + u'/' + ClipGrouping::thumbnailPath(clip), QUrl::TolerantMode);
}

QList<QUrl> ClipsGrid::wantedThumbnails() const
{
    return m_images.keys();
}

bool ClipsGrid::thumbnailsPending() const
{
    return std::any_of(m_images.begin(), m_images.end(), [this](const AuthedImage* image) {
        // A failed load has a null image as well, so it is counted as pending only while it is not
        // marked failed.
        return image->image().isNull() && !m_failedThumbnails.contains(image->url());
    });
}

void ClipsGrid::requestThumbnails()
{
    QHash<QUrl, AuthedImage*> keep;
    // Each pass builds a new map from the visible tiles alone; tiles showing the same address
    // share one image.
    for (const Index& index : visibleTiles()) {
        const PoolClip* clip = clipAt(positionAt(index));
        if (!clip)
            continue;
        const QUrl url = thumbnailUrl(*clip);
        if (!url.isValid() || keep.contains(url))
            continue;
        // Taking an image out of m_images keeps it alive; whatever is left in m_images afterwards
        // is off screen.
        AuthedImage* image = m_images.take(url);
        if (!image) {
            image = new AuthedImage(m_client, url, this);
            connect(image, &AuthedImage::imageChanged, this, [this, url] {
                m_failedThumbnails.remove(url);
                viewport()->update();
            });
            // A thumbnail that cannot be loaded says so instead of spinning; scrolled back, it is asked again.
            connect(image, &AuthedImage::failed, this, [this, url] {
                m_failedThumbnails.insert(url);
                viewport()->update();
            });
            // A new load starts without a failure mark, even if an earlier image for this address
            // had failed.
            m_failedThumbnails.remove(url);
            image->start();
        }
        keep.insert(url, image);
    }
    // Pictures scrolled away stop loading; the shared cache keeps what already came.
    // Later: its own imageChanged may be what led here.
    for (AuthedImage* gone : std::as_const(m_images))
        gone->deleteLater();
    m_images = std::move(keep);
    // Failure marks are kept only for addresses still held, so an address scrolled away and back
    // starts clean.
    m_failedThumbnails.removeIf([this](const QUrl& url) { return !m_images.contains(url); });
}

SectionedGrid::Access ClipsGrid::describe(const Index& index) const
{
    const PoolClip* clip = clipAt(positionAt(index));
    if (!clip)
        return {};
    // The description is "Suggested" only for clips marked auto; a clip with isAuto unset counts
    // as not auto.
    Access access{ClipGrouping::spokenTile(*clip), clip->isAuto.value_or(false) ? u"Suggested"_s : QString(),
                  u"Open"_s};
    if (const QString failure = thumbnailFailure(index); !failure.isEmpty())
        access.description = access.description.isEmpty() ? failure : access.description + u". "_s + failure;
    if (m_selecting) {
        // selected is set only in selection mode, so outside it the accessible state carries no
        // selection at all.
        access.selected = m_picked && m_picked->contains(clip->identity());
        access.action = *access.selected ? u"Deselect"_s : u"Select"_s;
    }
    return access;
}

QString ClipsGrid::thumbnailFailure(const Index& index) const
{
    const PoolClip* clip = clipAt(positionAt(index));
    const QUrl url = clip ? thumbnailUrl(*clip) : QUrl();
    const AuthedImage* image = m_images.value(url);
    // An address with no held image, or one loading normally, gives no message and no tooltip.
    if (!image || !m_failedThumbnails.contains(url))
        return {};
    return VideoFailure::line(image->failure(), VideoFailure::Subject::picture);
}

void ClipsGrid::paintEvent(QPaintEvent* event)
{
    // The background is filled before the base grid paints the tiles over it.
    QPainter(viewport()).fillRect(viewport()->rect(), m_theme.screenBg);
    SectionedGrid::paintEvent(event);
    // The spinners of tiles still waiting for their picture turn while any is on screen.
    m_spin.setRunning(thumbnailsPending());
}

void ClipsGrid::paintTile(QPainter& painter, const Tile& tile)
{
    const PoolClip* clip = clipAt(positionAt(tile.index));
    if (!clip)
        return;
    // A tile counts as picked only in selection mode, so an old picked set does not outline tiles
    // once selection ends.
    const bool picked = m_selecting && m_picked && m_picked->contains(clip->identity());
    const QRectF card = tile.rect;
    CardSurface::paint(painter, card, m_theme, tileRadius, [&](QPainter& p) {
        // The picture box runs the card's full width at 16:9, matching the height tileHeight
        // reserves.
        const QRectF box(card.left(), card.top(), card.width(), card.width() * 9 / 16);
        paintThumbnail(p, box, *clip, picked);
        const qreal width = card.width() - 2 * textSide;
        const QFont title = titleFont();
        const QFont line = lineFont();
        const qreal titleHeight = QFontMetricsF(title).height();
        const QRectF titleRect(card.left() + textSide, box.bottom() + textTop, width, titleHeight);
        p.setFont(title);
        p.setPen(m_theme.text);
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(title).elidedText(ClipGrouping::tileTitle(*clip), Qt::ElideRight, width));
        p.setFont(line);
        p.setPen(m_theme.faint);
        p.drawText(QRectF(titleRect.left(), titleRect.bottom() + textGap, width, QFontMetricsF(line).height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(line).elidedText(ClipGrouping::placeDateLine(*clip), Qt::ElideRight, width));
    });
    if (picked) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_theme.act, 2.5));
        painter.setBrush(Qt::NoBrush);
        // The outline is inset by half its 2.5 pen width, and its radius shrinks by the same
        // amount, so the whole stroke stays inside the card's rounded edge.
        painter.drawPath(roundedRect(card.adjusted(1.25, 1.25, -1.25, -1.25), tileRadius - 1.25));
    }
}

void ClipsGrid::paintThumbnail(QPainter& p, const QRectF& box, const PoolClip& clip, bool picked)
{
    // The shade fills the box first, so the failure mark and spinner show on it and any gap around
    // a picture is covered.
    p.fillRect(box, m_theme.mediaShade);
    const AuthedImage* image = m_images.value(thumbnailUrl(clip));
    if (image && !image->image().isNull()) {
        // Fills the box, cropped to its shape.
        const QImage& picture = image->image();
        // Crops the centre of the picture to the box's shape: a 640×480 picture in a 16:9 box
        // gives a 640×360 source starting 60 rows down.
        const QSizeF source = QSizeF(box.size()).scaled(picture.size(), Qt::KeepAspectRatio);
        const QRectF crop((picture.width() - source.width()) / 2, (picture.height() - source.height()) / 2,
                          source.width(), source.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, picture, crop);
    } else if (m_failedThumbnails.contains(thumbnailUrl(clip))) {
        VideoFailure::paintPicture(p, box, Tint::alpha(m_theme.onMedia, int(0.7 * 255)));
    } else {
        const QRectF ring(box.center() - QPointF(9, 9), QSizeF(18, 18));
        // The spinner's angle comes from m_spin, which paintEvent keeps running only while some
        // tile is pending.
        BusyIndicator::paint(p, ring, m_theme.onMedia, BusyIndicator::arc(2), m_spin.angle());
    }
    p.setRenderHint(QPainter::Antialiasing);
    if (clip.isAuto.value_or(false))
        SuggestedBadge::paintBadge(p, QRectF(box.topLeft() + QPointF(7, 7), SuggestedBadge::badgeSize()));

    MediaPill::paint(p, box, ClipGrouping::durationPill(clip), pillFont(), 6, 5, qRound(0.62 * 255), m_theme);

    if (m_selecting) {
        // A 22-pixel circle set 6 pixels in from the picture's top-right corner, filled in the
        // accent colour when picked.
        const QRectF marker(box.right() - 6 - 22, box.top() + 6, 22, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(picked ? m_theme.act : Tint::alpha(m_theme.mediaShade, qRound(0.35 * 255)));
        p.drawEllipse(marker);
        p.setPen(QPen(m_theme.onMedia, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(marker.adjusted(1, 1, -1, -1));
        Icons::paint(p, QRectF(marker.center() - QPointF(6, 6), QSizeF(12, 12)), u"checkmark"_s, m_theme.onMedia);
    }
}

void ClipsGrid::paintHeader(QPainter& painter, int section, const QRectF& rect)
{
    // Sections past the group count draw nothing, as the groups can change between layout and
    // paint.
    if (!m_groups || section >= m_groups->size())
        return;
    const ClipGroup& group = (*m_groups)[section];
    sectionHeader(m_theme).paint(painter, rect, metrics().margins, m_theme, group.label, group.summary);
}

/*
 * Shows the stories list as a row of filter chips above a grid of story cards, with a notice
 * instead of the grid when the filter keeps nothing. rebuild() copies the filtered store entries
 * into m_shown, which the painter, describer, tooltip and click handlers all index by tile item.
 * Covers load through hidden AuthedAsyncImage loaders kept in m_covers by URL, only for cards on
 * screen, and each finished or failed load repaints the grid. Mouse releases on a card's play
 * button are noted so a click plays the latest render instead of opening the story.
 */
#include "stories/StoryCardsGrid.h"

#include "app/AuthedAsyncImage.h"
#include "kit/Accessibility.h"
#include "kit/CardSurface.h"
#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/MediaPill.h"
#include "kit/SectionedGrid.h"
#include "kit/Theme.h"
#include "kit/Tint.h"
#include "kit/VideoFailure.h"
#include "library/APIClient.h"
#include "stories/ReelsStore.h"
#include "stories/StoryCardFacts.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace StoryCardFacts;

namespace {

constexpr qreal cardRadius = 16;
// Fill of the "V" badge that marks a card whose cover clip is vertical.
const QColor verticalBadge(0xA3, 0x71, 0xF7);

constexpr qreal textPad = 12;
constexpr qreal textZoneHeight = textPad * 2 + 20 + 3 + 15 + 3 + 4 + 18;

// A filled rounded rectangle without outline, used for the vertical badge.
void paintPill(QPainter& p, const QRectF& rect, const QColor& fill, qreal radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect, radius, radius);
}

} // namespace

StoryCardsGrid::StoryCardsGrid(std::shared_ptr<ReelsStore> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* chips = new QWidget(this);
    m_chipRow = new QHBoxLayout(chips);
    m_chipRow->setContentsMargins(16, 2, 16, 2);
    m_chipRow->setSpacing(6);
    // One checkable-looking button per filter, kept in m_chips under its key so styleChips() and
    // chip() can reach it.
    for (const HubFilter& filter : hubFilters()) {
        auto* chip = new QPushButton(filter.label, chips);
        chip->setObjectName(u"chip-"_s + filter.key);
        Accessibility::setChoice(chip, QAccessible::RadioButton);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(30);
        FocusRing::setShape(chip, FocusRing::capsule());
        // The filter is applied here before hubFilterChosen reports the key.
        connect(chip, &QPushButton::clicked, this, [this, key = filter.key] {
            setHubFilter(key);
            Q_EMIT hubFilterChosen(key);
        });
        m_chipRow->addWidget(chip);
        m_chips.insert(filter.key, chip);
    }
    // The stretch keeps the chips packed to the left.
    m_chipRow->addStretch(1);
    column->addWidget(chips);

    // Takes the grid's place when the filter keeps no story; rebuild() shows exactly one of the
    // two.
    m_nothingBox = new QWidget(this);
    auto* box = new QVBoxLayout(m_nothingBox);
    box->setContentsMargins(0, 44, 0, 44);
    m_nothing = new QLabel(u"Nothing here — try another filter."_s, m_nothingBox);
    m_nothing->setObjectName(u"nothingHere"_s);
    m_nothing->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_nothing->setFont(Font::system(14));
    box->addWidget(m_nothing);
    box->addStretch(1);
    column->addWidget(m_nothingBox, 1);

    m_grid = new SectionedGrid(this);
    m_grid->setObjectName(u"storyCards"_s);
    m_grid->setFrameShape(QFrame::NoFrame);
    // Each tile's item is an index into m_shown.
    m_grid->setTilePainter(
        [this](QPainter& p, const SectionedGrid::Tile& tile) { paintCard(p, tile.rect, tile.index.item); });
    m_grid->setAccessibleName(u"Stories"_s);
    m_grid->setTileDescriber([this](const SectionedGrid::Index& index) { return describe(index.item); });
    m_grid->setTileToolTip([this](const SectionedGrid::Index& index) { return coverFailure(index.item); });
    // The viewport gets the mouse events and the grid itself the key presses; eventFilter() uses
    // both.
    m_grid->viewport()->installEventFilter(this);
    m_grid->installEventFilter(this);
    // A click or Return, Enter or Space on the keyboard's card opens the story; a click on the play button plays.
    connect(m_grid, &SectionedGrid::tileClicked, this, [this](SectionedGrid::Index index) {
        // Taken and cleared on every click, so a release on a play button counts for that one
        // click only.
        const std::optional<int> play = std::exchange(m_releasedOnPlay, std::nullopt);
        // Guards against a click that arrives for a tile m_shown no longer has.
        if (index.item < 0 || index.item >= m_shown.size())
            return;
        // Copied, so the emitted value does not depend on m_shown staying as it is.
        const ProjectSummary summary = m_shown.at(index.item);
        const QList<RenderEntry> videos = m_store->rendersFor(summary.id);
        // Plays only when the release lay on this same card's play button and the story has a
        // render; keyboard activation, which clears the note, always opens the story.
        if (play == index.item && !videos.isEmpty())
            Q_EMIT watchVideo(videos.first());
        else
            Q_EMIT openStory(summary);
    });
    connect(m_grid, &SectionedGrid::tileContextMenuRequested, this,
            [this](SectionedGrid::Index index, const QPoint& pos) { openMenu(index.item, pos); });
    // Scrolling or resizing changes which cards show, so covers are loaded and dropped again.
    connect(m_grid, &SectionedGrid::visibleTilesChanged, this, &StoryCardsGrid::wantCovers);
    column->addWidget(m_grid, 1);
    // Metrics are set before the first rebuild so the first layout uses them.
    applyMetrics();
    rebuild();
}

QPushButton* StoryCardsGrid::chip(const QString& key) const
{
    return m_chips.value(key);
}

void StoryCardsGrid::setHubFilter(const QString& filter)
{
    m_filter = filter;
    rebuild();
}

void StoryCardsGrid::applyMetrics()
{
    SectionedGrid::Metrics metrics;
    // At the narrowest tile of 240 the cover is 135 high and the whole tile 222.
    metrics.minTileWidth = 240;
    metrics.columnGap = metrics.rowGap = 14;
    metrics.margins = QMargins(16, 12, 16, 40);
    // A 16:9 cover over the fixed text zone; a width of 320 gives 180 + 87 = 267.
    metrics.tileHeight = [](qreal width) { return width * 9 / 16 + textZoneHeight; };
    m_grid->setMetrics(metrics);
}

void StoryCardsGrid::rebuild()
{
    // Everything that follows indexes this list, so it is replaced first.
    m_shown = filteredSummaries(*m_store, m_filter);
    styleChips();
    m_nothingBox->setVisible(m_shown.isEmpty());
    m_grid->setVisible(!m_shown.isEmpty());
    // All shown cards go in a single section, section 0.
    m_grid->setSections({int(m_shown.size())}, false);
    m_grid->refresh();
    // A new filter may put different stories on screen, so the wanted covers change.
    wantCovers();
}

void StoryCardsGrid::styleChips()
{
    const Theme theme = Theme::of(this);
    for (auto it = m_chips.begin(); it != m_chips.end(); ++it) {
        // Only the chip whose key equals m_filter is styled as chosen; a filter matching no chip
        // leaves all plain while all stories show.
        const bool chosen = it.key() == m_filter;
        it.value()->setFont(Font::system(13, chosen ? QFont::DemiBold : QFont::Normal));
        // The theme colours are written into the style sheet, so they do not follow a palette
        // change by themselves; changeEvent() calls this again.
        it.value()->setStyleSheet(
            u"QPushButton { padding: 0 12px; border-radius: 15px; border: 1px solid %1;"
            " background: %2; color: %3; }"_s.arg((chosen ? theme.filterAccent : theme.hairline).name(QColor::HexArgb),
                                                  (chosen ? theme.filterTint : theme.surface2).name(QColor::HexArgb),
                                                  (chosen ? theme.filterAccent : theme.muted).name(QColor::HexArgb)));
        // Also exposed as a property and to accessibility, so the choice can be read without the
        // style.
        it.value()->setProperty("chosen", chosen);
        Accessibility::setChosen(it.value(), chosen);
    }
    QPalette palette = m_nothing->palette();
    palette.setColor(QPalette::WindowText, theme.muted);
    m_nothing->setPalette(palette);
}

void StoryCardsGrid::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change restyles the chips and repaints the cards, whose colours come from the
    // theme at paint time.
    if (event->type() == QEvent::PaletteChange) {
        styleChips();
        m_grid->refresh();
    }
}

QUrl StoryCardsGrid::coverUrl(const ProjectSummary& summary) const
{
    // No cover path gives an empty, invalid URL, which paintCard draws as "no clips yet".
    const std::optional<QString> path = thumbPath(summary, coverClip(summary, m_store->pool()));
    if (!path)
        return {};
    // A thumb path "flights/F1/thumb.jpg" becomes the client's base string, "/", then that path.
    return QUrl(m_store->client()->baseString() + u'/' + *path);
}

void StoryCardsGrid::wantCovers()
{
    // Only the cards on screen load; the loaders are hidden views that share the process-wide image cache.
    QSet<QUrl> wanted;
    // The bound check skips visible tiles beyond a list that has just shrunk; covers shared by
    // several stories are loaded once, as the set is keyed by URL.
    for (const SectionedGrid::Index& index : m_grid->visibleTiles())
        if (index.item < m_shown.size())
            if (const QUrl url = coverUrl(m_shown.at(index.item)); url.isValid())
                wanted.insert(url);
    // Loaders for covers no longer on screen are dropped; the rest are kept as they are.
    for (auto it = m_covers.begin(); it != m_covers.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        // Later: its own imageChanged may be what led here.
        if (AuthedAsyncImage* gone = it.value().data()) {
            gone->hide();
            gone->deleteLater();
        }
        // The entry is erased even when its loader is already gone.
        it = m_covers.erase(it);
    }
    for (const QUrl& url : std::as_const(wanted)) {
        if (m_covers.contains(url))
            continue;
        auto* load = new AuthedAsyncImage(m_store->client(), url, false, this);
        // Zero size and no mouse input: the loader is never seen or clicked, only its image is
        // read.
        load->setGeometry(0, 0, 0, 0);
        load->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Either outcome repaints the grid, which then draws the image or the failure mark.
        connect(load, &AuthedAsyncImage::imageChanged, m_grid, &SectionedGrid::refresh);
        connect(load, &AuthedAsyncImage::failed, m_grid, &SectionedGrid::refresh);
        m_covers.insert(url, load);
        load->show();
    }
}

QRectF StoryCardsGrid::playButtonRect(const QRectF& tile) const
{
    const qreal size = 42;
    // For a tile 320 wide the cover is 320 by 180 and the 42-square button sits at (139, 69) from
    // the tile's corner.
    const QRectF cover(tile.topLeft(), QSizeF(tile.width(), tile.width() * 9 / 16));
    return QRectF(cover.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
}

SectionedGrid::Access StoryCardsGrid::describe(int index) const
{
    if (index < 0 || index >= m_shown.size())
        return {};
    const ProjectSummary& summary = m_shown.at(index);
    const StateLine state = stateLine(*m_store, summary);
    QStringList details{state.text};
    if (state.shared)
        details << u"shared"_s;
    if (state.stale)
        details << u"stale"_s;
    const std::optional<PoolClip> cover = coverClip(summary, m_store->pool());
    if (cover && cover->vertical.value_or(false))
        details << u"vertical"_s;
    const QList<RenderEntry> videos = m_store->rendersFor(summary.id);
    if (!videos.isEmpty() && videos.first().duration)
        details << durationText(*videos.first().duration);
    // Name, then details such as "3 videos, shared, stale, vertical, 1:05", then the "Open"
    // action.
    SectionedGrid::Access access{summary.title + u", "_s + summary.subtitle(), details.join(u", "_s), u"Open"_s};
    if (const QString failure = coverFailure(index); !failure.isEmpty())
        access.description += u". "_s + failure;
    if (!videos.isEmpty()) {
        // The button's rect is taken from the tile's current place in section 0.
        const QRectF tile = m_grid->tileRect({0, index});
        // The renders are read again when the button is pressed; with the grid gone the list is
        // empty and nothing is emitted.
        access.buttons.append({u"Play the latest video"_s, QString(), playButtonRect(tile),
                               [self = QPointer(const_cast<StoryCardsGrid*>(this)), id = summary.id] {
                                   const QList<RenderEntry> latest =
                                       self ? self->m_store->rendersFor(id) : QList<RenderEntry>();
                                   if (!latest.isEmpty())
                                       Q_EMIT self->watchVideo(latest.first());
                               }});
    }
    return access;
}

QString StoryCardsGrid::coverFailure(int index) const
{
    if (index < 0 || index >= m_shown.size())
        return {};
    const AuthedAsyncImage* cover = m_covers.value(coverUrl(m_shown.at(index))).data();
    // A missing loader, a loaded image or a load still running all give an empty string.
    if (!cover || !cover->image().isNull() || !cover->hasFailed())
        return {};
    return VideoFailure::line(cover->failure(), VideoFailure::Subject::picture);
}

void StoryCardsGrid::paintCard(QPainter& p, const QRectF& rect, int index)
{
    if (index >= m_shown.size())
        return;
    const ProjectSummary& summary = m_shown.at(index);
    const Theme theme = Theme::of(this);
    const std::optional<PoolClip> cover = coverClip(summary, m_store->pool());
    const bool vertical = cover && cover->vertical.value_or(false);
    const QList<RenderEntry> videos = m_store->rendersFor(summary.id);
    const QUrl url = coverUrl(summary);
    // The same 16:9 area as playButtonRect() and the tile height use.
    const QRectF coverRect(rect.topLeft(), QSizeF(rect.width(), rect.width() * 9 / 16));

    CardSurface::paint(p, rect, theme, cardRadius, [&](QPainter& c) {
        c.setRenderHint(QPainter::Antialiasing);
        // Without a loader for the URL the image is null and the card shows the placeholder.
        const QImage image = url.isValid() && m_covers.value(url) ? m_covers.value(url)->image() : QImage();
        if (!url.isValid()) {
            c.fillRect(coverRect, theme.surface2);
            c.setFont(Font::system(13));
            c.setPen(theme.faint);
            c.drawText(coverRect, Qt::AlignCenter, u"no clips yet"_s);
        } else if (image.isNull()) {
            c.fillRect(coverRect, AuthedAsyncImage::placeholderColor());
            // Above the play button, where the story has a video to play.
            const QRectF free =
                videos.isEmpty() ? coverRect
                                 : QRectF(coverRect.topLeft(), QPointF(coverRect.right(), playButtonRect(rect).top()));
            // The failure mark shows only once the load has failed, not while it runs.
            if (!coverFailure(index).isEmpty())
                VideoFailure::paintPicture(c, free, Tint::alpha(theme.onMedia, int(0.7 * 255)));
        } else if (vertical) {
            c.fillRect(coverRect, AuthedAsyncImage::placeholderColor());
            // A vertical cover is fitted whole inside the 16:9 area, with placeholder colour at
            // its sides.
            const QSizeF fitted = QSizeF(image.size()).scaled(coverRect.size(), Qt::KeepAspectRatio);
            c.drawImage(QRectF(coverRect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
        } else {
            // A landscape cover fills the area and is cropped: a 1080 by 1080 image on a 320 by
            // 180 cover becomes 320 by 320, with 70 cut off top and bottom.
            const QSizeF filled = QSizeF(image.size()).scaled(coverRect.size(), Qt::KeepAspectRatioByExpanding);
            c.save();
            c.setClipRect(coverRect, Qt::IntersectClip);
            c.drawImage(QRectF(coverRect.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), image);
            c.restore();
        }
        if (!videos.isEmpty()) {
            // A white triangle on a dark see-through disc.
            const QRectF play = playButtonRect(rect);
            c.setPen(Qt::NoPen);
            c.setBrush(Tint::alpha(theme.mediaShade, 140));
            c.drawEllipse(play.adjusted(3, 3, -3, -3));
            // The triangle is 42% of the button, nudged right by 8% of its side to look centred.
            const qreal side = play.width() * 0.42;
            const QRectF triangle(play.center() - QPointF(side / 2 - side * 0.08, side / 2), QSizeF(side, side));
            Icons::paint(c, triangle.toRect(), u"play.fill"_s, theme.onMedia);
        }
        // Badges keep 7 from the cover's edges.
        const QRectF bar = coverRect.adjusted(7, 7, -7, -7);
        if (vertical) {
            c.setFont(Font::mono(10, QFont::Bold));
            const QFontMetricsF fm(c.font());
            const QRectF badge(bar.left(), bar.bottom() - fm.height() - 6, fm.horizontalAdvance(u"V"_s) + 12,
                               fm.height() + 6);
            paintPill(c, badge, verticalBadge, 6);
            c.setPen(theme.onMedia);
            c.drawText(badge, Qt::AlignCenter, u"V"_s);
        }
        if (!videos.isEmpty() && videos.first().duration)
            MediaPill::paint(c, coverRect, durationText(*videos.first().duration), Font::mono(11, QFont::Medium), 7, 6,
                             178, theme);

        // The title line starts 12 below the cover, then 23 to the subtitle and 22 to the state
        // line, as in textZoneHeight.
        QRectF text(rect.left() + textPad, coverRect.bottom() + textPad, rect.width() - textPad * 2, 20);
        c.setFont(Font::title(16, theme));
        c.setPen(theme.text);
        c.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(c.font()).elidedText(summary.title, Qt::ElideRight, text.width()));
        text.translate(0, 23);
        text.setHeight(15);
        c.setFont(Font::mono(11));
        c.setPen(theme.muted);
        c.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, summary.subtitle());
        text.translate(0, 15 + 3 + 4);
        text.setHeight(18);
        const StateLine state = stateLine(*m_store, summary);
        // Empty and draft cards show their italic state text and nothing more.
        if (state.kind != StateLine::Kind::videos) {
            QFont italic = Font::system(12);
            italic.setItalic(true);
            c.setFont(italic);
            c.setPen(theme.faint);
            c.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, state.text);
            return;
        }
        qreal x = text.left();
        Icons::paint(c, QRectF(x, text.center().y() - 6, 12, 12).toRect(), u"play.fill"_s, theme.muted);
        x += 16;
        c.setFont(Font::system(12));
        c.setPen(theme.muted);
        c.drawText(QRectF(x, text.top(), 200, text.height()), Qt::AlignLeft | Qt::AlignVCenter, state.text);
        // Each further mark starts 7 after the previous one ends.
        x += QFontMetricsF(c.font()).horizontalAdvance(state.text) + 7;
        if (state.shared) {
            c.setFont(Font::system(11, QFont::DemiBold));
            // Padding 8, link icon 11, gap 3, the word, padding 8; the text starts at 8 + 14 to
            // clear the icon.
            const qreal w = 8 + 11 + 3 + QFontMetricsF(c.font()).horizontalAdvance(u"shared"_s) + 8;
            const QRectF pill(x, text.top(), w, text.height());
            QColor border = theme.accent;
            border.setAlphaF(0.5);
            c.setPen(QPen(border, 1));
            c.setBrush(Qt::NoBrush);
            c.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2, pill.height() / 2);
            Icons::paint(c, QRectF(x + 8, pill.center().y() - 5.5, 11, 11).toRect(), u"link"_s, theme.accent);
            c.setPen(theme.accent);
            c.drawText(pill.adjusted(8 + 14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, u"shared"_s);
            x += w + 7;
        }
        if (state.stale) {
            c.setFont(Font::system(12));
            c.setPen(theme.stale);
            c.drawText(QRectF(x, text.top(), 100, text.height()), Qt::AlignLeft | Qt::AlignVCenter, u"⚠ stale"_s);
        }
    });
}

bool StoryCardsGrid::eventFilter(QObject* watched, QEvent* event)
{
    // Notes whether the release that may end a click lies on a card's play button; a key press forgets it.
    if (watched == m_grid && event->type() == QEvent::KeyPress)
        m_releasedOnPlay.reset();
    if (watched == m_grid->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const std::optional<SectionedGrid::Index> index = m_grid->tileAt(mouse->position().toPoint());
        // Every press and release first clears the note, so pressing on the button and releasing
        // elsewhere does not play.
        m_releasedOnPlay.reset();
        if (event->type() == QEvent::MouseButtonRelease && index &&
            playButtonRect(m_grid->tileRect(*index)).contains(mouse->position()))
            m_releasedOnPlay = index->item;
    }
    return QWidget::eventFilter(watched, event);
}

void StoryCardsGrid::openMenu(int index, const QPoint& globalPos, bool exec)
{
    if (index < 0 || index >= m_shown.size())
        return;
    // The entry is copied into the actions below, so they emit the story as it was when the menu
    // opened.
    const ProjectSummary summary = m_shown.at(index);
    const QList<RenderEntry> videos = m_store->rendersFor(summary.id);
    const QColor ink = Theme::of(this).text;
    auto* menu = new QMenu(this);
    menu->setObjectName(u"storyMenu"_s);
    // The menu deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(Icons::icon(u"pencil"_s, ink), u"Rename"_s, this, [this, summary] { Q_EMIT renameStory(summary); });
    if (!videos.isEmpty()) {
        // The first render in the store's order is the one shared, as on the card.
        const RenderEntry latest = videos.first();
        menu->addAction(Icons::icon(u"link"_s, ink), u"Share the latest video"_s, this,
                        [this, latest] { Q_EMIT shareVideo(latest); });
    }
    menu->addAction(Icons::icon(u"trash"_s, Theme::of(this).destructiveMark), u"Delete"_s, this,
                    [this, summary] { Q_EMIT deleteStory(summary); });
    // Without exec the menu is built but not shown.
    if (exec)
        menu->popup(globalPos);
}

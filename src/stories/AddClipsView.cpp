/*
 * Runs the "Add clips" sheet: a search field and a "Hide added" toggle above a stack that shows
 * either an empty-pool message or a SectionedGrid of clip tiles. Each filter change, project
 * change or store change calls refilter, which rebuilds m_shown from the store's pool; the grid's
 * item indexes are positions in m_shown, so painting, describing, clicks and menus all read the
 * clip from there. Thumbnails load only for tiles on screen, through AuthedImage loaders kept in
 * m_thumbs by URL. The event filter records which part of a tile a mouse release hit, so the
 * grid's tileClicked can tell a preview from an add.
 */
#include "stories/AddClipsView.h"

#include "kit/Announce.h"
#include "kit/CardSurface.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/MediaPill.h"
#include "kit/SectionedGrid.h"
#include "kit/SheetDismissToolbar.h"
#include "kit/Theme.h"
#include "kit/ToastView.h"
#include "kit/VideoFailure.h"
#include "library/APIClient.h"
#include "library/AuthedImage.h"
#include "platform/IPlayer.h"
#include "stories/ClipPreviewView.h"
#include "stories/CutListView.h"
#include "stories/ReelModel.h"
#include "stories/ReelsStore.h"
#include "stories/StoryEditorFacts.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

using namespace Qt::Literals::StringLiterals;
namespace Facts = StoryEditorFacts;

namespace {

// Tile layout constants shared by tileHeight, thumbRect, addButtonRect and paintTile, so the
// painted parts and the hit areas stay in step when one changes.
constexpr qreal tilePadding = 10;
constexpr qreal tileSpacing = 8;
constexpr qreal labelHeight = 19;
constexpr qreal lineHeight = 15;
constexpr qreal buttonHeight = 40;

qreal tileHeight(qreal width)
{
    const qreal thumb = (width - tilePadding * 2) * 9 / 16;
    return tilePadding + thumb + tileSpacing + labelHeight + tileSpacing + lineHeight + tileSpacing + buttonHeight +
           tilePadding;
}

} // namespace

AddClipsView::AddClipsView(std::shared_ptr<ReelModel> model, QWidget* parent)
    : QDialog(parent), m_model(std::move(model))
{
    setObjectName(u"addClips"_s);
    setWindowTitle(u"Add clips"_s);
    resize(820, 640);
    // The default factory takes the store's client once, here; setPreviewFactory replaces the
    // whole factory.
    m_previewFactory = [client = m_model->store().client()](const ClipPreview& clip, QWidget* parentWidget) {
        return new ClipPreviewView(clip, client, parentWidget);
    };

    auto* content = new QWidget(this);
    content->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 16, 10);
    header->setSpacing(12);
    m_search = new QLineEdit(content);
    m_search->setObjectName(u"search"_s);
    m_search->setPlaceholderText(u"Filter by label / place / date…"_s);
    m_search->setFixedHeight(40);
    m_search->setClearButtonEnabled(true);
    m_search->setFont(Font::system(14));
    header->addWidget(m_search, 1);
    m_hideAdded = new QPushButton(u"Hide added"_s, content);
    m_hideAdded->setObjectName(u"hideAdded"_s);
    m_hideAdded->setCheckable(true);
    m_hideAdded->setFont(Font::system(13));
    m_hideAdded->setFixedHeight(30);
    m_hideAdded->setCursor(Qt::PointingHandCursor);
    // A toggle, not the sheet's default: Return pressed elsewhere in the sheet never flips it.
    m_hideAdded->setAutoDefault(false);
    header->addWidget(m_hideAdded);
    column->addLayout(header);

    // The empty-pool message shows only when the pool itself is empty; when the filters hide every
    // clip, the grid still shows, with no tiles.
    m_body = new QStackedWidget(content);
    m_emptyPool = new QLabel(u"No clips marked yet. Open a flight and mark in/out points."_s, m_body);
    m_emptyPool->setObjectName(u"emptyPool"_s);
    m_emptyPool->setAlignment(Qt::AlignCenter);
    m_emptyPool->setWordWrap(true);
    m_emptyPool->setContentsMargins(40, 40, 40, 40);
    m_emptyPool->setFont(Font::system(14));
    m_body->addWidget(m_emptyPool);
    m_grid = new SectionedGrid(m_body);
    m_grid->setObjectName(u"clipGrid"_s);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SectionedGrid::Metrics metrics;
    metrics.minTileWidth = 220;
    metrics.columnGap = 12;
    metrics.rowGap = 12;
    metrics.margins = QMargins(16, 16, 16, 16);
    metrics.tileHeight = tileHeight;
    m_grid->setMetrics(metrics);
    m_grid->setTilePainter(
        [this](QPainter& p, const SectionedGrid::Tile& tile) { paintTile(p, tile.rect, tile.index.item); });
    m_grid->setAccessibleName(u"Clips"_s);
    m_grid->setTileDescriber([this](const SectionedGrid::Index& index) { return describe(index); });
    // The tooltip is the thumbnail's failure text, which is empty for a tile whose picture loaded,
    // is still loading or has no loader.
    m_grid->setTileToolTip([this](const SectionedGrid::Index& index) { return thumbnailFailure(index.item); });
    // The viewport gets the mouse events and the grid gets the key presses; eventFilter tells them
    // apart by `watched`.
    m_grid->viewport()->installEventFilter(this);
    m_grid->installEventFilter(this);
    // Mouse tracking delivers moves with no button held, so the hover shade on the Add button
    // follows the pointer.
    m_grid->viewport()->setMouseTracking(true);
    // A click on a tile's thumbnail previews its clip and one on its Add button adds it; Return, Enter or Space on
    // the keyboard's tile adds it too, and its menu (the Menu key, Shift+F10 or a right click) offers both.
    connect(m_grid, &SectionedGrid::tileClicked, this, [this](SectionedGrid::Index index) {
        // The recorded part is taken and cleared in one step, so it cannot steer a later
        // activation. Unset (keyboard or reader) or add means add, thumbnail means preview, and
        // none, which is a release elsewhere on the tile, does nothing.
        const std::optional<TilePart> part = std::exchange(m_releasedOn, std::nullopt);
        // The index comes from the grid; it is checked against m_shown, which refilter can have
        // replaced.
        if (index.item < 0 || index.item >= m_shown.size())
            return;
        // Copied rather than referenced, so the clip stays valid even if a handler connected below
        // replaces m_shown while it is in use.
        const PoolClip clip = m_shown.at(index.item);
        if (!part || *part == TilePart::add)
            addToStory(clip);
        else if (*part == TilePart::thumbnail)
            openPreview(clip);
    });
    connect(m_grid, &SectionedGrid::tileContextMenuRequested, this,
            [this](SectionedGrid::Index index, const QPoint& at) { openTileMenu(index.item, at); });
    // Scrolling or resizing changes which tiles are on screen, and so which thumbnails to load.
    connect(m_grid, &SectionedGrid::visibleTilesChanged, this, &AddClipsView::wantThumbnails);
    m_body->addWidget(m_grid);
    column->addWidget(m_body, 1);

    m_toolbar = SheetDismissToolbar::install(this, content);
    // The toast overlay is parented to the sheet and shows the store's toast, which addToStory
    // sets.
    new ToastView(this, &m_model->store().toast());

    // Any of these four signals rebuilds the shown list, so the grid follows the search text, the
    // toggle, the project and the pool.
    connect(m_search, &QLineEdit::textChanged, this, &AddClipsView::refilter);
    connect(m_hideAdded, &QPushButton::toggled, this, &AddClipsView::refilter);
    connect(m_model.get(), &ReelModel::projectChanged, this, &AddClipsView::refilter);
    connect(&m_model->store(), &ReelsStore::changed, this, &AddClipsView::refilter);
    applyTheme();
    // The first pass fills m_shown, picks the stack page and starts the visible thumbnails.
    refilter();
}

AddClipsView::~AddClipsView() = default;

// Keeps pool order. With "Hide added" on, a clip already in the story at least once is skipped;
// the rest must match the search query that searchQuery derives from the field's text.
QList<PoolClip> AddClipsView::visibleClips() const
{
    const QString query = Facts::searchQuery(m_search->text());
    const bool hideAdded = m_hideAdded->isChecked();
    QList<PoolClip> out;
    for (const PoolClip& clip : m_model->store().pool()) {
        if (hideAdded && m_model->items(clip) > 0)
            continue;
        if (Facts::matchesSearch(clip, query))
            out.append(clip);
    }
    return out;
}

// m_shown is replaced first, because the section size, the repaint and the thumbnail requests
// after it all read from it.
void AddClipsView::refilter()
{
    m_shown = visibleClips();
    m_body->setCurrentWidget(m_model->store().pool().isEmpty() ? static_cast<QWidget*>(m_emptyPool) : m_grid);
    // One section holds every shown clip, so a tile's item index is its position in m_shown.
    m_grid->setSections({int(m_shown.size())}, false);
    m_grid->refresh();
    wantThumbnails();
}

// Opens the preview sheet for a clip, with its range, label, place and date line and proxy flag,
// plus an onAdd that adds the clip to the story.
void AddClipsView::openPreview(const PoolClip& clip)
{
    ClipPreview preview;
    preview.flightId = clip.flightId;
    preview.start = clip.start;
    preview.end = clip.end;
    preview.label = clip.label;
    preview.subtitle = Facts::placeDateLine(clip);
    preview.p480 = clip.p480;
    // The callback holds a QPointer to the sheet, so a preview that outlives this sheet does
    // nothing when its Add is pressed.
    preview.onAdd = [self = QPointer(this), clip] {
        if (self)
            self->addToStory(clip);
    };
    // At most one preview is open at a time; the earlier one is closed before the new one replaces
    // it.
    if (m_preview)
        m_preview->close();
    m_preview = m_previewFactory(preview, this);
    // The preview deletes itself once closed, and m_preview, a QPointer, then reads null.
    m_preview->setAttribute(Qt::WA_DeleteOnClose);
    m_preview->open();
}

void AddClipsView::addToStory(const PoolClip& clip)
{
    const QString added = u"Added to story"_s;
    // The toast says it as it shows; one added again while it still shows is said here.
    const bool showing = m_model->store().toast().text() == added;
    m_model->add(clip);
    m_model->store().showToast(added);
    if (showing)
        Announce::say(this, added);
}

// Builds a two-action menu for the tile at `item`, ignoring an index outside m_shown. Each action
// holds its own copy of the clip, so it still works if m_shown changes while the menu is open.
void AddClipsView::openTileMenu(int item, const QPoint& globalPos)
{
    if (item < 0 || item >= m_shown.size())
        return;
    const PoolClip clip = m_shown.at(item);
    auto* menu = new QMenu(this);
    menu->setObjectName(u"tileMenu"_s);
    // The menu deletes itself when closed; popup does not block, so the method returns at once.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(u"Preview"_s, this, [this, clip] { openPreview(clip); });
    menu->addAction(u"Add"_s, this, [this, clip] { addToStory(clip); });
    menu->popup(globalPos);
}

// The 16:9 area inside the tile's padding. A tile 220 wide at (0, 0) gives (10, 10, 200, 112.5),
// the same height tileHeight reserves.
QRectF AddClipsView::thumbRect(const QRectF& tile)
{
    const qreal width = tile.width() - tilePadding * 2;
    return {tile.left() + tilePadding, tile.top() + tilePadding, width, width * 9 / 16};
}

// The full-width button pinned to the tile's bottom padding. A tile at top 0 and 230.5 high puts
// it at y = 230.5 − 10 − 40 = 180.5, directly after the rows tileHeight adds above it.
QRectF AddClipsView::addButtonRect(const QRectF& tile)
{
    return {tile.left() + tilePadding, tile.bottom() - tilePadding - buttonHeight, tile.width() - tilePadding * 2,
            buttonHeight};
}

// The client's base address, a slash and the clip's thumbnail path; a URL that comes out invalid
// is never loaded.
QUrl AddClipsView::thumbUrl(const PoolClip& clip) const
{
    return QUrl(m_model->store().client()->baseString() + u'/' + Facts::thumbPath(clip));
}

void AddClipsView::wantThumbnails()
{
    // Only the tiles on screen load; the pictures come from the process-wide cache when asked for again.
    QSet<QUrl> wanted;
    // Step one collects the URLs of the tiles on screen, skipping indexes past the end of m_shown.
    for (const SectionedGrid::Index& index : m_grid->visibleTiles())
        if (index.item < m_shown.size())
            if (const QUrl url = thumbUrl(m_shown.at(index.item)); url.isValid())
                wanted.insert(url);
    // Step two drops the loaders of tiles that left the screen; a tile scrolled back into view
    // gets a new loader.
    for (auto it = m_thumbs.begin(); it != m_thumbs.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->deleteLater(); // its own imageChanged may be what led here
        it = m_thumbs.erase(it);
    }
    // Step three starts a loader for each wanted URL that has none yet, so a tile already loading
    // or loaded is not asked for twice.
    for (const QUrl& url : std::as_const(wanted)) {
        if (m_thumbs.contains(url))
            continue;
        auto* image = new AuthedImage(m_model->store().client(), url, this);
        // A picture that arrives or fails repaints the grid, so its tile shows the image or the
        // failure mark.
        connect(image, &AuthedImage::imageChanged, m_grid, &SectionedGrid::refresh);
        connect(image, &AuthedImage::failed, m_grid, &SectionedGrid::refresh);
        m_thumbs.insert(url, image);
        image->start();
    }
}

// Gives assistive tools a tile's text: the label (or "unlabeled"), the place and date and the
// duration joined by commas, "N in story" when the clip is in the story, and the Add action. For a
// clip in the story twice that part reads "2 in story".
SectionedGrid::Access AddClipsView::describe(const SectionedGrid::Index& index) const
{
    if (index.item < 0 || index.item >= m_shown.size())
        return {};
    const PoolClip& clip = m_shown.at(index.item);
    const int count = m_model->items(clip);
    const QRectF tile = m_grid->tileRect(index);
    const QString inStory = count > 0 ? u"%1 in story"_s.arg(count) : QString();
    SectionedGrid::Access access{QStringList{clip.label.isEmpty() ? u"unlabeled"_s : clip.label,
                                             Facts::placeDateLine(clip), Facts::durationText(clip.start, clip.end)}
                                     .join(u", "_s),
                                 inStory, u"Add"_s};
    if (const QString failure = thumbnailFailure(index.item); !failure.isEmpty())
        access.description = access.description.isEmpty() ? failure : access.description + u". "_s + failure;
    // describe is const, yet the buttons' actions change the sheet; the QPointer turns each action
    // into a no-op once the sheet is gone.
    const QPointer<AddClipsView> self(const_cast<AddClipsView*>(this));
    // The Preview and Add buttons cover the same rectangles that a mouse click on those parts
    // hits.
    access.buttons.append({u"Preview"_s, QString(), thumbRect(tile), [self, clip] {
                               if (self)
                                   self->openPreview(clip);
                           }});
    access.buttons.append({u"Add"_s, inStory, addButtonRect(tile), [self, clip] {
                               if (self)
                                   self->addToStory(clip);
                           }});
    return access;
}

// Reads the loader for the tile's URL from m_thumbs.
QString AddClipsView::thumbnailFailure(int index) const
{
    if (index < 0 || index >= m_shown.size())
        return {};
    const AuthedImage* image = m_thumbs.value(thumbUrl(m_shown.at(index)));
    // Non-empty only when a loader exists, has no image and reports a failure kind other than
    // None; a tile with no loader or one still loading gives nothing.
    if (!image || !image->image().isNull() || image->failure().kind == ByteReader::Failure::Kind::None)
        return {};
    return VideoFailure::line(image->failure(), VideoFailure::Subject::picture);
}

// The cursor position is mapped into the viewport for the hover test on the Add button.
void AddClipsView::paintTile(QPainter& p, const QRectF& rect, int index)
{
    // Only the upper bound of the index is checked here.
    if (index >= m_shown.size())
        return;
    const PoolClip& clip = m_shown.at(index);
    const Theme theme = Theme::of(this);
    const int count = m_model->items(clip);
    const QRectF thumb = thumbRect(rect);
    const QRectF button = addButtonRect(rect);
    const QPoint cursor = m_grid->viewport()->mapFromGlobal(QCursor::pos());

    CardSurface::paint(p, rect, theme, std::nullopt, [&](QPainter& c) {
        c.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(thumb, theme.rPanel, theme.rPanel);
        c.save();
        // The thumbnail area is clipped to a rounded frame, so the picture gets rounded corners.
        c.setClipPath(frame, Qt::IntersectClip);
        c.fillRect(thumb, theme.surface2);
        const AuthedImage* image = m_thumbs.value(thumbUrl(clip));
        const bool failed = !thumbnailFailure(index).isEmpty();
        if (image && !image->image().isNull()) {
            // The picture covers the whole area and is cropped around its centre. A 320×240
            // picture in a 200×112.5 area scales to 200×150, and 18.75 falls off the top and off
            // the bottom.
            const QSizeF filled = QSizeF(image->image().size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
            c.drawImage(QRectF(thumb.center() - QPointF(filled.width() / 2, filled.height() / 2), filled),
                        image->image());
        } else if (failed) {
            VideoFailure::paintPicture(c, thumb, theme.muted);
        }
        // Restoring drops the clip path, so the text below the thumbnail is not clipped to the
        // frame.
        c.restore();

        MediaPill::paint(c, thumb, Facts::durationText(clip.start, clip.end), Font::mono(11, QFont::Medium), 7, 6, 178,
                         theme);
        // Not over the words of a picture that could not be loaded; the thumbnail still previews the clip.
        if (!failed)
            paintPlayBadge(c, thumb, 28, theme);

        QRectF line(rect.left() + tilePadding, thumb.bottom() + tileSpacing, thumb.width(), labelHeight);
        QFont labelFont = Font::system(14, QFont::DemiBold);
        // A clip without a label shows "unlabeled" in muted italics, so it reads apart from a real
        // label.
        labelFont.setItalic(clip.label.isEmpty());
        c.setFont(labelFont);
        c.setPen(clip.label.isEmpty() ? theme.muted : theme.text);
        const QString label = clip.label.isEmpty() ? u"unlabeled"_s : clip.label;
        c.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(labelFont).elidedText(label, Qt::ElideRight, line.width()));
        // The place and date line sits one label height and one gap lower, in a 15-high row.
        line.translate(0, labelHeight + tileSpacing);
        line.setHeight(lineHeight);
        c.setFont(Font::mono(11));
        c.setPen(theme.muted);
        c.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(c.font()).elidedText(Facts::placeDateLine(clip), Qt::ElideRight, line.width()));

        const bool added = count > 0;
        QColor fill = added ? theme.accent : theme.surface2;
        // The hover shade applies only while the pointer is over the viewport, since QCursor::pos
        // is mapped even when the pointer is elsewhere. A factor above 100 lightens the fill on a
        // dark theme and one below 100 darkens it on a light one.
        if (button.contains(cursor) && m_grid->viewport()->underMouse())
            fill = fill.lighter(theme.isDark ? 125 : 94);
        c.setPen(Qt::NoPen);
        c.setBrush(fill);
        c.drawRoundedRect(button, 12, 12);
        const QColor ink = added ? theme.onAccent : theme.text;
        const QFont font = Font::system(14, QFont::DemiBold);
        const QFontMetricsF bfm(font);
        const QString addText = u"Add"_s;
        const QString countText = added ? u"✓%1 in story"_s.arg(count) : QString();
        // The button's contents are centred as a group: the 12-wide plus icon, a 6 gap and "Add",
        // plus a 6 gap and the count when the clip is added. If "Add" is 30 wide and the clip is
        // not added, the group is 48 wide and starts 24 left of the centre.
        qreal width = 12 + 6 + bfm.horizontalAdvance(addText);
        if (added)
            width += 6 + bfm.horizontalAdvance(countText);
        qreal x = button.center().x() - width / 2;
        Icons::paint(c, QRectF(x, button.center().y() - 6, 12, 12), u"plus"_s, ink);
        x += 12 + 6;
        c.setFont(font);
        c.setPen(ink);
        // One extra pixel keeps fractional advances from cutting off the last letter.
        c.drawText(QRectF(x, button.top(), bfm.horizontalAdvance(addText) + 1, button.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, addText);
        if (added) {
            x += bfm.horizontalAdvance(addText) + 6;
            // The count is drawn in the accent's text colour at 85% opacity, softer than "Add"
            // beside it.
            QColor soft = theme.onAccent;
            soft.setAlphaF(0.85);
            c.setPen(soft);
            c.drawText(QRectF(x, button.top(), bfm.horizontalAdvance(countText) + 1, button.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, countText);
        }
    });
}

bool AddClipsView::eventFilter(QObject* watched, QEvent* event)
{
    // Notes where the release that may end a click lies on its tile; a key press forgets it.
    if (watched == m_grid && event->type() == QEvent::KeyPress)
        m_releasedOn.reset();
    if (watched == m_grid->viewport()) {
        if (event->type() == QEvent::MouseMove)
            m_grid->refresh();
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Any press or release first sets none, so a release that lands off both parts (or off
            // every tile) leads tileClicked to do nothing.
            m_releasedOn = TilePart::none;
            const std::optional<SectionedGrid::Index> index = m_grid->tileAt(mouse->position().toPoint());
            if (event->type() == QEvent::MouseButtonRelease && index) {
                const QRectF tile = m_grid->tileRect(*index);
                if (thumbRect(tile).contains(mouse->position()))
                    m_releasedOn = TilePart::thumbnail;
                else if (addButtonRect(tile).contains(mouse->position()))
                    m_releasedOn = TilePart::add;
            }
        }
    }
    // Nothing is consumed; the grid still handles every event it is sent.
    return QDialog::eventFilter(watched, event);
}

void AddClipsView::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // m_search is checked so that a palette change arriving before the constructor has built the
    // widgets does not reach applyTheme.
    if (event->type() == QEvent::PaletteChange && m_search)
        applyTheme();
}

void AddClipsView::applyTheme()
{
    const Theme theme = Theme::of(this);
    QWidget* content = m_body->parentWidget();
    QPalette background = content->palette();
    // The window colour paints the content behind the header and the empty-pool message.
    background.setColor(QPalette::Window, theme.screenBg);
    // A scroll area's viewport fills with its Base colour.
    background.setColor(QPalette::Base, theme.screenBg);
    content->setPalette(background);
    m_grid->viewport()->setPalette(background);
    m_grid->viewport()->setAutoFillBackground(true);
    m_search->setStyleSheet(
        u"QLineEdit { background: %1; color: %2; border: none; border-radius: 12px;"
        " padding: 0 12px; }"_s.arg(theme.inputBg.name(QColor::HexArgb), theme.text.name(QColor::HexArgb)));
    // The leading icon action is created once and only re-iconed on later theme changes, so the
    // field never gains a second magnifier.
    if (!m_searchIcon)
        m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_searchIcon->setIcon(Icons::icon(u"magnifyingglass"_s, theme.muted));
    m_hideAdded->setStyleSheet(
        u"QPushButton { padding: 0 12px; border-radius: 8px; border: 1px solid %1; background: %2; color: %3; }"
        " QPushButton:checked { background: %4; color: %5; border-color: %4; }"_s.arg(
            theme.hairline.name(QColor::HexArgb), theme.surface2.name(QColor::HexArgb),
            theme.text.name(QColor::HexArgb), theme.primary.name(QColor::HexArgb),
            theme.onPrimary.name(QColor::HexArgb)));
    // The empty-pool message uses the muted text colour.
    QPalette muted = m_emptyPool->palette();
    muted.setColor(QPalette::WindowText, theme.muted);
    m_emptyPool->setPalette(muted);
    // Tiles are painted from the theme on every paint, so a repaint picks up the new colours.
    m_grid->refresh();
}

/*
 * Builds the story editor's cut list: a header card, an empty state and one CutRow card per
 * project item, kept in step with the model by rebuild. Rebuild reuses rows by item uid, so
 * widgets and the keyboard focus in them survive moves. Rows only emit requests (trim, remove, a
 * one-place move), which the list passes on as its own signals; it never edits the project itself.
 * Mouse drags run through an event filter the list installs on each row: a press records a Drag,
 * movement past the start distance fades the row and places the drop line, and release turns the
 * target gap into moveRequested. Keyboard moves come from Alt+Up/Down in CutRow's own filter or
 * from the thumbnail's accessible actions, and both reach moveByKey.
 */
#include "stories/CutListView.h"

#include "kit/Accessibility.h"
#include "kit/Announce.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/StatusPage.h"
#include "kit/Theme.h"
#include "kit/Tint.h"
#include "kit/VideoFailure.h"
#include "library/APIClient.h"
#include "library/AuthedImage.h"
#include "stories/ReelModel.h"
#include "stories/ReelsStore.h"
#include "stories/StoryEditorFacts.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;
namespace Facts = StoryEditorFacts;

// Draws inside save/restore, so the caller's pen, brush and hints are unchanged afterwards. The
// badge is a `size` square centred on `rect`: with size 22 over the 104×59 thumbnail it spans (41,
// 18.5) to (63, 40.5).
void paintPlayBadge(QPainter& painter, const QRectF& rect, qreal size, const Theme& theme)
{
    const QRectF badge(rect.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A soft shadow: the disc drawn a little larger in translucent black.
    painter.setBrush(Tint::alpha(theme.mediaShade, 40));
    painter.drawEllipse(badge.adjusted(-1.5, -1.5, 1.5, 1.5));
    // The inner disc overlaps the larger one, so the middle gets two layers of shade and the
    // 2.5-pixel ring at the edge gets one, which fades the shade outward.
    painter.setBrush(Tint::alpha(theme.mediaShade, 45));
    painter.drawEllipse(badge.adjusted(1, 1, -1, -1));
    QColor white = theme.onMedia;
    white.setAlphaF(0.9);
    Icons::paint(painter, badge, u"play.circle.fill"_s, white);
    painter.restore();
}

namespace {

// Sets only the WindowText role, which QLabel draws its text with, on a copy of the palette; the
// other roles stay as inherited.
void ink(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Plain text, so a title or label containing markup characters is shown literally.
QLabel* makeLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// One line of text, cut with an ellipsis when it does not fit.
class CutLine : public QWidget {
public:
    explicit CutLine(QWidget* parent) : QWidget(parent)
    {
        // Ignored horizontally so a long label never widens the row. It takes whatever width the
        // layout gives and elides to it. It lets the mouse through so presses reach the row
        // beneath.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set(const QString& text, const QFont& font, const QColor& color)
    {
        m_text = text;
        m_color = color;
        setFont(font);
        // Fixed to one line of the font, so the layout reserves exactly that height.
        setFixedHeight(QFontMetrics(font).height());
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(m_color);
        // Elided at paint time against the current width, so a resized row recuts its text without
        // another set().
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QColor m_color;
};

// Readies a painter for a button's face: antialiased, no outline, `hairline` while pressed, else `surface2`.
void fillFace(QPainter& p, const QAbstractButton& button, const Theme& theme)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(button.isDown() ? theme.hairline : theme.surface2);
}

// A round icon button face: the symbol at 12 semibold in `muted` on a `surface2` circle.
class CutIconButton : public QAbstractButton {
public:
    CutIconButton(const QString& symbol, int size, QWidget* parent) : QAbstractButton(parent), m_symbol(symbol)
    {
        setFixedSize(size, size);
        setCursor(Qt::PointingHandCursor);
        // TabFocus only: a mouse click does not pull the focus onto the button.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        fillFace(p, *this, theme);
        p.drawEllipse(QRectF(rect()));
        Icons::paint(p, QRectF(rect().center() - QPointF(6, 6), QSizeF(12, 12)), m_symbol, theme.muted);
    }

private:
    QString m_symbol;
};

// The trim chip: scissors and the range text in `muted` on a `surface2` capsule.
class CutTrimChip : public QAbstractButton {
public:
    explicit CutTrimChip(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFont(Font::mono(11));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // Mirrors paintEvent: 8 padding, the 10-wide scissors, a 5 gap, the text, then 8 padding.
        // A 60-pixel range text gives a width of 91, and the height is the font's line plus 8.
        return {8 + 10 + 5 + fm.horizontalAdvance(text()) + 8, fm.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        fillFace(p, *this, theme);
        const QRectF r(rect());
        // A radius of half the height makes both ends fully round.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        Icons::paint(p, QRectF(8, r.center().y() - 5, 10, 10), u"scissors"_s, theme.muted);
        p.setPen(theme.muted);
        p.drawText(r.adjusted(8 + 10 + 5, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The row's thumbnail stands for the row with screen readers: its name is the clip's, and besides the press that
// opens the trim sheet its actions move the row a place up or down.
class RowButtonAccessible : public QAccessibleWidget {
public:
    explicit RowButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    static const QString& moveUp()
    {
        static const QString name = u"Move up"_s;
        return name;
    }
    static const QString& moveDown()
    {
        static const QString name = u"Move down"_s;
        return name;
    }

    QStringList actionNames() const override
    {
        // The press comes first, so opening the trim sheet stays the default action. The two moves
        // follow, then any actions the base class adds.
        return QStringList{pressAction(), moveUp(), moveDown()} + QAccessibleWidget::actionNames();
    }
    // A thumbnail that could not be loaded says so before what the button does.
    QString text(QAccessible::Text t) const override
    {
        // Only the description changes. The tooltip, which the thumbnail sets only when its
        // picture fails and clears otherwise, is put in front unless it is empty or already equal
        // to the whole text.
        const QString text = QAccessibleWidget::text(t);
        const QString failure = widget()->toolTip();
        if (t != QAccessible::Description || failure.isEmpty() || text == failure)
            return text;
        return failure + u' ' + text;
    }
    QString localizedActionDescription(const QString& name) const override
    {
        if (name == moveUp())
            return u"Moves the clip a place up in the story"_s;
        if (name == moveDown())
            return u"Moves the clip a place down in the story"_s;
        return QAccessibleWidget::localizedActionDescription(name);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == moveUp())
            return {u"Alt+Up"_s};
        if (name == moveDown())
            return {u"Alt+Down"_s};
        return QAccessibleWidget::keyBindingsForAction(name);
    }
    void doAction(const QString& name) override
    {
        auto* button = static_cast<QAbstractButton*>(widget());
        // The thumbnail's parent is the CutRow that built it. Moves go through requestMove, so
        // they reach the list exactly as Alt+Up/Down do. Without a row, the move names fall
        // through to the base class.
        auto* row = qobject_cast<CutRow*>(button->parentWidget());
        if (name == pressAction())
            button->click();
        else if (row && name == moveUp())
            row->requestMove(-1);
        else if (row && name == moveDown())
            row->requestMove(1);
        else
            QAccessibleWidget::doAction(name);
    }
};

// The row's thumbnail: the picture filling a 104-wide 16:9 frame with rounded corners, the play badge over it.
class CutThumbButton : public QAbstractButton {
public:
    CutThumbButton(std::shared_ptr<const APIClient> client, QWidget* parent)
        : QAbstractButton(parent), m_image(new AuthedImage(std::move(client), QUrl(), this))
    {
        // 104×59 is 16:9 rounded, since 104 × 9 / 16 = 58.5.
        setFixedSize(104, 59);
        setCursor(Qt::PointingHandCursor);
        connect(m_image, &AuthedImage::imageChanged, this, [this] {
            // A picture that arrives clears any earlier failure tooltip.
            setToolTip(QString());
            update();
        });
        // Said where it was: over the thumbnail, in its tooltip, and to screen readers with the row's button.
        connect(m_image, &AuthedImage::failed, this, [this] {
            setToolTip(VideoFailure::line(m_image->failure(), VideoFailure::Subject::picture));
            update();
        });
        // The static local installs the factory once per process, when the first thumbnail is
        // made. It answers only for CutThumbButton objects and returns null for everything else,
        // leaving those to Qt's other factories.
        static const bool installed = [] {
            QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
                auto* thumb = dynamic_cast<CutThumbButton*>(object);
                return thumb ? new RowButtonAccessible(thumb) : nullptr;
            });
            return true;
        }();
        Q_UNUSED(installed);
    }
    void setUrl(const QUrl& url)
    {
        // The same URL returns early, so the setItem call that every rebuild makes neither
        // restarts a load nor wipes a failure tooltip.
        if (url == m_image->url())
            return;
        m_image->setUrl(url);
        setToolTip(QString());
        // A hidden thumbnail only records the URL, and showEvent starts the load later. An invalid
        // URL never starts.
        if (isVisible() && url.isValid())
            m_image->start();
    }
    QUrl url() const { return m_image->url(); }

protected:
    void showEvent(QShowEvent* event) override
    {
        QAbstractButton::showEvent(event);
        if (m_image->url().isValid())
            m_image->start();
    }
    void hideEvent(QHideEvent* event) override
    {
        // Loading runs only while the thumbnail is shown: hiding stops it and showEvent starts it
        // again.
        m_image->stop();
        QAbstractButton::hideEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(rect());
        QPainterPath clip;
        clip.addRoundedRect(frame, theme.rPanel, theme.rPanel);
        p.setClipPath(clip);
        p.fillRect(frame, theme.surface2);
        const QImage& image = m_image->image();
        if (!image.isNull()) {
            // Scaled to cover the frame and centred, so the rounded clip crops the overflow. A
            // 640×480 picture scales by max(104/640, 59/480) = 0.1625 to 104×78, which loses 9.5
            // pixels at the top and bottom.
            const QSizeF filled = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(frame.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), image);
        } else if (m_image->failure().kind != ByteReader::Failure::Kind::None) {
            // In place of the play badge, which would stand on the words.
            VideoFailure::paintPicture(p, frame, theme.muted);
            return;
        }
        p.setClipping(false);
        // Also reached with no picture and no failure, such as while loading, so an empty frame
        // still shows the badge on `surface2`.
        paintPlayBadge(p, frame, 22, theme);
    }

private:
    AuthedImage* m_image;
};

// Lays the row out from left to right, with the text column taking the stretch. The thumbnail and
// the chip both read m_item at click time, so a row reused for another item reports the item it
// now shows.
CutRow::CutRow(std::shared_ptr<ReelModel> model, QWidget* parent) : CardFrame(parent), m_model(std::move(model))
{
    setObjectName(u"cutRow"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    m_position = makeLabel(u"position"_s, this);
    m_position->setFixedWidth(20);
    m_position->setAlignment(Qt::AlignCenter);
    row->addWidget(m_position);

    m_thumb = new CutThumbButton(m_model->store().client(), this);
    m_thumb->setObjectName(u"thumbnail"_s);
    m_thumb->setAccessibleDescription(u"Trim. Alt+Up and Alt+Down move the clip."_s);
    connect(m_thumb, &QAbstractButton::clicked, this, [this] { Q_EMIT trimRequested(m_item); });
    row->addWidget(m_thumb);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_label = new CutLine(this);
    m_label->setObjectName(u"label"_s);
    m_subtitle = new CutLine(this);
    m_subtitle->setObjectName(u"subtitle"_s);
    m_chip = new CutTrimChip(this);
    m_chip->setObjectName(u"trimChip"_s);
    connect(m_chip, &QAbstractButton::clicked, this, [this] { Q_EMIT trimRequested(m_item); });
    texts->addWidget(m_label);
    texts->addWidget(m_subtitle);
    texts->addWidget(m_chip, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);
    row->addSpacing(4);

    m_remove = new CutIconButton(u"xmark"_s, 24, this);
    m_remove->setObjectName(u"remove"_s);
    m_remove->setToolTip(u"Remove from story"_s);
    m_remove->setAccessibleName(u"Remove from story"_s);
    connect(m_remove, &QAbstractButton::clicked, this, [this] { Q_EMIT removeRequested(m_item); });
    row->addWidget(m_remove);

    m_handle = makeLabel(u"dragHandle"_s, this);
    m_handle->setCursor(Qt::OpenHandCursor);
    row->addWidget(m_handle);
    // Alt+Up and Alt+Down move the clip wherever the focus is in the row. They are taken as keys, not as shortcuts:
    // a shortcut swallows the arrow's press, and the menu bar, which saw Alt go down, then takes Alt's release for
    // Alt tapped alone and opens its menu under the pilot.
    installEventFilter(this);
    // findChildren is recursive, so nested widgets are covered too. Only widgets that exist at
    // this point get the filter, and all of the row's parts are built above.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    // applyTheme ends in setItem, so until the list calls setItem the row shows a default item at
    // position 1.
    applyTheme();
}

// Both events are claimed. Accepting ShortcutOverride makes Qt send the keystroke on as a
// KeyPress, which this filter sees again; only that press moves the row, so one keystroke makes
// one move. Masking the keypad modifier lets the number-pad arrows count, while Alt combined with
// Shift or Control yields 0 and passes on.
bool CutRow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int by = (key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier ? 0
                       : key->key() == Qt::Key_Up                                  ? -1
                       : key->key() == Qt::Key_Down                                ? 1
                                                                                   : 0;
        if (by != 0) {
            // Claimed as the row's key, so that it arrives as a key press rather than as a shortcut elsewhere.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                requestMove(by);
            return true;
        }
    }
    return CardFrame::eventFilter(watched, event);
}

// Runs on every rebuild with the item's current offset and rewrites each painted and accessible
// text, so nothing from the row's earlier item remains.
void CutRow::setItem(int offset, const ReelItem& item, const std::optional<PoolClip>& clip)
{
    m_offset = offset;
    m_item = item;
    const Theme theme = Theme::of(this);
    m_position->setText(QString::number(offset + 1));
    const QString label = item.label.isEmpty() ? u"Untitled clip"_s : item.label;
    const QString subtitle = Facts::subtitle(item, clip);
    // The row's painted lines: its place and date tell apart two clips of the same name.
    const QString name = subtitle.isEmpty() ? label : label + u", "_s + subtitle;
    // Every save redraws the rows.
    Accessibility::setName(m_thumb, name);
    Accessibility::setName(m_remove, u"Remove "_s + name + u" from story"_s);
    // An empty label is painted as "Untitled clip" in `muted`; a real one is painted in `text`.
    m_label->set(label, Font::system(15, QFont::DemiBold), item.label.isEmpty() ? theme.muted : theme.text);
    m_subtitle->set(subtitle, Font::mono(11), theme.muted);
    m_chip->setText(Facts::trimText(item.start, item.end));
    m_chip->updateGeometry();
    // The URL is the client's base string, a slash, then Facts::thumbPath. An unchanged URL leaves
    // the thumbnail alone.
    m_thumb->setUrl(QUrl(m_model->store().client()->baseString() + u'/' + Facts::thumbPath(item, clip)));
}

QAbstractButton* CutRow::thumbnail() const
{
    return m_thumb;
}

QAbstractButton* CutRow::trimChip() const
{
    return m_chip;
}

QAbstractButton* CutRow::removeButton() const
{
    return m_remove;
}

QString CutRow::labelText() const
{
    return m_label->text();
}

QString CutRow::subtitleText() const
{
    return m_subtitle->text();
}

QString CutRow::thumbUrl() const
{
    return m_thumb->url().toString();
}

// Fonts and the handle's pixmap depend on the theme and on the device pixel ratio. Re-running
// setItem repaints the label and subtitle colours, which setItem picks from the theme.
void CutRow::applyTheme()
{
    const Theme theme = Theme::of(this);
    m_position->setFont(Font::mono(13, QFont::Bold));
    ink(m_position, theme.muted);
    m_handle->setPixmap(Icons::pixmap(u"line.3.horizontal"_s, theme.faint, QSize(15, 15), devicePixelRatioF()));
    setItem(m_offset, m_item, m_model->poolClip(m_item));
}

CutListView::CutListView(std::shared_ptr<ReelModel> model, QWidget* parent) : QWidget(parent), m_model(std::move(model))
{
    setObjectName(u"cutList"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildHeader());
    m_empty = buildEmpty();
    column->addWidget(m_empty);
    m_rowBox = new QWidget(this);
    m_rowLayout = new QVBoxLayout(m_rowBox);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(12);
    column->addWidget(m_rowBox);
    // The drop line is a child of the row box but not part of its layout, so dragTo can place it
    // freely over the gaps. It ignores the mouse so it never takes events meant for a row.
    m_dropLine = new QWidget(m_rowBox);
    m_dropLine->setObjectName(u"dropLine"_s);
    m_dropLine->setAutoFillBackground(true);
    m_dropLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dropLine->hide();

    connect(m_model.get(), &ReelModel::projectChanged, this, &CutListView::rebuild);
    // Either signal reruns rebuild. Because rows are reused, a change that only touches the store
    // refreshes texts and thumbnails in place.
    connect(&m_model->store(), &ReelsStore::changed, this, &CutListView::rebuild);
    applyTheme();
}

QWidget* CutListView::buildHeader()
{
    auto* card = new CardFrame(this);
    card->setObjectName(u"headerCard"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(6);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = makeLabel(u"storyTitle"_s, card);
    m_title->setMinimumWidth(1); // a long title is cut rather than widening the card
    auto* rename = new CutIconButton(u"pencil"_s, 26, card);
    rename->setObjectName(u"rename"_s);
    rename->setAccessibleName(u"Rename story"_s);
    rename->setToolTip(u"Rename story"_s);
    connect(rename, &QAbstractButton::clicked, this, &CutListView::renameRequested);
    m_rename = rename;
    titleRow->addWidget(m_title, 0);
    titleRow->addWidget(rename);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    auto* summary = new QHBoxLayout;
    m_clipsLabel = makeLabel(u"clipsLabel"_s, card);
    m_clipsLabel->setText(u"Clips"_s);
    m_count = makeLabel(u"countTotal"_s, card);
    summary->addWidget(m_clipsLabel);
    summary->addStretch(1);
    summary->addWidget(m_count);
    column->addLayout(summary);

    m_hint = makeLabel(u"hint"_s, card);
    m_hint->setText(u"Ordered cut list. Drag to reorder, ✕ to remove."_s);
    column->addWidget(m_hint);
    return card;
}

QWidget* CutListView::buildEmpty()
{
    StatusPage::Empty texts;
    texts.icon = u"tray"_s;
    texts.faintIcon = true;
    texts.title = u"No clips yet"_s;
    texts.text = u"Add some from the library."_s;
    texts.margins = QMargins(0, 40, 0, 40);
    texts.centred = false;
    return StatusPage::empty(texts, this);
}

// Each existing row re-themes itself, and rebuild then rewrites every text through setItem with
// the new palette.
void CutListView::applyTheme()
{
    const Theme theme = Theme::of(this);
    m_title->setFont(Font::title(18, theme));
    ink(m_title, theme.text);
    m_clipsLabel->setFont(Font::mono(12, QFont::DemiBold));
    ink(m_clipsLabel, theme.muted);
    m_count->setFont(Font::mono(12));
    ink(m_count, theme.faint);
    m_hint->setFont(Font::system(13));
    ink(m_hint, theme.faint);
    QPalette line = m_dropLine->palette();
    line.setColor(QPalette::Window, theme.accent);
    m_dropLine->setPalette(line);
    for (CutRow* row : std::as_const(m_order))
        row->applyTheme();
    rebuild();
}

void CutListView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The m_title check keeps applyTheme from running before the header has been built.
    if (event->type() == QEvent::PaletteChange && m_title)
        applyTheme();
}

// Each item's row is taken out of m_rows by uid, or made and wired once if it is new. After the
// loop, m_rows holds only the rows whose items are gone. These are removed, `kept` becomes m_rows,
// and the layout is rearranged only when the order actually differs.
void CutListView::rebuild()
{
    const Project& project = m_model->project();
    const QString title = project.title;
    m_title->setText(title);
    m_title->setToolTip(title);
    m_count->setText(Facts::countText(project.items.size(), m_model->totalDuration()));
    m_empty->setVisible(project.items.isEmpty());
    m_rowBox->setVisible(!project.items.isEmpty());

    QHash<QUuid, CutRow*> kept;
    QList<CutRow*> order;
    for (int i = 0; i < project.items.size(); ++i) {
        const ReelItem& item = project.items.at(i);
        CutRow* row = m_rows.take(item.uid);
        if (!row) {
            row = new CutRow(m_model, m_rowBox);
            // The list filters the row itself for drags and context menus; keys are handled by the
            // row's own filter.
            row->installEventFilter(this);
            connect(row, &CutRow::trimRequested, this, &CutListView::trimRequested);
            connect(row, &CutRow::removeRequested, this, &CutListView::removeRequested);
            connect(row, &CutRow::moveRequested, this, [this, row](int by) { moveByKey(row, by); });
        }
        row->setItem(i, item, m_model->poolClip(item));
        kept.insert(item.uid, row);
        order.append(row);
    }
    // Rows whose item went; deleted later, as a row's own button may be what removed it.
    if (!m_rows.isEmpty())
        removedRows(order);
    for (CutRow* gone : std::as_const(m_rows)) {
        m_rowLayout->removeWidget(gone);
        // Hidden at once, so the row disappears before deleteLater runs.
        gone->hide();
        gone->deleteLater();
    }
    m_rows = kept;
    if (order != m_order) {
        // Taking every row out and adding it back in story order is what reorders the box layout;
        // new rows are placed the same way.
        for (CutRow* row : std::as_const(order))
            m_rowLayout->removeWidget(row);
        // Screen readers go through the rows in the order of the box's children and Tab in the focus chain;
        // both follow the new order, not the order the rows were made in.
        QWidget* previous = nullptr;
        for (CutRow* row : std::as_const(order)) {
            m_rowLayout->addWidget(row);
            row->show();
            row->raise();
            // Chains each row's thumbnail, trim chip and remove button, then carries on to the
            // next row's thumbnail. The drag handle is a label and not a tab stop.
            for (QWidget* stop : {static_cast<QWidget*>(row->thumbnail()), static_cast<QWidget*>(row->trimChip()),
                                  static_cast<QWidget*>(row->removeButton())}) {
                if (previous)
                    QWidget::setTabOrder(previous, stop);
                previous = stop;
            }
        }
        m_order = order;
    }
}

// Example: with m_order A B C D and the focus in C when C goes, `order` is A B D. Two surviving
// rows stood before C, so the focus moves to order[2], D's thumbnail. If D goes instead, min(3, 2)
// gives C.
void CutListView::removedRows(const QList<CutRow*>& order)
{
    // Hidden with the focus in it, a row would hand the keyboard to whatever follows the list; it goes to the row that
    // takes the removed one's place instead, or the one before it, or the header once the story is empty.
    const QWidget* focus = QApplication::focusWidget();
    int at = -1;
    for (CutRow* gone : std::as_const(m_rows))
        if (focus && gone->isAncestorOf(focus))
            at = int(m_order.indexOf(gone));
    if (at >= 0) {
        // Counts the surviving rows that stood before the removed one, which is the index its
        // successor now holds.
        const int kept = int(std::count_if(m_order.begin(), m_order.begin() + at,
                                           [&order](CutRow* row) { return order.contains(row); }));
        QWidget* next = order.isEmpty() ? static_cast<QWidget*>(m_rename)
                                        : order.at(std::min(kept, int(order.size()) - 1))->thumbnail();
        next->setFocus(Qt::OtherFocusReason);
    }
    // A hidden list still moves the focus but announces nothing.
    if (!isVisible())
        return;
    // What went, said after the focus has moved, which would otherwise cut it short.
    const CutRow* first = m_rows.begin().value();
    const QString label = first->labelText();
    Announce::say(this, m_rows.size() == 1 ? u"%1 removed from story"_s.arg(label)
                                           : u"%1 clips removed from story"_s.arg(m_rows.size()));
}

QList<CutRow*> CutListView::rows() const
{
    return m_order;
}

CutRow* CutListView::row(int offset) const
{
    return m_order.value(offset);
}

// The action copies the row's item when the menu is built, so it reports that item even if the row
// is rebuilt or deleted before the pick. With `exec` false the menu is built, parented to the
// list, and not shown.
void CutListView::openRowMenu(int offset, const QPoint& globalPos, bool exec)
{
    CutRow* row = m_order.value(offset);
    if (!row)
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(u"rowMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(Icons::icon(u"xmark"_s, Theme::of(this).destructiveMark), u"Remove from story"_s, this,
                    [this, item = row->item()] { Q_EMIT removeRequested(item); });
    if (exec)
        menu->popup(globalPos);
}

// Example: with row centres at local 40, 120 and 200, a point at local 130 passes the first two
// centres and stops at the third, giving 2, the gap between the second and third rows.
int CutListView::dropOffset(int y) const
{
    // The gap above the first row whose middle lies below the point.
    const int local = y - m_rowBox->y();
    int offset = 0;
    for (CutRow* row : m_order) {
        if (local < row->geometry().center().y())
            break;
        ++offset;
    }
    return offset;
}

// Acts only on rows still listed in m_rows, so a row awaiting deleteLater gets default handling.
// Only events delivered to the row widget itself arrive here.
bool CutListView::eventFilter(QObject* watched, QEvent* event)
{
    auto* row = qobject_cast<CutRow*>(watched);
    if (!row || !m_rows.contains(row->item().uid))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // Every left press on the row is taken and recorded. It becomes a drag only once dragTo
        // sees enough movement, so a plain click moves nothing.
        m_drag = Drag{row, mouse->globalPosition().toPoint(), false};
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_drag || !(mouse->buttons() & Qt::LeftButton))
            break;
        dragTo(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_drag || mouse->button() != Qt::LeftButton)
            break;
        // The release position is applied first, so the drop lands where the button came up.
        dragTo(mouse->globalPosition().toPoint());
        endDrag(true);
        return true;
    }
    case QEvent::ContextMenu: {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        openRowMenu(int(m_order.indexOf(row)), menu->globalPos());
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CutListView::dragTo(const QPoint& globalPos)
{
    // A row deleted during the drag leaves the QPointer null, and the drag ends without a drop.
    if (!m_drag->row)
        return endDrag(false);
    if (!m_drag->moving) {
        // Below the platform's start distance, measured as Manhattan length, the press is still
        // only a click.
        if ((globalPos - m_drag->pressGlobal).manhattanLength() < QApplication::startDragDistance())
            return;
        m_drag->moving = true;
        auto* faded = new QGraphicsOpacityEffect(m_drag->row);
        faded->setOpacity(0.45);
        m_drag->row->setGraphicsEffect(faded);
        m_drag->row->setCursor(Qt::ClosedHandCursor);
    }
    const int offset = dropOffset(mapFromGlobal(globalPos).y());
    m_drag->target = offset;
    int y = 0;
    // The line sits in the middle of the 12-pixel gap: 6 above the target row's top, or 6 below
    // the last row's bottom when dropping at the end.
    if (offset < m_order.size())
        y = m_order.at(offset)->geometry().top() - m_rowLayout->spacing() / 2;
    else if (!m_order.isEmpty())
        y = m_order.last()->geometry().bottom() + m_rowLayout->spacing() / 2;
    // Above the first row and below the last the gap lies outside the rows' box, which would cut the mark off:
    // there it hugs the box's edge.
    y = std::clamp(y, 1, m_rowBox->height() - 2);
    // Three pixels tall and centred on y, inset 16 from each side of the box.
    m_dropLine->setGeometry(16, y - 1, m_rowBox->width() - 32, 3);
    m_dropLine->raise();
    m_dropLine->show();
}

void CutListView::endDrag(bool drop)
{
    // m_drag is cleared before anything else and the line always hides. The fade and the cursor
    // are undone only for a drag that had started moving.
    const std::optional<Drag> drag = std::exchange(m_drag, std::nullopt);
    m_dropLine->hide();
    if (!drag || !drag->row || !drag->moving)
        return;
    drag->row->setGraphicsEffect(nullptr);
    drag->row->unsetCursor();
    if (!drop)
        return;
    const int from = int(m_order.indexOf(drag->row));
    const int to = drag->target;
    // Dropped where it stood: nothing moved.
    if (from < 0 || to < 0 || to == from || to == from + 1)
        return;
    Q_EMIT moveRequested({from}, to);
}

// Example: row 1 moving down gives at = 2 and to = 3, the gap after row 2, so it lands at index 2.
// Row 2 moving up gives to = 1 and it lands at index 1. A move past either end only announces
// "Already first" or "Already last".
void CutListView::moveByKey(CutRow* row, int by)
{
    const int from = int(m_order.indexOf(row));
    const int count = int(m_order.size());
    // Ignored while a drag is in progress, so the two kinds of move never interleave.
    if (from < 0 || m_drag)
        return;
    const int at = from + by;
    if (at < 0 || at >= count) {
        Announce::say(this, at < 0 ? u"Already first"_s : u"Already last"_s);
        return;
    }
    const QUuid uid = row->item().uid;
    Q_EMIT moveRequested({from}, by < 0 ? at : at + 1);
    // The editor acts on the request at once; the row, and the focus in it, stay the same widgets.
    if (const int now = int(m_order.indexOf(m_rows.value(uid))); now >= 0 && now != from)
        Announce::say(this, u"Moved to %1 of %2"_s.arg(now + 1).arg(count));
}

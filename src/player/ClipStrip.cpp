/*
 * Builds the player's strip of clip cards: a painted header, then a sideways-scrolling row that is
 * thrown away and rebuilt whenever the shown value changes. Each card gets a menu disc and a
 * context menu, both built by menuFor(). Their actions either emit a signal at once or go through
 * ask(), which keeps the clip pending, puts a Confirmation to the replaceable confirmer and emits
 * only on a destructive answer. Rebuilding keeps the scroll offset and hands the keyboard focus to
 * the tab stop now at the same index. The row's viewport also has an event filter that turns wheel
 * turns into horizontal scrolling.
 */
#include "player/ClipStrip.h"

#include "kit/Accessibility.h"
#include "kit/ConfirmDialog.h"
#include "kit/FocusRing.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "kit/Tint.h"
#include "player/ClipCard.h"
#include "player/PlayerModel.h"
#include "player/PlayerPaint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace PlayerPaint;

namespace {

// "Clips", the summary and the violet suggestion count on one baseline.
class StripHeader : public QWidget {
public:
    QString total;
    int suggested = 0;

    // As wide as asked for by default, and as high as the title font's line, so the layout gives
    // the header one text line.
    QSize sizeHint() const override
    {
        return {300, int(std::ceil(QFontMetricsF(Font::title(16, Theme::of(this))).height()))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont titleFont = Font::title(16, theme);
        const QFont totalFont = Font::mono(12);
        // Every text is drawn on the title font's baseline, so the mono summary and the count line
        // up with "Clips".
        const double baseline = QFontMetricsF(titleFont).ascent();
        const double gap = 8;
        double x = 0;
        p.setFont(titleFont);
        p.setPen(theme.text);
        p.drawText(QPointF(x, baseline), u"Clips"_s);
        x += textWidth(titleFont, u"Clips"_s) + gap;
        p.setFont(totalFont);
        p.setPen(theme.muted);
        p.drawText(QPointF(x, baseline), total);
        x += textWidth(totalFont, total) + gap;
        // With no suggestions nothing follows the summary.
        if (suggested <= 0)
            return;
        const QColor violet = suggestionViolet();
        const QFont countFont = Font::system(12, QFont::Medium);
        // The 11-point sparkle sits with its bottom one point below the baseline, then the count
        // starts 3 points after it.
        Icons::paint(p, QRectF(x, baseline - 10, 11, 11), u"sparkles"_s, violet);
        p.setFont(countFont);
        p.setPen(violet);
        p.drawText(QPointF(x + 11 + 3, baseline), QString::number(suggested) + u" suggested"_s);
    }
};

// The ellipsis disc over a card's top trailing corner; it opens the card's menu.
class MenuDisc : public QAbstractButton {
public:
    MenuDisc(const QString& clipName, QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(u"clipMenuButton"_s);
        // Every card has one: the clip's name tells them apart.
        setAccessibleName(u"Clip menu, "_s + clipName);
        setFixedSize(26, 26);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        FocusRing::setShape(this, FocusRing::capsule());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The shade is drawn at 55% opacity: qRound(140.25) gives an alpha of 140.
        p.setBrush(Tint::alpha(Theme::of(this).mediaShade, qRound(0.55 * 255)));
        p.drawEllipse(QRectF(0, 0, 26, 26));
        // A 14-point glyph inset by 6 is centred in the 26-point disc.
        Icons::paint(p, QRectF(6, 6, 14, 14), u"ellipsis"_s, Theme::of(this).onMedia);
    }
};

// The default confirmer: it copies the title, message and destructive button text into a
// ConfirmDialog question and hands the answer callback on to it.
void openMessageBox(QWidget* parent, const ClipStrip::Confirmation& question, std::function<void(bool)> answer)
{
    ConfirmDialog::Question asked;
    asked.title = question.title;
    asked.message = question.message;
    asked.confirm = question.destructiveButton;
    ConfirmDialog::ask(parent, asked, std::move(answer));
}

} // namespace

ClipStrip::ClipStrip(std::shared_ptr<const APIClient> client, QWidget* parent)
    : CardFrame(parent), m_client(std::move(client)), m_confirmer(openMessageBox)
{
    setObjectName(u"clipStrip"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    m_header = new StripHeader;
    m_header->setObjectName(u"clipStripHeader"_s);
    column->addWidget(m_header);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"clipRow"_s);
    // The scroll area itself takes no focus, so Tab moves between the cards and their discs.
    m_scroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the cards, and the row scrolls to show them
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->horizontalScrollBar()->setSingleStep(40);
    // An ordinary wheel turns vertically; the row scrolls sideways.
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll);
    column->addStretch(1);
    // Builds the header, the empty row and the "New clip" tile before any value arrives, and sets
    // m_built.
    rebuild();
}

ClipStrip::Value ClipStrip::valueFrom(const PlayerModel& model)
{
    return {model.clips(), model.clipsTotalText(), model.thumbURL(), model.reels(), model.suggestedClips()};
}

void ClipStrip::setValue(const Value& value)
{
    // An equal value leaves the row, its scroll offset and the focus alone.
    if (m_built && value == m_value)
        return;
    m_value = value;
    rebuild();
}

void ClipStrip::applyHeader()
{
    auto* header = static_cast<StripHeader*>(m_header);
    header->total = m_value.totalText;
    header->suggested = m_value.suggestedCount;
    header->update();
}

void ClipStrip::rebuild()
{
    m_built = true;
    ++m_rebuilds;
    applyHeader();
    // The scroll offset is read before the old row is taken out, and restored once the new row is
    // in place.
    const int scroll = m_scroll->horizontalScrollBar()->value();
    // A card that had the keyboard (its menu kept or tossed it, its question deleted it) hands the focus to the one
    // now in its place. The window's focus, not the application's: a question that just closed leaves no window
    // active until the window manager hands the activation back, and the window then gives the focus to its own.
    const qsizetype focused = tabStops().indexOf(window()->focusWidget());
    m_cards.clear();
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(10);
    // Cards are numbered from 1. Every lambda below captures the clip by value, so it does not
    // depend on m_value after a later rebuild.
    for (qsizetype i = 0; i < m_value.clips.size(); ++i) {
        const Clip clip = m_value.clips[i];
        auto* card = new ClipCard({int(i + 1), clip.label, clip.start, clip.end, clip.isAuto.value_or(false)},
                                  m_value.thumbURL, m_client);
        card->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(card, &QAbstractButton::clicked, this, [this, clip] { Q_EMIT selected(clip); });
        // The menu is parented to the card and deleted when it closes, so menus opened one after
        // another do not pile up.
        connect(card, &QWidget::customContextMenuRequested, this, [this, card, clip](const QPoint& at) {
            QMenu* menu = menuFor(clip, card);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(card->mapToGlobal(at));
        });
        auto* disc =
            new MenuDisc(ClipCard::nameText(clip.label) + u", "_s + ClipCard::rangeText(clip.start, clip.end), card);
        // The disc sits 7 points in from the card's top and trailing edge: 158 - 7 - 26 = 125 from
        // the left.
        disc->move(ClipCard::cardWidth - 7 - 26, 7);
        connect(disc, &QAbstractButton::clicked, this, [this, disc, clip] {
            QMenu* menu = menuFor(clip, disc);
            Accessibility::highlightFirstWhenKeyed(disc, menu);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // Opens just below the disc's bottom-left corner.
            menu->popup(disc->mapToGlobal(QPoint(0, disc->height())));
        });
        m_rowLayout->addWidget(card, 0, Qt::AlignVCenter);
        m_cards.append(card);
    }
    auto* slot = new NewClipSlot;
    m_newSlot = slot;
    connect(slot, &QAbstractButton::clicked, this, &ClipStrip::newClipRequested);
    m_rowLayout->addWidget(slot);
    m_rowLayout->addStretch(1);
    // The old row may hold the menu whose action brought us here (keep, delete): it goes once that returns.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(m_row);
    m_row->setAutoFillBackground(false); // setWidget() turns it on; the card's surface shows through
    // Room for the scroll bar too, so the row keeps its height whether or not the bar shows.
    m_scroll->setFixedHeight(m_row->sizeHint().height() + m_scroll->horizontalScrollBar()->sizeHint().height());
    m_scroll->horizontalScrollBar()->setValue(scroll);
    // Suppose the focus was on the second card's disc, stop 3 of [card, disc, card, disc, tile],
    // and that clip was deleted. The new stops are [card, disc, tile], min(3, 2) picks stop 2, and
    // the tile gets the focus. The list is never empty, because the tile is always added.
    if (focused >= 0) {
        const QList<QWidget*> stops = tabStops();
        stops.value(std::min(focused, stops.size() - 1))->setFocus(Qt::OtherFocusReason);
    }
}

QList<QWidget*> ClipStrip::tabStops() const
{
    QList<QWidget*> stops;
    for (ClipCard* card : m_cards) {
        stops.append(card);
        // The disc is found again by the object name MenuDisc sets, so the order is each card
        // followed by its own disc.
        if (auto* disc = card->findChild<QAbstractButton*>(u"clipMenuButton"_s))
            stops.append(disc);
    }
    if (m_newSlot)
        stops.append(m_newSlot);
    return stops;
}

bool ClipStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        // A horizontal wheel or a sideways swipe keeps its own direction; a vertical turn moves the row.
        const int along = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                           : (angle.x() != 0 ? angle.x() : angle.y()) * 3 * bar->singleStep() / 120;
        // Subtracting means a positive delta moves the row toward its start.
        bar->setValue(bar->value() - along);
        // The wheel event is consumed, so the scroll area does not act on it as well.
        return true;
    }
    return CardFrame::eventFilter(watched, event);
}

QMenu* ClipStrip::menuFor(const Clip& clip, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QColor ink = Theme::of(this).text;
    menu->addAction(Icons::icon(u"play.fill"_s, ink), u"Play clip"_s, this, [this, clip] { Q_EMIT selected(clip); });
    // A suggestion's menu offers play, keep and toss, and returns before any of the story or
    // delete entries are added.
    if (clip.isAuto.value_or(false)) {
        menu->addAction(Icons::icon(u"checkmark.circle"_s, ink), u"Keep — make it your clip"_s, this,
                        [this, clip] { Q_EMIT keepRequested(clip); });
        menu->addSeparator();
        menu->addAction(Icons::icon(u"trash"_s, ink), u"Toss suggestion"_s, this, [this, clip] { askToss(clip); });
        return menu;
    }
    if (m_value.reels.isEmpty()) {
        // A label that does nothing when chosen.
        menu->addAction(Icons::icon(u"film.stack"_s, ink), u"No stories yet"_s);
    } else {
        QMenu* stories = menu->addMenu(Icons::icon(u"film.stack"_s, ink), u"Add to story"_s);
        for (const ProjectSummary& reel : m_value.reels) {
            // Each story's action captures its own ProjectSummary, so the signal names the story
            // that was picked.
            stories->addAction(reel.title, this, [this, clip, reel] { Q_EMIT addToReelRequested(clip, reel); });
        }
    }
    menu->addSeparator();
    menu->addAction(Icons::icon(u"trash"_s, ink), u"Delete clip"_s, this, [this, clip] { askDelete(clip); });
    return menu;
}

ClipStrip::Confirmation ClipStrip::deleteConfirmation(const Clip& clip)
{
    const QString message =
        clip.label.isEmpty() ? u"This can’t be undone."_s : u"“"_s + clip.label + u"” · this can’t be undone."_s;
    return {u"Delete this clip?"_s, message, u"Delete clip"_s};
}

ClipStrip::Confirmation ClipStrip::tossConfirmation(const Clip& clip)
{
    const QString name = clip.label.isEmpty() ? u"Untitled"_s : clip.label;
    return {u"Toss this suggestion?"_s, u"“"_s + name + u"” won’t be suggested again."_s, u"Toss"_s};
}

void ClipStrip::askDelete(const Clip& clip)
{
    ask(m_pendingDelete, clip, deleteConfirmation(clip), &ClipStrip::deleteConfirmed);
}

void ClipStrip::askToss(const Clip& clip)
{
    ask(m_pendingToss, clip, tossConfirmation(clip), &ClipStrip::tossConfirmed);
}

void ClipStrip::ask(std::optional<Clip>& pending, const Clip& clip, const Confirmation& question,
                    void (ClipStrip::*confirmed)(const Clip&))
{
    // The clip stays pending for as long as the question is open, so pendingDelete() or
    // pendingToss() report it meanwhile.
    pending = clip;
    QPointer<ClipStrip> self(this);
    // Points at the member, so the callback reads whatever clip is pending when the answer
    // arrives, not a copy made here.
    std::optional<Clip>* slot = &pending;
    // Whatever closes the question clears it; only the destructive answer reports the clip it was asked for.
    m_confirmer(this, question, [self, slot, confirmed](bool accepted) {
        // Returns if the strip is gone or the pending clip has already been cleared.
        if (!self || !slot->has_value())
            return;
        const Clip asked = **slot;
        if (accepted)
            Q_EMIT(self->*confirmed)(asked);
        // Checked again because a receiver of the signal just emitted may have destroyed the
        // strip, and with it the member that slot points to.
        if (self)
            slot->reset();
    });
}

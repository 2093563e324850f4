/*
 * Builds the gallery's small widgets from the model's state: a stats row with a refresh button, a
 * capsule auto-story button, the selection bar that drives it, and an error view with Retry and
 * Log out. The stats row and the selection bar read the model again on its signals, and the stats
 * row and the error view recolour on palette changes. Theme colours are taken from Theme::of when
 * each widget builds, updates or paints, not stored.
 */
#include "gallery/GalleryWidgets.h"

#include "gallery/GalleryModel.h"
#include "kit/Announce.h"
#include "kit/BusyIndicator.h"
#include "kit/Destructive.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

BusyIndicator::Look GalleryWidgets::spinnerLook(QColor Theme::*role)
{
    // A long arc alone, its line a ninth of the 16 points it stands in, its ends inside them.
    BusyIndicator::Look look = BusyIndicator::arc(16 / 9.0);
    // With a line width of 16/9, about 1.78, the diameter is about 12.44, so the stroke, centred
    // on the circle, stays inside the 16-point box.
    look.diameter = 16 - 2 * look.lineWidth;
    look.role = role;
    return look;
}

// The stat items live in their own inner layout, so rebuild can empty it without touching the
// stretch or the refresh button in the outer row.
GalleryStatsRow::GalleryStatsRow(GalleryModel& model, QAction* refresh, QWidget* parent)
    : QWidget(parent), m_model(model), m_items(new QHBoxLayout), m_refresh(new QToolButton(this))
{
    setObjectName(u"statsRow"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    m_items->setSpacing(16);
    row->addLayout(m_items);
    row->addStretch(1);
    m_refresh->setDefaultAction(refresh);
    m_refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_refresh->setAutoRaise(true);
    row->addWidget(m_refresh);
    connect(&m_model, &GalleryModel::statsChanged, this, &GalleryStatsRow::rebuild);
    // The first build fills the row from stats the model already has.
    rebuild();
}

bool GalleryStatsRow::event(QEvent* event)
{
    // Colours are baked into style sheets and the refresh icon, so a theme switch needs a full
    // rebuild to show them.
    if (event->type() == QEvent::PaletteChange)
        rebuild();
    return QWidget::event(event);
}

void GalleryStatsRow::rebuild()
{
    // Each item is taken out of the layout, then its widget and the layout item are deleted;
    // taking index 0 until none remain empties the inner layout.
    while (QLayoutItem* item = m_items->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const Theme theme = Theme::of(this);
    // One small widget per stat: the value in bold monospace and, only when there is one, a muted
    // label beside it.
    for (const GalleryDerived::StatItem& stat : m_model.stats().items) {
        auto* item = new QWidget(this);
        auto* pair = new QHBoxLayout(item);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(4);
        auto* value = new QLabel(stat.value, item);
        value->setFont(Font::mono(14, QFont::Bold));
        value->setStyleSheet(u"color: %1"_s.arg(theme.text.name(QColor::HexArgb)));
        pair->addWidget(value);
        if (!stat.label.isEmpty()) {
            auto* label = new QLabel(stat.label, item);
            label->setFont(Font::system(12));
            label->setStyleSheet(u"color: %1"_s.arg(theme.muted.name(QColor::HexArgb)));
            pair->addWidget(label);
        }
        m_items->addWidget(item);
    }
    // The refresh icon is tinted with the current muted colour on each rebuild.
    m_refresh->setIcon(Icons::icon(u"arrow.clockwise"_s, theme.muted));
}

QStringList GalleryStatsRow::itemTexts() const
{
    QStringList texts;
    for (const GalleryDerived::StatItem& stat : m_model.stats().items)
        texts.append(stat.label.isEmpty() ? stat.value : stat.value + u' ' + stat.label);
    return texts;
}

AutoStoryButton::AutoStoryButton(QWidget* parent)
    : QAbstractButton(parent), m_spinner(new BusyIndicator(16, GalleryWidgets::spinnerLook(&Theme::onAccent), this))
{
    setObjectName(u"autoStoryButton"_s);
    setCursor(Qt::PointingHandCursor);
    m_spinner->hide();
    // Starts with nothing selected and no story running: plain label, button disabled, spinner
    // hidden.
    setState(0, false);
}

void AutoStoryButton::setState(qsizetype selected, bool directing)
{
    m_selected = selected;
    m_directing = directing;
    // Three selected flights read "Create auto-story (3)".
    setText(selected > 0 ? u"Create auto-story ("_s + QString::number(selected) + u')' : u"Create auto-story"_s);
    // While it runs a press does nothing (the model ignores it), but the button stays enabled: disabled, it would hand
    // the keyboard on to "Clear", which a second Return would press.
    setEnabled(selected > 0);
    m_spinner->setVisible(directing);
    // The spinner is centred in the hinted width and the 32-point height, not the current width,
    // so it sits where the text would be.
    m_spinner->move((sizeHint().width() - m_spinner->width()) / 2, (32 - m_spinner->height()) / 2);
    // The label's length changes the size hint, so the layout must be told.
    updateGeometry();
    QWidget::update();
}

QSize AutoStoryButton::sizeHint() const
{
    const QFontMetrics metrics(Font::system(14, QFont::DemiBold));
    // Left padding 14, icon 16, gap 6, text, right padding 14; paintEvent draws with the same
    // offsets.
    return {14 + 16 + 6 + metrics.horizontalAdvance(text()) + 14, 32};
}

void AutoStoryButton::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool lit = m_selected > 0;
    p.setPen(Qt::NoPen);
    p.setBrush(lit ? theme.accent : theme.surface2);
    // Half a pixel inset keeps the antialiased edge inside the widget; a radius of half the height
    // gives round ends.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    // While a story is being made only the capsule is drawn, and the spinner child shows on top of
    // it.
    if (m_directing)
        return;
    const QColor ink = lit ? theme.onMedia : theme.faint;
    Icons::paint(p, QRectF(14, 8, 16, 16), u"sparkles"_s, ink);
    p.setFont(Font::system(14, QFont::DemiBold));
    p.setPen(ink);
    p.drawText(QRectF(14 + 16 + 6, 0, width() - 14 - 16 - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

GallerySelectionBar::GallerySelectionBar(GalleryModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_count(new QLabel(this)), m_autoStory(new AutoStoryButton(this)),
      m_clear(new QPushButton(u"Clear"_s, this)), m_done(new QPushButton(u"Done"_s, this))
{
    setObjectName(u"selectionBar"_s);
    m_count->setObjectName(u"selectionCount"_s);
    m_count->setFont(Font::mono(13, QFont::DemiBold));
    m_clear->setObjectName(u"clearSelection"_s);
    m_done->setObjectName(u"doneSelecting"_s);
    // Escape presses Done, which ends selecting.
    m_done->setShortcut(Qt::Key_Escape);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(m_count);
    row->addStretch(1);
    row->addWidget(m_autoStory);
    row->addWidget(m_clear);
    row->addWidget(m_done);
    // The model ignores the request with nothing selected, a story running, or the length question
    // already open.
    connect(m_autoStory, &QAbstractButton::clicked, &m_model, &GalleryModel::requestAutoStory);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_model.clearSelection();
        // The cards that lost their mark are away from the keyboard, which Qt hands on to "Done".
        Announce::say(this, u"Selection cleared, "_s + GalleryModel::selectedText(0));
    });
    connect(m_done, &QPushButton::clicked, &m_model, &GalleryModel::endSelecting);
    // Selection and story-running changes both go through update, which reads everything again
    // from the model.
    connect(&m_model, &GalleryModel::selectedChanged, this, &GallerySelectionBar::update);
    connect(&m_model, &GalleryModel::directingChanged, this, &GallerySelectionBar::update);
    update();
}

void GallerySelectionBar::update()
{
    const qsizetype selected = m_model.selected().size();
    m_count->setText(GalleryModel::selectedText(selected));
    m_count->setStyleSheet(u"color: %1"_s.arg(Theme::of(this).muted.name(QColor::HexArgb)));
    m_autoStory->setState(selected, m_model.directing());
    // Clear works only while something is selected; the count's colour is reapplied here too.
    m_clear->setEnabled(selected > 0);
}

void GallerySelectionBar::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.fillRect(rect(), theme.surface);
    // A one-pixel hairline along the top separates the bar from the content above.
    p.fillRect(QRect(0, 0, width(), 1), theme.hairline);
}

GalleryErrorView::GalleryErrorView(QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_message(new QLabel(this))
{
    setObjectName(u"errorView"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    // Stretches above and below centre the icon, message and buttons vertically.
    column->addStretch(1);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_message->setObjectName(u"errorMessage"_s);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    // The whole width, so that the text wraps where the view ends and the label is as high as its lines.
    m_message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    column->addWidget(m_message);
    auto* retry = new QPushButton(u"Retry"_s, this);
    retry->setObjectName(u"retry"_s);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    auto* logOut = new QPushButton(u"Log out"_s, this);
    logOut->setObjectName(u"logOut"_s);
    Destructive::mark(logOut);
    column->addWidget(logOut, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The buttons' clicks become the view's own signals, so the owner decides what Retry and Log
    // out do.
    connect(retry, &QPushButton::clicked, this, &GalleryErrorView::retry);
    connect(logOut, &QPushButton::clicked, this, &GalleryErrorView::logOut);
    applyTheme();
}

void GalleryErrorView::setMessage(const QString& message)
{
    m_message->setText(message);
}

bool GalleryErrorView::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
    return QWidget::event(event);
}

void GalleryErrorView::applyTheme()
{
    const Theme theme = Theme::of(this);
    // The pixmap is rendered at the screen's device pixel ratio so it stays sharp on high-density
    // displays.
    m_icon->setPixmap(Icons::pixmap(u"wifi.exclamationmark"_s, theme.muted, QSize(34, 34), devicePixelRatioF()));
    m_message->setStyleSheet(u"color: %1"_s.arg(theme.muted.name(QColor::HexArgb)));
}

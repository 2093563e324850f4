/*
 * Builds and runs the trim dialog: a video area on top, the trim filmstrip under it and a panel of
 * readouts below. The filmstrip's draft range drives both the engine's playback bounds and the
 * readouts, while only committed handle drags reach `onChange`. Nothing loads until the first
 * show: that step focuses the first knob, starts the engine observing, gives the filmstrip its
 * source and loads the proxy video. A real hide tears the engine down. Theme colours live in one
 * closure, built with the readouts and run again on every palette change.
 */
#include "clips/TrimSheetView.h"

#include "app/ClockFormat.h"
#include "clips/ClipFilmstripView.h"
#include "clips/LightboxEngine.h"
#include "clips/LightboxParts.h"
#include "clips/TrimKnob.h"
#include "kit/Font.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "library/APIClient.h"
#include "library/PlaybackQuality.h"
#include "platform/IPlayer.h"

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The object name is set only when one is given, so caption labels stay unnamed while value labels
// and the hint can be found by name.
QLabel* makeLabel(const QString& text, const QFont& font, QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// Colours from the theme, set again whenever the palette changes.
void tint(QLabel* label, const QColor& colour)
{
    // Only WindowText changes, in a copy of the label's own palette, so its other roles keep what
    // they had.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

TrimSheetView::TrimSheetView(TrimInput input, std::shared_ptr<const APIClient> client,
                             std::function<void(double, double)> onChange, QWidget* parent,
                             std::unique_ptr<IPlayer> player)
    : QDialog(parent), m_input(std::move(input)), m_client(std::move(client)), m_onChange(std::move(onChange)),
      m_engine(new LightboxEngine(std::move(player), this))
{
    setObjectName(u"TrimSheetView"_s);
    setWindowTitle(titleText(m_input.label));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(minimumSheetSize);
    setAutoFillBackground(true);
    ThemedRoot::adopt(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_videoArea = new LightboxParts::VideoArea(m_engine->player(), this);
    m_videoArea->setHeightLimits(320, 560);
    connect(m_videoArea->closeButton(), &QAbstractButton::clicked, this, &QWidget::close);
    column->addWidget(m_videoArea, 1);

    m_filmstrip = new ClipFilmstripView(m_engine, minClip, this);
    // Only a finished handle drag reaches `onChange`; with no callback the commit is dropped.
    m_filmstrip->setOnHandleCommit([this](ClipRange committed) {
        if (m_onChange)
            m_onChange(committed.start, committed.end);
    });
    connect(m_filmstrip, &ClipFilmstripView::draftChanged, this, [this] {
        // The engine's bounds follow the draft while it is dragged, so playback stays inside the
        // range on screen before anything is committed.
        m_engine->bounds = currentRange();
        updateReadouts();
    });
    // Must come before the tab order below, which starts after the last of these knobs.
    m_filmstrip->addKnobs();
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(14, 10, 14, 0);
    strip->addWidget(m_filmstrip);
    column->addLayout(strip);

    column->addWidget(makeReadouts());
    column->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Needs the labels that makeReadouts() just created; it fills them from the range the sheet
    // opened with.
    updateReadouts();

    // By the keyboard: the range's ends, the playhead, the video's own controls, then Close.
    m_videoArea->closeButton()->reachByTab();
    QWidget* previous = m_filmstrip->knobs().constLast();
    // Takes every tab-focusable descendant of the video area except Close, so that Close can be
    // chained last.
    for (QWidget* control : m_videoArea->findChildren<QWidget*>()) {
        if (control->focusPolicy() & Qt::TabFocus && control != m_videoArea->closeButton()) {
            setTabOrder(previous, control);
            previous = control;
        }
    }
    setTabOrder(previous, m_videoArea->closeButton());
}

TrimSheetView::~TrimSheetView() = default;

QString TrimSheetView::titleText(const QString& label)
{
    // An empty label gives "Trim · Untitled clip"; any other is used as it stands.
    return u"Trim · "_s + (label.isEmpty() ? u"Untitled clip"_s : label);
}

QString TrimSheetView::changeText(double change)
{
    // The negated test also sends NaN to the empty result. For example 0.04 gives empty, 1.46
    // gives "(+1.5s)" through %.1f, and −0.8 gives "(−0.8s)" with a true minus sign.
    if (!(std::abs(change) >= 0.05))
        return {};
    return u"("_s + (change > 0 ? u"+"_s : u"\u2212"_s) + QString::asprintf("%.1f", std::abs(change)) + u"s)"_s;
}

ClipRange TrimSheetView::currentRange() const
{
    // Without a draft, the range falls back to the input's original in and out points.
    return m_filmstrip->draft().value_or(ClipRange{m_input.originalIn, m_input.originalOut});
}

QWidget* TrimSheetView::makeReadouts()
{
    const Theme theme = Theme::of(parentWidget());
    auto* panel = new QWidget(this);
    panel->setObjectName(u"readouts"_s);
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(16, 12, 16, 12);
    rows->setSpacing(8);

    QLabel* title = makeLabel(titleText(m_input.label), Font::title(16, theme), panel, u"title"_s);
    title->setTextFormat(Qt::PlainText);
    rows->addWidget(title);
    QLabel* subtitle = nullptr;
    if (!m_input.subtitle.isEmpty()) {
        subtitle = makeLabel(m_input.subtitle, Font::system(12.5), panel, u"subtitle"_s);
        subtitle->setTextFormat(Qt::PlainText);
        rows->addWidget(subtitle);
    }

    auto* figures = new QHBoxLayout;
    figures->setSpacing(14);
    QList<QLabel*> captions;
    // Each call adds a caption and its value label side by side; the value label is written
    // through the reference into the member, and the caption is kept for muted tinting.
    const auto readout = [&](const QString& caption, QLabel*& value, const QString& name) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(6);
        QFont small = Font::mono(11, QFont::Bold);
        small.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        QLabel* word = makeLabel(caption, small, panel);
        captions << word;
        value = makeLabel({}, Font::mono(15, QFont::DemiBold), panel, name);
        pair->addWidget(word);
        pair->addWidget(value);
        figures->addLayout(pair);
    };
    readout(u"IN"_s, m_in, u"inReadout"_s);
    readout(u"OUT"_s, m_out, u"outReadout"_s);
    figures->addStretch(1);
    auto* length = new QHBoxLayout;
    length->setSpacing(5);
    m_length = makeLabel({}, Font::mono(13, QFont::DemiBold), panel, u"lengthReadout"_s);
    m_change = makeLabel({}, Font::mono(12), panel, u"changeReadout"_s);
    length->addWidget(m_length);
    length->addWidget(m_change);
    figures->addLayout(length);
    rows->addLayout(figures);

    QLabel* hint = makeLabel(u"Drag the handles to trim, press anywhere else to scrub; or move them with the arrow "
                             u"keys. Saves automatically."_s,
                             Font::system(12), panel, u"hint"_s);
    rows->addWidget(hint);

    // Copies the local label pointers and `captions`, and reaches members through `this`; kept in
    // m_applyTheme so changeEvent can run it again later.
    const auto paint = [=, this] {
        const Theme now = Theme::of(this);
        for (QLabel* label : {title, m_in, m_out, m_length})
            tint(label, now.text);
        for (QLabel* word : captions)
            tint(word, now.muted);
        if (subtitle)
            tint(subtitle, now.faint);
        tint(hint, now.faint);
        tint(m_change, now.accent);
        // The title font depends on the theme as well, so it is rebuilt along with the colours.
        title->setFont(Font::title(16, now));
    };
    m_applyTheme = paint;
    paint();
    return panel;
}

void TrimSheetView::updateReadouts()
{
    const ClipRange range = currentRange();
    // For example, a range of 3.2 to 7.5 gives a length of 4.3; with an original of 3.0 to 6.0
    // (length 3.0) the change is +1.3, shown as "(+1.3s)".
    const double length = range.end - range.start;
    m_in->setText(formatClockTenths(range.start));
    m_out->setText(formatClockTenths(range.end));
    m_length->setText(u"clip "_s + formatClockTenths(length));
    const QString change = changeText(length - (m_input.originalOut - m_input.originalIn));
    m_change->setText(change);
    // Hidden when empty, so that no blank label sits beside the length.
    m_change->setVisible(!change.isEmpty());
}

void TrimSheetView::keyPressEvent(QKeyEvent* event)
{
    // The knobs and the buttons leave Space and Escape to the sheet.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        togglePlayback();
        return;
    }
    // close(), not reject(): a sheet deleted on close goes away however it was closed.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Every other key gets the dialog's default handling.
    QDialog::keyPressEvent(event);
}

void TrimSheetView::changeEvent(QEvent* event)
{
    // The base class handles the event first; the theme is reapplied only on palette changes, and
    // only once makeReadouts() has set the closure.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_applyTheme)
        m_applyTheme();
}

void TrimSheetView::togglePlayback()
{
    IPlayer* player = m_engine->player();
    // A positive rate counts as playing; zero or less resumes.
    if (player->rate() > 0)
        player->pause();
    else
        player->play();
}

void TrimSheetView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The setup below runs only on the first show; later shows do nothing more.
    if (m_opened)
        return;
    m_opened = true;
    // The sheet opens on the range's start, which a screen reader reads with its time.
    m_filmstrip->knobs().constFirst()->setFocus(Qt::OtherFocusReason);
    m_engine->startObserving();
    const ClipRange range{m_input.originalIn, m_input.originalOut};
    // The filmstrip gets its source even without a client; only the video load needs one.
    m_filmstrip->setSource(m_client, m_input.flightId, m_input.p480, range);
    if (!m_client)
        return;
    const QUrl url = PlaybackQuality::proxyURL(*m_client, m_input.flightId, m_input.p480);
    // An empty proxy URL leaves the engine unloaded.
    if (url.isEmpty())
        return;
    m_engine->load(m_client->endpoint(url), range);
}

void TrimSheetView::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // A hide event can arrive while the widget still counts as visible, as when its window is
    // minimised; only a real hide tears the engine down.
    if (!isVisible())
        m_engine->teardown();
}

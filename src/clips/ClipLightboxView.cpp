#include "clips/ClipLightboxView.h"

#include "clips/ClipFilmstripView.h"
#include "clips/ClipsBrowserStore.h"
#include "clips/LightboxEngine.h"
#include "clips/LightboxParts.h"
#include "clips/LightboxReadout.h"
#include "clips/TrimKnob.h"
#include "kit/Accessibility.h"
#include "kit/Announce.h"
#include "kit/BusyIndicator.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "kit/ToastView.h"
#include "kit/VideoFailure.h"
#include "library/PlaybackQuality.h"
#include "library/UnitsPref.h"
#include "platform/PlaybackReading.h"
#include "platform/VideoView.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <utility>

using namespace Qt::StringLiterals;
using LightboxParts::IconSquareButton;
using LightboxParts::PillButton;

namespace {

const QColor badgeColour(167, 139, 250);

void tint(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// The dimmed backdrop over the window under the lightbox; it follows that window's size.
class Scrim : public QWidget {
public:
    explicit Scrim(QWidget* window) : QWidget(window)
    {
        setObjectName(u"lightboxScrim"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        window->installEventFilter(this);
        raise();
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::of(this).scrim); }
};

} // namespace

ClipLightboxView::ClipLightboxView(ClipsBrowserStore& store, Host host, int index, QWidget* parent,
                                   std::unique_ptr<IPlayer> player)
    : QDialog(parent), m_store(&store), m_host(std::move(host)), m_index(index),
      m_engine(new LightboxEngine(std::move(player), this))
{
    setObjectName(u"ClipLightboxView"_s);
    setWindowTitle(u"Clips"_s);
    setMinimumSize(minimumSheetSize);
    setAutoFillBackground(true);
    ThemedRoot::adopt(this);
    connect(&store, &ClipsBrowserStore::decided, this, &ClipLightboxView::decided);
    connect(&store, &ClipsBrowserStore::trimmed, this, &ClipLightboxView::trimmed);
    connect(&store, &ClipsBrowserStore::trackLoaded, this, &ClipLightboxView::trackLoaded);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages);

    auto* content = new QWidget(m_pages);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_videoArea = new LightboxParts::VideoArea(m_engine->player(), content);
    m_videoArea->setHeightLimits(320, 560);
    connect(m_videoArea->closeButton(), &QAbstractButton::clicked, this, &ClipLightboxView::closeLightbox);
    column->addWidget(m_videoArea, 1);

    m_filmstrip = new ClipFilmstripView(m_engine, minClip, content);
    // The keyboard's way to the handles: the range's ends and the playhead, as the trim sheet has them.
    m_filmstrip->addKnobs();
    connect(m_filmstrip, &ClipFilmstripView::draftChanged, this, [this] {
        applyDraftBounds();
        updateAll();
    });
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(14, 10, 14, 0);
    strip->addWidget(m_filmstrip);
    column->addLayout(strip);
    column->addWidget(buildPanel());
    m_pages->addWidget(content);

    // The picture stands for the clip: the first Tab stop, read as the clip's name and place in the list.
    m_picture = m_videoArea->videoView();
    m_picture->setObjectName(u"picture"_s);
    m_picture->setFocusPolicy(Qt::TabFocus);
    Accessibility::setRole(m_picture, QAccessible::Graphic);
    QWidget* before = m_picture;
    for (QWidget* knob : m_filmstrip->knobs()) {
        setTabOrder(before, knob);
        before = knob;
    }
    LightboxParts::KeyButton* order[] = {
        m_keep, m_toss, m_saveTrim, m_cancelTrim, m_previous, m_next, m_videoArea->closeButton()};
    for (LightboxParts::KeyButton* button : order) {
        button->reachByTab();
        setTabOrder(before, button);
        before = button;
    }

    auto* waiting = new QWidget(m_pages);
    auto* centred = new QVBoxLayout(waiting);
    centred->addWidget(new BusyIndicator(waiting), 0, Qt::AlignCenter);
    m_pages->addWidget(waiting);

    // The section's messages show here while the lightbox covers the section.
    new ToastView(this, &store.toast());
    connect(m_engine, &LightboxEngine::currentChanged, this, &ClipLightboxView::updateReadout);
    connect(m_videoArea->failureOverlay(), &VideoFailureOverlay::failedChanged, this, &ClipLightboxView::updateReadout);
    connect(m_engine, &LightboxEngine::rangeShown, this, &ClipLightboxView::rangeShown);
    connect(&store, &ClipsBrowserStore::poolChanged, this, &ClipLightboxView::updateAll);
    connect(&UnitsPref::shared(), &UnitsPref::metricChanged, this, &ClipLightboxView::updateReadout);
    applyTheme();
    updateAll();
}

ClipLightboxView::~ClipLightboxView()
{
    delete m_scrim;
}

QWidget* ClipLightboxView::buildPanel()
{
    m_panel = new QWidget(this);
    m_panel->setObjectName(u"infoPanel"_s);
    auto* rows = new QVBoxLayout(m_panel);
    rows->setContentsMargins(16, 12, 16, 12);
    rows->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = new QLabel(m_panel);
    m_title->setObjectName(u"title"_s);
    m_title->setTextFormat(Qt::PlainText);
    titleRow->addWidget(m_title, 0, Qt::AlignBaseline);
    m_badge = new QWidget(m_panel);
    m_badge->setObjectName(u"badge"_s);
    auto* badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(4);
    m_badgeIcon = new QLabel(m_badge);
    m_badgeIcon->setPixmap(Icons::pixmap(u"sparkles"_s, badgeColour, QSize(11, 11), devicePixelRatioF()));
    m_badgeText = new QLabel(m_badge);
    m_badgeText->setObjectName(u"badgeText"_s);
    m_badgeText->setTextFormat(Qt::PlainText);
    m_badgeText->setFont(Font::system(12));
    tint(m_badgeText, badgeColour);
    badgeRow->addWidget(m_badgeIcon);
    badgeRow->addWidget(m_badgeText);
    titleRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    rows->addLayout(titleRow);

    m_info = new QLabel(m_panel);
    m_info->setObjectName(u"infoLine"_s);
    m_info->setTextFormat(Qt::PlainText);
    m_info->setFont(Font::system(12.5));
    rows->addWidget(m_info);
    m_readout = new QLabel(m_panel);
    m_readout->setObjectName(u"readout"_s);
    m_readout->setTextFormat(Qt::PlainText);
    m_readout->setFont(Font::mono(12.5));
    rows->addWidget(m_readout);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    m_keep = new PillButton(u"Keep"_s, PillButton::Style::primary, m_panel);
    m_toss = new PillButton(u"Toss"_s, PillButton::Style::destructive, m_panel);
    m_saveTrim = new PillButton(u"Save trim"_s, PillButton::Style::primary, m_panel);
    m_cancelTrim = new PillButton(u"Cancel trim"_s, PillButton::Style::plain, m_panel);
    m_previous = new IconSquareButton(u"chevron.left"_s, m_panel);
    m_next = new IconSquareButton(u"chevron.right"_s, m_panel);
    m_keep->setObjectName(u"keep"_s);
    m_toss->setObjectName(u"toss"_s);
    m_saveTrim->setObjectName(u"saveTrim"_s);
    m_cancelTrim->setObjectName(u"cancelTrim"_s);
    m_previous->setObjectName(u"previous"_s);
    m_next->setObjectName(u"next"_s);
    m_previous->setAccessibleName(u"Previous"_s);
    m_next->setAccessibleName(u"Next"_s);
    for (QWidget* button : {static_cast<QWidget*>(m_keep), static_cast<QWidget*>(m_toss),
                            static_cast<QWidget*>(m_saveTrim), static_cast<QWidget*>(m_cancelTrim)})
        controls->addWidget(button);
    controls->addStretch(1);
    controls->addWidget(m_previous);
    controls->addWidget(m_next);
    rows->addLayout(controls);

    const auto withClip = [this](auto action) {
        return [this, action] {
            if (const std::optional<PoolClip> clip = currentClip())
                action(*clip);
        };
    };
    connect(m_keep, &QAbstractButton::clicked, this, withClip([this](const PoolClip& c) { keep(c); }));
    connect(m_toss, &QAbstractButton::clicked, this, withClip([this](const PoolClip& c) { toss(c); }));
    connect(m_saveTrim, &QAbstractButton::clicked, this, withClip([this](const PoolClip& c) { saveTrim(c); }));
    connect(m_cancelTrim, &QAbstractButton::clicked, this, withClip([this](const PoolClip& c) { cancelTrim(c); }));
    connect(m_previous, &QAbstractButton::clicked, this, [this] { go(m_index - 1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { go(m_index + 1); });
    return m_panel;
}

std::optional<PoolClip> ClipLightboxView::currentClip() const
{
    const QList<PoolClip> shown = m_host.shownClips();
    if (m_index < 0 || m_index >= shown.size())
        return std::nullopt;
    return shown[m_index];
}

void ClipLightboxView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_scrim && parentWidget())
        m_scrim = new Scrim(parentWidget()->window());
    if (m_appeared)
        return;
    m_appeared = true;
    m_engine->startObserving();
    loadCurrentClip();
    m_announcing = true;
}

void ClipLightboxView::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (!isVisible()) {
        m_engine->teardown();
        if (m_scrim)
            m_scrim->deleteLater();
    }
}

// close(), not reject(): a sheet deleted on close goes away however it was closed.
void ClipLightboxView::closeLightbox()
{
    close();
}

void ClipLightboxView::setIndex(int index)
{
    m_index = index;
    if (m_host.indexChanged)
        m_host.indexChanged(index);
}

void ClipLightboxView::loadCurrentClip()
{
    const std::optional<PoolClip> clip = currentClip();
    if (!clip || !m_store) {
        closeLightbox();
        return;
    }
    m_filmstrip->setDraft(std::nullopt);
    m_engine->onSegmentEnd = nullptr;
    const std::shared_ptr<const APIClient>& client = m_store->client();
    const ClipRange range{clip->start, clip->end};
    const QUrl url = PlaybackQuality::proxyURL(*client, clip->flightId, clip->p480);
    // Without a video there is nothing to wait for.
    m_onScreen = url.isEmpty();
    if (!url.isEmpty())
        m_engine->load(client->endpoint(url), range);
    m_filmstrip->setSource(client, clip->flightId, clip->p480, range);
    if (m_host.playAll && m_host.playAll())
        m_engine->onSegmentEnd = [this] { advancePlayAll(); };
    m_track = m_store->cachedTrack(clip->flightId);
    m_store->fetchTrack(clip->flightId);
    updateAll();
    announceClip();
}

// The clip shown now, to a reader whose focus may be anywhere, once: the picture is named quietly. A keep or a
// toss is said by its toast.
void ClipLightboxView::announceClip()
{
    if (!m_announcing || !isVisible())
        return;
    // After an edit whose button the clip moved to has not, the picture takes the focus and its name says the clip.
    if (m_busy && m_focusAfterBusy && !focusWidget() && !takesFocusBack(m_focusAfterBusy))
        return;
    Announce::say(this, QAccessible::queryAccessibleInterface(m_picture)->text(QAccessible::Name));
}

bool ClipLightboxView::takesFocusBack(const QWidget* button) const
{
    return button->isVisibleTo(this) && button->isEnabledTo(m_panel);
}

void ClipLightboxView::trackLoaded(const QString& flightId, const QList<TrackSample>& track)
{
    // A track that arrives once another flight's clip is shown belongs to no clip on screen.
    const std::optional<PoolClip> clip = currentClip();
    if (!clip || clip->flightId != flightId)
        return;
    m_track = track;
    updateReadout();
}

void ClipLightboxView::applyDraftBounds()
{
    if (const std::optional<PoolClip> clip = currentClip())
        m_engine->bounds = m_filmstrip->draft().value_or(ClipRange{clip->start, clip->end});
}

void ClipLightboxView::go(int position)
{
    const qsizetype count = m_host.shownClips().size();
    if (position < 0 || position >= count) {
        closeLightbox();
        return;
    }
    if (position == m_index)
        return;
    setIndex(position);
    loadCurrentClip();
}

void ClipLightboxView::advancePlayAll()
{
    if (m_index + 1 >= m_host.shownClips().size())
        closeLightbox();
    else
        go(m_index + 1);
}

void ClipLightboxView::togglePlayback()
{
    IPlayer* player = m_engine->player();
    if (player->rate() > 0)
        player->pause();
    else
        player->play();
}

void ClipLightboxView::refocus(std::optional<QString> identity)
{
    const QList<PoolClip> shown = m_host.shownClips();
    if (shown.isEmpty()) {
        closeLightbox();
        return;
    }
    int next = std::min(m_index, int(shown.size()) - 1);
    if (identity) {
        for (int i = 0; i < shown.size(); ++i) {
            if (shown[i].identity() == *identity) {
                next = i;
                break;
            }
        }
    }
    setIndex(next);
    loadCurrentClip();
}

void ClipLightboxView::setBusy(bool busy)
{
    // Disabling the panel takes the focus from its button; the button has it again once the edit is done, unless
    // the pilot moved it meanwhile. A button the next clip has not (Keep on the pilot's own clip) leaves it to the
    // picture.
    if (QWidget* focused = focusWidget(); busy && focused && m_panel->isAncestorOf(focused))
        m_focusAfterBusy = focused;
    m_busy = busy;
    updateAll();
    if (busy)
        return;
    const QPointer<QWidget> wanted = std::exchange(m_focusAfterBusy, nullptr);
    if (!wanted || focusWidget())
        return;
    QWidget* target = takesFocusBack(wanted) ? wanted.data() : m_picture;
    target->setFocus(Qt::OtherFocusReason);
}

void ClipLightboxView::keep(const PoolClip& clip)
{
    decide(clip, true);
}

void ClipLightboxView::toss(const PoolClip& clip)
{
    decide(clip, false);
}

// Keep and toss: the clip that followed is noted now and looked up once the edit is done, since the edit (or
// any other change meanwhile) may have changed the shown list.
void ClipLightboxView::decide(const PoolClip& clip, bool keeping)
{
    if (!m_store || m_busy || !m_onScreen)
        return;
    setBusy(true);
    const QList<PoolClip> shown = m_host.shownClips();
    m_nextAfterEdit.reset();
    if (m_index + 1 < shown.size())
        m_nextAfterEdit = shown[m_index + 1].identity();
    m_editTicket = answeringNow;
    m_editTicket = m_store->decide(clip, keeping);
}

// Whether the store's answer is to this lightbox's edit and still has something to move on screen. Closed
// meanwhile: the toast was the only report.
bool ClipLightboxView::takesAnswer(quint64 ticket)
{
    if (!m_busy || (ticket != m_editTicket && m_editTicket != answeringNow))
        return false;
    if (!isVisible()) {
        m_busy = false;
        return false;
    }
    return true;
}

// After an accepted edit the panel stays busy until the clip moved to is on screen, or the lightbox closed.
void ClipLightboxView::settleAfterEdit()
{
    m_settling = isVisible() && !m_onScreen;
    if (!m_settling)
        setBusy(false);
}

void ClipLightboxView::rangeShown()
{
    m_onScreen = true;
    if (std::exchange(m_settling, false))
        setBusy(false);
    else
        updateAll();
}

void ClipLightboxView::decided(quint64 ticket, bool accepted)
{
    if (!takesAnswer(ticket))
        return;
    if (!accepted) {
        setBusy(false);
        return;
    }
    refocus(m_nextAfterEdit);
    settleAfterEdit();
}

void ClipLightboxView::saveTrim(const PoolClip& clip)
{
    const std::optional<ClipRange> draft = m_filmstrip->draft();
    if (!draft || !m_store)
        return;
    setBusy(true);
    m_editTicket = answeringNow;
    m_editTicket = m_store->saveTrim(clip, draft->start, draft->end);
}

void ClipLightboxView::trimmed(quint64 ticket, const ClipsBrowserStore::TrimResult& result)
{
    if (!takesAnswer(ticket))
        return;
    if (result.outcome != ClipsBrowserStore::EditOutcome::accepted) {
        setBusy(false);
        return;
    }
    m_filmstrip->setDraft(std::nullopt);
    std::optional<int> found;
    const QList<PoolClip> shown = m_host.shownClips();
    for (int i = 0; result.clip && i < shown.size() && !found; ++i) {
        if (shown[i].identity() == result.clip->identity())
            found = i;
    }
    if (found) {
        setIndex(*found);
        loadCurrentClip();
    } else {
        refocus(std::nullopt);
    }
    settleAfterEdit();
}

void ClipLightboxView::cancelTrim(const PoolClip& clip)
{
    m_filmstrip->setDraft(std::nullopt);
    m_engine->bounds = {clip.start, clip.end};
    m_engine->seek(clip.start);
    m_engine->player()->play();
}

void ClipLightboxView::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    // The keys of hidden or disabled buttons do nothing.
    const auto press = [](QAbstractButton* button) {
        if (button->isVisibleTo(button->window()) && button->isEnabled())
            button->click();
    };
    switch (event->key()) {
    case Qt::Key_Escape:
        closeLightbox();
        return;
    case Qt::Key_Space:
        togglePlayback();
        return;
    case Qt::Key_K:
    case Qt::Key_X:
        if (!event->isAutoRepeat())
            press(event->key() == Qt::Key_K ? m_keep : m_toss);
        return;
    case Qt::Key_Left:
        press(m_previous);
        return;
    case Qt::Key_Right:
        press(m_next);
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void ClipLightboxView::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void ClipLightboxView::applyTheme()
{
    if (!m_title)
        return; // a palette change while the panel is being built
    const Theme theme = Theme::of(this);
    m_title->setFont(Font::title(16, theme));
    tint(m_title, theme.text);
    tint(m_info, theme.faint);
    tint(m_readout, theme.muted);
}

void ClipLightboxView::updateAll()
{
    const std::optional<PoolClip> clip = currentClip();
    m_pages->setCurrentIndex(clip ? 0 : 1);
    if (!clip)
        return;
    const qsizetype count = m_host.shownClips().size();
    const bool suggestion = clip->isAuto.value_or(false);
    const bool changed = LightboxReadout::trimChanged(*clip, m_filmstrip->draft());
    m_title->setText(clip->label.isEmpty() ? u"(no label)"_s : clip->label);
    m_badge->setVisible(suggestion);
    m_badgeText->setText(LightboxReadout::badgeText(*clip));
    const bool playAll = m_host.playAll && m_host.playAll();
    m_info->setText(LightboxReadout::infoLine(*clip, m_host.shownClips(), m_index, playAll));
    m_info->setAccessibleName(LightboxReadout::spokenInfoLine(*clip, m_host.shownClips(), m_index, playAll));
    m_keep->setVisible(suggestion && !changed);
    m_toss->setVisible(suggestion && !changed);
    // Keep and Toss wait for the picture in decide(), not disabled: a disabled button would lose the focus at
    // every step to another clip.
    m_saveTrim->setText(suggestion ? u"Save trim & keep"_s : u"Save trim"_s);
    Accessibility::setName(m_saveTrim, m_saveTrim->text()); // its "&" is no mnemonic
    m_saveTrim->updateGeometry();
    m_saveTrim->setVisible(changed);
    m_cancelTrim->setVisible(changed);
    m_previous->setEnabled(m_index > 0);
    m_previous->setLit(m_index > 0);
    m_next->setEnabled(m_index < count - 1);
    m_next->setLit(m_index < count - 1);
    // Named quietly: the announcement says each clip once, where a changed name of the focused picture would be
    // read again with the whole window around it.
    Accessibility::setQuietName(m_picture, LightboxReadout::spokenName(*clip, m_index, count));
    m_panel->setEnabled(!m_busy);
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(m_panel->graphicsEffect());
    if (m_busy && !dim) {
        dim = new QGraphicsOpacityEffect(m_panel);
        dim->setOpacity(0.55);
        m_panel->setGraphicsEffect(dim);
    } else if (!m_busy && dim) {
        m_panel->setGraphicsEffect(nullptr);
    }
    updateReadout();
}

void ClipLightboxView::updateReadout()
{
    const std::optional<PoolClip> clip = currentClip();
    if (!clip)
        return;
    const ClipRange range = m_filmstrip->draft().value_or(ClipRange{clip->start, clip->end});
    // A video that could not be read has played nothing of the clip, whatever time the player last stood at.
    const double t = m_videoArea->failureOverlay()->isFailed() ? range.start : m_engine->current();
    // It moves with playback: read when asked, never announced.
    const PlaybackReading quietly;
    m_readout->setText(
        LightboxReadout::readout(range, t, LightboxReadout::sample(m_track, t), UnitsPref::shared().metric()));
}

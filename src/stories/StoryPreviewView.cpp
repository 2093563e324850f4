/*
 * Wraps a StoryPlayer in a video sheet with title and subtitle lines for the current clip, step
 * buttons and, for stories that are not vertical, a toggle for a 9:16 look. The player's
 * indexChanged drives showIndex, which refreshes the texts, enables the steps and announces clip
 * changes. The toggle drives setVerticalLook, which swaps the video gravity and restarts a spring
 * animation on lookProgress. The property's setter reshapes the frame at each step.
 */
#include "stories/StoryPreviewView.h"

#include "kit/Announce.h"
#include "kit/Font.h"
#include "kit/RoundedVideoFrame.h"
#include "kit/Spring.h"
#include "kit/Theme.h"
#include "platform/IPlayer.h"
#include "platform/VideoView.h"
#include "stories/PreviewWidgets.h"
#include "stories/StoryPlayer.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace {
// Width over height of the two frames the look moves between.
constexpr double landscape = 16.0 / 9.0;
constexpr double portrait = 9.0 / 16.0;
constexpr int portraitMaxHeight = 480;

// A spring of response 0.5 s and damping fraction 0.85 over `springSeconds`: it passes the end a little and
// settles back.
constexpr double springSeconds = 0.65;
// Serves as the animation's easing curve, mapping its linear progress through springProgress.
qreal lookSpring(qreal progress)
{
    return springProgress(progress, 0.5, 0.85, springSeconds);
}
} // namespace

StoryPreviewView::StoryPreviewView(QList<ClipPreview> clips, std::shared_ptr<const APIClient> client,
                                   bool storyVertical, QWidget* parent, std::unique_ptr<IPlayer> player,
                                   const PlaybackQuality* quality)
    : VideoSheet(16, parent), m_storyVertical(storyVertical)
{
    setWindowTitle(QStringLiteral("Preview"));
    setObjectName(QStringLiteral("storyPreview"));
    resize(720, 720);
    // The StoryPlayer has no Qt parent; the view owns it alone through m_player.
    m_player = std::make_unique<StoryPlayer>(std::move(clips), std::move(client), std::move(player), quality);

    videoFrame()->setPlayer(m_player->player());
    QVBoxLayout* column = this->column();

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = previewLine(QStringLiteral("previewTitle"), content());
    m_subtitle = previewLine(QStringLiteral("previewSubtitle"), content());
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    column->addLayout(texts);

    column->addWidget(makeButtons(content()), 0, Qt::AlignHCenter);
    m_caption = previewLine(QStringLiteral("verticalCaption"), content());
    m_caption->setText(QStringLiteral("The vertical cut — the middle of every shot."));
    m_caption->setVisible(false);
    column->addWidget(m_caption);
    column->addStretch(1);

    // The animation writes the lookProgress property, so every step of it goes through
    // setLookProgress.
    m_lookAnimation = new QPropertyAnimation(this, "lookProgress", this);
    // The run lasts the spring's full 0.65 s, so the easing reaches its settled value as the
    // animation ends.
    m_lookAnimation->setDuration(int(springSeconds * 1000));
    QEasingCurve spring;
    spring.setCustomType(lookSpring);
    m_lookAnimation->setEasingCurve(spring);

    installToolbar();
    connect(m_player.get(), &StoryPlayer::indexChanged, this, &StoryPreviewView::showIndex);
    // The first call fills the texts and records the index without announcing it, since nothing
    // has been said yet.
    showIndex();
    applyTheme();
}

StoryPreviewView::~StoryPreviewView() = default;

QWidget* StoryPreviewView::makeButtons(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_previous = new PreviewButton(QStringLiteral("backward.end.fill"), QString(), row);
    m_previous->setObjectName(QStringLiteral("previousClip"));
    m_previous->setAccessibleName(QStringLiteral("Previous"));
    m_next = new PreviewButton(QStringLiteral("forward.end.fill"), QString(), row);
    m_next->setObjectName(QStringLiteral("nextClip"));
    m_next->setAccessibleName(QStringLiteral("Next"));
    for (PreviewButton* step : {m_previous, m_next}) {
        step->setFixedSize(52, 38);
        layout->addWidget(step);
    }
    connect(m_previous, &QAbstractButton::clicked, m_player.get(), &StoryPlayer::previous);
    connect(m_next, &QAbstractButton::clicked, m_player.get(), &StoryPlayer::next);
    if (!m_storyVertical) {
        m_toggle = new PreviewButton(QStringLiteral("rectangle.portrait"), QStringLiteral("Vertical"), row);
        m_toggle->setObjectName(QStringLiteral("verticalToggle"));
        m_toggle->setCheckable(true); // a reader hears whether the look is on
        m_toggle->setFixedHeight(38);
        // A checkable button flips its own check state on click; setVerticalLook then sets it to
        // the new look, so the two agree.
        connect(m_toggle, &QAbstractButton::clicked, this, [this] { setVerticalLook(!m_verticalLook); });
        layout->addWidget(m_toggle);
    }
    return row;
}

void StoryPreviewView::setVerticalLook(bool on)
{
    // A vertical story keeps its 16:9 frame: the look is a preview of the cut it does not have.
    if (m_storyVertical || on == m_verticalLook)
        return;
    m_verticalLook = on;
    if (m_toggle)
        m_toggle->setChecked(on);
    // Fill crops the picture to cover the frame, which keeps the middle of each shot; Fit shows
    // the whole picture.
    videoFrame()->videoView()->setGravity(on ? VideoView::Gravity::Fill : VideoView::Gravity::Fit);
    m_caption->setVisible(on);
    applyTheme();
    m_lookAnimation->stop();
    // Starting from the current progress lets a switch made in mid-spring turn back smoothly
    // instead of jumping to an end.
    m_lookAnimation->setStartValue(m_lookProgress);
    m_lookAnimation->setEndValue(on ? 1.0 : 0.0);
    m_lookAnimation->start();
}

void StoryPreviewView::setLookProgress(qreal progress)
{
    m_lookProgress = progress;
    // The frame's shape follows the spring; the height limit of the vertical look grows in with it.
    videoFrame()->setAspect(landscape + (portrait - landscape) * progress);
    if (progress <= 0) {
        videoFrame()->setMaxFrameHeight(std::nullopt);
    } else {
        // The starting limit is the 16:9 height at the current width, never below 480. A 960-wide
        // frame gives 540, and progress 0.5 then gives 540 + (480 − 540) × 0.5 = 510. Progress is
        // capped at 1, so the limit never drops below 480.
        const double landscapeHeight = std::max<double>(portraitMaxHeight, videoFrame()->width() / landscape);
        const double limit = landscapeHeight + (portraitMaxHeight - landscapeHeight) * std::min<qreal>(progress, 1);
        videoFrame()->setMaxFrameHeight(int(std::lround(limit)));
    }
}

void StoryPreviewView::showIndex()
{
    const StoryPlayer& sp = *m_player;
    const ClipPreview* clip = sp.current();
    if (!clip) {
        m_title->setText(QStringLiteral("No clips"));
        m_subtitle->clear();
    } else {
        m_title->setText(QStringLiteral("%1 / %2 · %3")
                             .arg(sp.index() + 1)
                             .arg(sp.count())
                             .arg(ClipPreviewText::title(clip->label, QStringLiteral("Untitled clip"))));
        m_subtitle->setText(ClipPreviewText::subtitleLine(*clip));
    }
    // Each step is disabled at its end of the story and for an empty story.
    m_previous->setEnabled(clip && sp.index() > 0);
    m_next->setEnabled(clip && sp.index() < sp.count() - 1);
    // Another clip plays: a reader hears which, wherever the keyboard is (a step button at the end of the story has
    // just handed it on).
    const std::optional<int> before = std::exchange(m_saidIndex, clip ? std::optional<int>(sp.index()) : std::nullopt);
    if (clip && before && *before != sp.index() && isVisible())
        Announce::say(this, m_title->text());
}

void StoryPreviewView::startPlayback()
{
    m_player->start();
}

void StoryPreviewView::stopPlayback()
{
    m_player->stop();
}

void StoryPreviewView::applyTheme()
{
    // The base sheet's theming runs first; then these labels and buttons take their own fonts and
    // colours.
    VideoSheet::applyTheme();
    const Theme theme = Theme::of(this);
    const auto colour = [](QWidget* widget, QPalette::ColorRole role, const QColor& color) {
        QPalette palette = widget->palette();
        palette.setColor(role, color);
        widget->setPalette(palette);
    };
    m_title->setFont(Font::title(18, theme));
    colour(m_title, QPalette::WindowText, theme.text);
    m_subtitle->setFont(Font::mono(12));
    colour(m_subtitle, QPalette::WindowText, theme.muted);
    m_caption->setFont(Font::system(12));
    colour(m_caption, QPalette::WindowText, theme.faint);

    const QFont stepFont = Font::system(15, QFont::DemiBold);
    for (PreviewButton* step : {m_previous, m_next})
        step->setLook({theme.surface2, theme.text, theme.faint, 11, stepFont, 14});
    if (m_toggle) {
        const QFont toggleFont = Font::system(13, QFont::DemiBold);
        // While the look is on, the toggle takes the primary colours; while it is off, it matches
        // the step buttons.
        m_toggle->setLook(m_verticalLook
                              ? PreviewButton::Look{theme.primary, theme.onPrimary, theme.onPrimary, 11, toggleFont, 14}
                              : PreviewButton::Look{theme.surface2, theme.text, theme.faint, 11, toggleFont, 14});
    }
}

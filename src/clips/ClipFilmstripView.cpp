/*
 * Draws a clip's filmstrip: frame thumbnails for the visible range, dimming outside the clip, the
 * clip's outline with two handles, and the engine's playhead. A press on a handle drags that end;
 * a press anywhere else scrubs. Both pause the player and set the engine's scrubbing flag. On
 * release the player plays again, and a handle drag first commits its draft to the engine's
 * bounds. Three TrimKnob children make the same moves from the keyboard. Frames are fetched again
 * when the source, the width or the asset duration changes the frame identity.
 */
#include "clips/ClipFilmstripView.h"

#include "clips/LightboxEngine.h"
#include "clips/TrimKnob.h"
#include "kit/Font.h"
#include "kit/Theme.h"
#include "kit/Tint.h"
#include "kit/VideoFailure.h"
#include "library/APIClient.h"
#include "library/PlaybackQuality.h"
#include "platform/IPlayer.h"
#include "platform/VideoControls.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

constexpr double cornerRadius = 8;
constexpr double outlineWidth = 3;
// The outline is drawn at least this wide, so a very short clip still has a visible frame.
constexpr double shortestOutline = 24;
constexpr QSizeF handleSize{3.5, 18};

} // namespace

ClipFilmstripView::ClipFilmstripView(LightboxEngine* engine, double minClip, QWidget* parent)
    : QWidget(parent), m_engine(engine), m_minClip(minClip), m_frames(new FilmstripFrames(this))
{
    connect(m_frames, &FilmstripFrames::changed, this, [this] {
        // Each frame that arrives comes here; a reader is told of a description only when it changes.
        const QString failure = failureText();
        setToolTip(failure);
        if (accessibleDescription() != failure)
            setAccessibleDescription(failure);
        update();
        Q_EMIT framesChanged();
    });
    setObjectName(QStringLiteral("ClipFilmstripView"));
    setFixedHeight(stripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    if (engine) {
        connect(engine, &LightboxEngine::currentChanged, this, qOverload<>(&QWidget::update));
        // A new duration changes window(), which refreshFrames then sees as a new identity.
        connect(engine, &LightboxEngine::assetDurationChanged, this, [this] {
            refreshFrames();
            update();
        });
    }
}

ClipFilmstripView::~ClipFilmstripView() = default;

void ClipFilmstripView::setSource(std::shared_ptr<const APIClient> client, const QString& flightId,
                                  std::optional<bool> p480, ClipRange saved)
{
    m_client = std::move(client);
    m_flightId = flightId;
    m_p480 = p480;
    m_saved = saved;
    // A new flight or saved range usually changes the frame identity, so frames are fetched anew.
    refreshFrames();
    placeKnobs();
    update();
}

QString ClipFilmstripView::failureText() const
{
    const ByteReader::Failure& failure = m_frames->failure();
    // Empty when there is no failure; both paint and the tooltip treat empty as no failure.
    return failure.kind == ByteReader::Failure::Kind::None ? QString() : VideoFailure::line(failure);
}

void ClipFilmstripView::setDraft(std::optional<ClipRange> draft)
{
    // An equal draft returns early, so draftChanged is emitted only on a real change.
    if (draft == m_draft)
        return;
    m_draft = draft;
    update();
    placeKnobs();
    Q_EMIT draftChanged();
}

ClipRange ClipFilmstripView::window() const
{
    const double duration = m_engine ? m_engine->assetDuration() : std::nan("");
    return FilmstripGeometry::visibleRange(m_saved, duration);
}

void ClipFilmstripView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width is part of the frame identity, so a resize may fetch a new set of frames.
    refreshFrames();
    placeKnobs();
}

// The frames are made anew, from an empty strip, whenever their identity changes; a newer task cancels the
// older one, whose images then never reach the strip.
void ClipFilmstripView::refreshFrames()
{
    // With no client nothing can be fetched, and the identity stays unset, so the first source
    // given triggers a load.
    if (!m_client)
        return;
    const ClipRange range = window();
    const double width = this->width();
    const QString identity = FilmstripGeometry::frameTaskIdentity(m_flightId, range, width);
    // Same flight, range and width as the last request: the frames in hand still fit.
    if (identity == m_frameIdentity)
        return;
    m_frameIdentity = identity;
    const QUrl url = PlaybackQuality::proxyURL(*m_client, m_flightId, m_p480);
    // With no proxy URL the strip is cleared. Its identity is still recorded, so the same state
    // does not try again.
    if (url.isEmpty())
        m_frames->clear();
    else
        m_frames->load(m_client, url, range, width, height());
}

void ClipFilmstripView::paintEvent(QPaintEvent*)
{
    const Theme theme = Theme::of(this);
    const double w = width();
    const double h = height();
    // A zero-sized widget paints nothing, since the tile and scale divisions below need a positive
    // size.
    if (w <= 0 || h <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, w, h), cornerRadius, cornerRadius);
    p.setClipPath(shape);
    p.fillRect(rect(), theme.inputBg);

    const QList<QImage>& frames = m_frames->frames();
    if (!frames.isEmpty()) {
        // Frames share the width equally: 10 frames on a 600-wide strip give 60-wide tiles.
        const double tile = w / frames.size();
        for (int i = 0; i < frames.size(); ++i) {
            const QImage& image = frames[i];
            const QRectF target(i * tile, 0, tile, h);
            // Fill the tile, keeping the aspect ratio, cropped around the middle.
            const double scale = std::max(tile / std::max(1, image.width()), h / std::max(1, image.height()));
            // Example: a 160 × 90 image in a 60 × 48 tile scales by max(0.375, 0.533) = 0.533, so
            // a 112.5 × 90 source is cut from the image's centre.
            QRectF source(QPointF(0, 0), target.size() / scale);
            source.moveCenter(QPointF(image.width() / 2.0, image.height() / 2.0));
            p.save();
            p.setClipRect(target, Qt::IntersectClip);
            p.drawImage(target, image, source);
            p.restore();
        }
    }

    const ClipRange range = window();
    const ClipRange shown = shownRange();
    const double xIn = FilmstripGeometry::x(shown.start, range, w);
    const double xOut = FilmstripGeometry::x(shown.end, range, w);
    const QString failure = failureText();
    // With no frames there is nothing to dim, and the dimming would only darken the reason.
    if (failure.isEmpty() || !frames.isEmpty()) {
        const QColor dim(0, 0, 0, int(0.55 * 255));
        p.fillRect(QRectF(0, 0, xIn, h), dim);
        p.fillRect(QRectF(xOut, 0, std::max(0.0, w - xOut), h), dim);
    }
    // A video that cannot be read has no playhead, and its reason stands alone: the range's frame and handles would
    // run through its text.
    if (!failure.isEmpty()) {
        paintNote(p, failure);
        return;
    }
    // Under the range's frame and handles, which stay usable meanwhile.
    if (m_frames->isWaiting())
        paintNote(p, VideoControls::waitingText());

    p.setPen(QPen(theme.primary, outlineWidth));
    p.setBrush(Qt::NoBrush);
    const QRectF outline(xIn, 0, std::max(shortestOutline, xOut - xIn), h);
    // The outline is inset by half its pen width, so the 3-point stroke stays inside the strip and
    // its corners follow the strip's rounded shape.
    const double inset = outlineWidth / 2;
    p.drawRoundedRect(outline.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);

    p.setPen(Qt::NoPen);
    p.setBrush(theme.onMedia);
    for (const double at : {xIn, xOut}) {
        const QRectF handle(at - handleSize.width() / 2, (h - handleSize.height()) / 2, handleSize.width(),
                            handleSize.height());
        p.drawRoundedRect(handle, 2, 2);
    }
    if (m_engine) {
        const double at = FilmstripGeometry::x(m_engine->current(), range, w);
        const QRectF head(at - 1, -3, 2, h + 6);
        // Three bands widening behind the 2-point head, each at a quarter of 60 % shade, stack
        // into a shadow that is darkest next to the head.
        for (int spread = 3; spread >= 1; --spread)
            p.fillRect(head.adjusted(-spread, 0, spread, 0), Tint::alpha(theme.mediaShade, int(0.6 * 255 / 4)));
        p.fillRect(head, theme.onMedia);
    }
}

void ClipFilmstripView::paintNote(QPainter& p, const QString& note) const
{
    const Theme theme = Theme::of(this);
    const QFont font = Font::system(12, QFont::Medium);
    const QFontMetricsF metrics(font);
    const QString text = metrics.elidedText(note, Qt::ElideRight, std::max(0, width() - 32));
    // The band pads the text by 10 on each side and 4 above and below, and is centred in the
    // strip.
    QRectF band(0, 0, metrics.horizontalAdvance(text) + 20, metrics.height() + 8);
    band.moveCenter(QRectF(rect()).center());
    p.setPen(Qt::NoPen);
    p.setBrush(theme.inputBg);
    p.drawRoundedRect(band, 6, 6);
    p.setFont(font);
    p.setPen(theme.text);
    p.drawText(band, Qt::AlignCenter, text);
}

void ClipFilmstripView::mousePressEvent(QMouseEvent* event)
{
    // Only the left button starts a drag; dragChanged picks the drag's mode on this first call.
    if (event->button() != Qt::LeftButton)
        return;
    dragChanged(event->position());
}

void ClipFilmstripView::mouseMoveEvent(QMouseEvent* event)
{
    // Moves count only after a press has set a drag mode, and only while the left button is still
    // held.
    if (m_dragMode && (event->buttons() & Qt::LeftButton))
        dragChanged(event->position());
}

void ClipFilmstripView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragMode)
        dragEnded();
}

void ClipFilmstripView::dragChanged(QPointF at)
{
    if (!m_engine)
        return;
    const double w = width();
    const ClipRange range = window();
    // The first point of a drag picks its mode: a handle under the pointer drags that end, and
    // anywhere else scrubs. The player stays paused for the whole drag.
    if (!m_dragMode) {
        const std::optional<TrimPoint> handle = FilmstripGeometry::handleAt(at.x(), shownRange(), range, w);
        m_dragMode = handle ? DragMode(*handle) : DragMode(Scrub::scrub);
        m_engine->scrubbing = true;
        m_engine->player()->pause();
    }
    const double t = FilmstripGeometry::time(at.x(), range, w);
    if (std::holds_alternative<Scrub>(*m_dragMode)) {
        // Scrubbing only seeks, to the target scrubTarget derives from the time and the shown
        // range; the draft is left untouched.
        m_engine->seek(FilmstripGeometry::scrubTarget(t, shownRange()));
        return;
    }
    const TrimPoint point = std::get<TrimPoint>(*m_dragMode);
    const ClipRange next = FilmstripGeometry::dragHandle(point, t, shownRange(), m_minClip, m_engine->assetDuration());
    setDraft(next);
    // The player shows the frame at the end being moved.
    m_engine->seek(point == TrimPoint::inPoint ? next.start : next.end);
}

void ClipFilmstripView::dragEnded()
{
    // Read before the mode is reset, since it decides between committing and resuming.
    const bool handle = m_dragMode && std::holds_alternative<TrimPoint>(*m_dragMode);
    m_dragMode.reset();
    if (!m_engine)
        return;
    if (handle) {
        commitHandle();
        return;
    }
    m_engine->scrubbing = false;
    m_engine->player()->play();
}

void ClipFilmstripView::commitHandle()
{
    // The commit callback may destroy this view; the guard stops the method before it touches
    // members afterwards.
    QPointer<ClipFilmstripView> self(this);
    // With no draft nothing is committed, but scrubbing still ends and playback resumes.
    if (m_engine && m_draft) {
        const ClipRange committed = *m_draft;
        m_engine->bounds = committed;
        m_engine->seek(committed.start);
        if (m_onHandleCommit)
            m_onHandleCommit(committed);
    }
    if (!self || !m_engine)
        return;
    m_engine->scrubbing = false;
    m_engine->player()->play();
}

void ClipFilmstripView::addKnobs()
{
    if (!m_knobs.isEmpty())
        return;
    // Builds one end knob's moves: reading its value and limits, stepping it, and committing when
    // the keys stop.
    const auto end = [this](TrimPoint point) {
        return TrimKnob::Moves{
            [this, point] {
                const ClipRange shown = shownRange();
                const double duration = m_engine ? m_engine->assetDuration() : std::nan("");
                if (point == TrimPoint::inPoint)
                    return TrimKnob::Reading{shown.start, 0, std::max(0.0, shown.end - m_minClip)};
                // The out point ranges from the in point plus the minimum clip length up to the
                // duration, or up to its own value while the duration is unknown.
                return TrimKnob::Reading{shown.end, shown.start + m_minClip,
                                         std::isfinite(duration) ? duration : shown.end};
            },
            [this, point](double by) { moveHandleBy(point, by); },
            [this] {
                // A finish with no key move since the last one commits nothing.
                if (!m_keyMoving)
                    return;
                m_keyMoving = false;
                commitHandle();
            }};
    };
    TrimKnob::Moves head{
        [this] {
            const ClipRange shown = shownRange();
            // While keys are moving the head, its key position is used instead of the engine's
            // time; with no engine, the shown start is used.
            const double at = m_keyHead.value_or(m_engine ? m_engine->current() : shown.start);
            // The max keeps the upper bound no lower than the lower one when the end lies before
            // the start, as std::clamp requires.
            return TrimKnob::Reading{std::clamp(at, shown.start, std::max(shown.start, shown.end)), shown.start,
                                     shown.end};
        },
        [this](double by) { moveHeadBy(by); },
        [this] {
            // The playhead stays where the keys left it, paused, for the frame to be looked at.
            m_keyHead.reset();
            if (m_engine)
                m_engine->scrubbing = false;
        }};
    // Indices 0, 1 and 2 are start, end and position; placeKnobs and the tab order rely on this
    // order.
    m_knobs = {new TrimKnob(QStringLiteral("Start"), end(TrimPoint::inPoint), this),
               new TrimKnob(QStringLiteral("End"), end(TrimPoint::outPoint), this),
               new TrimKnob(QStringLiteral("Position"), std::move(head), this)};
    m_knobs[0]->setObjectName(QStringLiteral("startKnob"));
    m_knobs[1]->setObjectName(QStringLiteral("endKnob"));
    m_knobs[2]->setObjectName(QStringLiteral("positionKnob"));
    setTabOrder(m_knobs[0], m_knobs[1]);
    setTabOrder(m_knobs[1], m_knobs[2]);
    placeKnobs();
}

void ClipFilmstripView::placeKnobs()
{
    if (m_knobs.isEmpty())
        return;
    // The ends' knobs ring their handles; the playhead's rings the whole strip, so that it need not follow
    // playback.
    const ClipRange range = window();
    const ClipRange shown = shownRange();
    const double w = width();
    const auto at = [&](double seconds) {
        const double x = std::isfinite(seconds) ? FilmstripGeometry::x(seconds, range, w) : 0.0;
        // Each end's knob is a 16-wide column centred on its x; a non-finite time puts it at x 0.
        return QRect(int(std::lround(x)) - 8, 0, 16, height());
    };
    m_knobs[0]->setGeometry(at(shown.start));
    m_knobs[1]->setGeometry(at(shown.end));
    m_knobs[2]->setGeometry(rect());
    m_knobs[2]->lower();
}

void ClipFilmstripView::moveHandleBy(TrimPoint point, double by)
{
    if (!m_engine)
        return;
    // The first key step pauses playback and sets scrubbing; m_keyMoving stays set until the
    // knob's finish commits.
    if (!m_keyMoving) {
        m_keyMoving = true;
        m_engine->scrubbing = true;
        m_engine->player()->pause();
    }
    const ClipRange shown = shownRange();
    // Steps from the current shown end: at 4.0 s with a step of 0.5 the handle is asked to go to
    // 4.5, then dragHandle bounds it.
    const double from = point == TrimPoint::inPoint ? shown.start : shown.end;
    const ClipRange next =
        FilmstripGeometry::dragHandle(point, from + by, shown, m_minClip, m_engine->assetDuration());
    setDraft(next);
    m_engine->seek(point == TrimPoint::inPoint ? next.start : next.end);
}

void ClipFilmstripView::moveHeadBy(double by)
{
    if (!m_engine)
        return;
    // Only the first step reads the engine's time; later steps add to m_keyHead, so repeated steps
    // build on one another.
    if (!m_keyHead) {
        m_keyHead = m_engine->current();
        m_engine->scrubbing = true;
        m_engine->player()->pause();
    }
    m_keyHead = FilmstripGeometry::scrubTarget(*m_keyHead + by, shownRange());
    m_engine->seek(*m_keyHead);
    update();
}

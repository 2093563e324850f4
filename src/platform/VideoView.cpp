#include "platform/VideoView.h"

#include "platform/MpvLibrary.h"
#include "platform/MpvPlayer.h"
#include "platform/VideoControls.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <mpv/render_gl.h>

// What paints the frames: a child widget that renders one MpvPlayer at a time, and only while it is shown. Hidden,
// it gives the player's render context back (the player then plays on without pictures) and lets its frame go.
class VideoView::Surface : public MpvPlayer::RenderHost {
public:
    virtual ~Surface() = default;
    virtual QWidget* widget() = 0;

    void setPlayer(MpvPlayer* player)
    {
        if (player == m_player)
            return;
        releaseRenderContext();
        m_player = player;
        resume();
        widget()->update();
    }

    void setFill(bool fill)
    {
        m_fill = fill;
        if (m_player)
            m_player->setVideoFill(fill);
    }

    int framesRendered() const { return m_framesRendered; }

protected:
    // libmpv calls this on its own threads when a new frame waits; the frame is fetched on ours. The
    // callback is removed (under libmpv's lock) before the surface goes away.
    static void onFrameWaiting(void* surface)
    {
        auto* self = static_cast<Surface*>(surface);
        QMetaObject::invokeMethod(
            self->widget(), [self] { self->frameWaiting(); }, Qt::QueuedConnection);
    }
    virtual void frameWaiting() = 0;
    // Renders the new player from now on, as far as the surface can yet.
    virtual void attachPlayer() = 0;
    // Lets go of what only shown frames need, once the render context is gone.
    virtual void dropFrames() = 0;

    // Shown: takes the player's pictures again, unless another view shows them meanwhile.
    void resume()
    {
        if (m_player && !m_context && widget()->isVisible() && !m_player->renderHost())
            attachPlayer();
    }

    // Hidden: nothing shows the frames, so none is rendered.
    void suspend()
    {
        releaseRenderContext();
        dropFrames();
    }

    // Takes a render context of the player with `params`; with one, new frames are announced and the fill
    // applied. False when the player gave none.
    bool attachRenderer(mpv_render_param* params)
    {
        m_context = m_player->attachRenderer(this, params);
        if (!m_context)
            return false;
        mpvApi().render_context_set_update_callback(m_context, &Surface::onFrameWaiting, this);
        m_player->setVideoFill(m_fill);
        return true;
    }

    // Gives the render context back; an OpenGL surface has its context current.
    void detachRenderer()
    {
        mpvApi().render_context_set_update_callback(m_context, nullptr, nullptr);
        if (m_player)
            m_player->detachRenderer(this);
        m_context = nullptr;
    }

    // Renders the waiting frame with `params`.
    bool renderWith(mpv_render_param* params)
    {
        if (mpvApi().render_context_render(m_context, params) < 0)
            return false;
        ++m_framesRendered;
        return true;
    }

    QPointer<MpvPlayer> m_player;
    mpv_render_context* m_context = nullptr;
    bool m_fill = false;

private:
    int m_framesRendered = 0;
};

namespace {

// A surface that shows each frame as an image in an ordinary widget, rendered at the widget's size in pixels.
class ImageSurface : public QWidget, public VideoView::Surface {
public:
    explicit ImageSurface(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

    QWidget* widget() override { return this; }

protected:
    // Renders the waiting frame into `image` (sized to the widget); false when there is none to show.
    virtual bool renderInto(QImage& image) = 0;

    void frameWaiting() override
    {
        if (m_context && (mpvApi().render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME))
            renderFrame();
    }

    void resizeEvent(QResizeEvent*) override
    {
        // A paused player sends no new frame; draw the one it shows at the new size.
        renderFrame();
    }

    void showEvent(QShowEvent*) override
    {
        resume();
        renderFrame();
    }

    void hideEvent(QHideEvent*) override { suspend(); }

    void dropFrames() override { m_image = QImage(); }

    void videoReplaced() override { forgetFrame(); }

    void videoOpened() override { renderFrame(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (m_hasFrame)
            painter.drawImage(QPointF(0, 0), m_image);
        else
            painter.fillRect(rect(), Qt::black);
    }

    void renderFrame()
    {
        const qreal ratio = devicePixelRatioF();
        const QSize size(qRound(width() * ratio), qRound(height() * ratio));
        // Until the player's new video opens, what the core renders is the one before's.
        if (!m_context || size.isEmpty() || (m_player && m_player->isOpening()))
            return;
        if (m_image.size() != size)
            m_image = QImage(size, QImage::Format_RGBX8888);
        if (!renderInto(m_image))
            return;
        m_image.setDevicePixelRatio(ratio);
        m_hasFrame = true;
        update();
    }

    void forgetFrame()
    {
        m_hasFrame = false;
        update();
    }

private:
    QImage m_image;
    bool m_hasFrame = false;
};

// Renders through mpv's OpenGL API into a framebuffer of the surface's own offscreen context and reads the frame
// back into an image. A QOpenGLWidget would need the window it sits in to be an OpenGL window: Qt makes the
// window again (a new native window, which the window manager places anew) when the first one appears in a
// window shown without, and making every window an OpenGL one from the start costs the start-up the loading of
// the OpenGL driver. This way no window ever changes, and OpenGL loads with the first video.
class OpenGLSurface final : public ImageSurface {
public:
    using ImageSurface::ImageSurface;
    ~OpenGLSurface() override
    {
        releaseRenderContext();
        if (m_gl && m_fbo && m_gl->makeCurrent(m_offscreen)) {
            m_fbo.reset();
            m_gl->doneCurrent();
        }
    }

    void releaseRenderContext() override
    {
        if (!m_context)
            return;
        const bool current = m_gl->makeCurrent(m_offscreen);
        detachRenderer();
        if (current)
            m_gl->doneCurrent();
        forgetFrame();
    }

protected:
    void attachPlayer() override
    {
        if (!ensureContext() || !m_gl->makeCurrent(m_offscreen))
            return;
        mpv_opengl_init_params init{&procAddress, nullptr};
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        const bool attached = attachRenderer(params);
        m_gl->doneCurrent();
        if (attached)
            renderFrame();
    }

    void dropFrames() override
    {
        ImageSurface::dropFrames();
        if (m_fbo && m_gl->makeCurrent(m_offscreen)) {
            m_fbo.reset();
            m_gl->doneCurrent();
        }
    }

    bool renderInto(QImage& image) override
    {
        if (!m_gl->makeCurrent(m_offscreen))
            return false;
        const QSize size = image.size();
        if (!m_fbo || m_fbo->size() != size)
            m_fbo = std::make_unique<QOpenGLFramebufferObject>(size);
        mpv_opengl_fbo fbo{static_cast<int>(m_fbo->handle()), size.width(), size.height(), 0};
        // Unflipped, the picture's top row is the framebuffer's first, which is the image's first as read back.
        int flip = 0;
        // Frames are rendered on the GUI thread when libmpv announces them: waiting there for each frame's display
        // time (libmpv's default) held the thread for most of every frame, and an animation of the view's size lost
        // its steps.
        int noWait = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &noWait},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        const bool rendered = renderWith(params);
        if (rendered) {
            m_fbo->bind();
            QOpenGLFunctions* gl = m_gl->functions();
            gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
            gl->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
            m_fbo->release();
        }
        m_gl->doneCurrent();
        return rendered;
    }

private:
    bool ensureContext()
    {
        if (!m_gl) {
            m_offscreen = new QOffscreenSurface(nullptr, this);
            m_offscreen->create();
            m_gl = new QOpenGLContext(this);
            m_gl->create();
        }
        return m_gl->isValid() && m_offscreen->isValid();
    }

    static void* procAddress(void*, const char* name)
    {
        QOpenGLContext* current = QOpenGLContext::currentContext();
        return current ? reinterpret_cast<void*>(current->getProcAddress(name)) : nullptr;
    }

    QOffscreenSurface* m_offscreen = nullptr;
    QOpenGLContext* m_gl = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
};

class SoftwareSurface final : public ImageSurface {
public:
    using ImageSurface::ImageSurface;
    ~SoftwareSurface() override { releaseRenderContext(); }

    void releaseRenderContext() override
    {
        if (!m_context)
            return;
        detachRenderer();
        forgetFrame();
    }

protected:
    void attachPlayer() override
    {
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (attachRenderer(params))
            renderFrame();
    }

    bool renderInto(QImage& image) override
    {
        int dimensions[2] = {image.width(), image.height()};
        size_t stride = static_cast<size_t>(image.bytesPerLine());
        char format[] = "rgb0"; // byte order R, G, B, unused: Format_RGBX8888
        int noWait = 0;         // as for OpenGL: the GUI thread never waits for a frame's display time
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, dimensions},
                                     {MPV_RENDER_PARAM_SW_FORMAT, format},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                     {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &noWait},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        return renderWith(params);
    }
};

} // namespace

VideoView::VideoView(QWidget* parent, Rendering rendering) : QWidget(parent)
{
    setObjectName(QStringLiteral("videoView"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    m_openGL = rendering == Rendering::Automatic && openGLAvailable();
    if (m_openGL)
        m_surface = std::make_unique<OpenGLSurface>(this);
    else
        m_surface = std::make_unique<SoftwareSurface>(this);
    m_surface->widget()->setObjectName(QStringLiteral("videoSurface"));

    m_controls = new VideoControls(this);
    m_controls->hide();
    // Over the picture, in the controls' colours.
    m_waitingNote = new QLabel(VideoControls::waitingText(), this);
    m_waitingNote->setObjectName(QStringLiteral("waitingNote"));
    m_waitingNote->setStyleSheet(QStringLiteral(
        "#waitingNote { color: white; background: rgba(0, 0, 0, 140); border-radius: 8px; padding: 6px 12px; }"));
    m_waitingNote->hide();
    layoutChildren();
}

VideoView::~VideoView()
{
    // The surface first: it hands its render context back while the player still exists.
    m_surface.reset();
}

void VideoView::setPlayer(IPlayer* player)
{
    if (player == m_player)
        return;
    m_player = player;
    m_controls->setPlayer(player);
    m_surface->setPlayer(qobject_cast<MpvPlayer*>(player));
    disconnect(m_waitingConnection);
    if (player)
        m_waitingConnection = connect(player, &IPlayer::waitingChanged, this, &VideoView::showWaiting);
    showWaiting();
}

void VideoView::setStillWaiting(bool waiting)
{
    if (waiting == m_stillWaiting)
        return;
    m_stillWaiting = waiting;
    m_controls->setStillWaiting(waiting);
    showWaiting();
}

void VideoView::showWaiting()
{
    const bool shown = !m_controlsVisible && (m_stillWaiting || (m_player && m_player->isWaiting()));
    m_waitingNote->setVisible(shown);
    if (shown)
        m_waitingNote->raise();
}

int VideoView::framesRendered() const
{
    return m_surface->framesRendered();
}

void VideoView::setGravity(Gravity gravity)
{
    if (gravity == m_gravity)
        return;
    m_gravity = gravity;
    m_surface->setFill(gravity == Gravity::Fill);
}

void VideoView::setControlsVisible(bool visible)
{
    m_controlsVisible = visible;
    m_controls->setVisible(visible);
    m_controls->raise();
    showWaiting();
}

bool VideoView::openGLAvailable()
{
    static const bool available = [] {
        // These platforms may make a context (offscreen does through GLX when a display exists), but their
        // windows are drawn in software anyway.
        const QString platform = QGuiApplication::platformName();
        if (platform == u"offscreen" || platform == u"minimal" || platform == u"vnc" || platform == u"linuxfb")
            return false;
        QOpenGLContext probe;
        return probe.create();
    }();
    return available;
}

void VideoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void VideoView::layoutChildren()
{
    m_surface->widget()->setGeometry(rect());
    const int controlsHeight = m_controls->sizeHint().height();
    m_controls->setGeometry(0, height() - controlsHeight, width(), controlsHeight);
    QRect note(QPoint(), m_waitingNote->sizeHint());
    note.moveCenter(rect().center());
    m_waitingNote->setGeometry(note);
}

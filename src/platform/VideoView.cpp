#include "platform/VideoView.h"

#include "platform/MpvLibrary.h"
#include "platform/MpvPlayer.h"
#include "platform/VideoControls.h"

#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <QWindow>
#include <mpv/render_gl.h>

// What paints the frames: a child widget that renders one MpvPlayer at a time.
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
        if (m_player)
            attachPlayer();
        widget()->update();
    }

    void setFill(bool fill)
    {
        m_fill = fill;
        if (m_player)
            m_player->setVideoFill(fill);
    }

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

    QPointer<MpvPlayer> m_player;
    mpv_render_context* m_context = nullptr;
    bool m_fill = false;
};

namespace {

class OpenGLSurface final : public QOpenGLWidget, public VideoView::Surface {
public:
    explicit OpenGLSurface(QWidget* parent) : QOpenGLWidget(parent) {}
    ~OpenGLSurface() override
    {
        // The base class destroys the context later and would call back into a half-destroyed surface.
        disconnect(m_contextGoing);
        releaseRenderContext();
    }

    QWidget* widget() override { return this; }

    void releaseRenderContext() override
    {
        if (!m_context)
            return;
        makeCurrent();
        detachRenderer();
        doneCurrent();
    }

protected:
    void attachPlayer() override
    {
        // Without a context yet, initializeGL() attaches.
        if (!m_initialized)
            return;
        makeCurrent();
        attach();
        doneCurrent();
    }

    void initializeGL() override
    {
        m_initialized = true;
        // Reparenting to another window replaces the context; mpv's objects must go with the old one.
        disconnect(m_contextGoing);
        m_contextGoing = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            releaseRenderContext();
            m_initialized = false;
        });
        attach();
    }

    void paintGL() override
    {
        if (!m_context) {
            QOpenGLFunctions* gl = context()->functions();
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        render();
    }

    void frameWaiting() override
    {
        if (!m_context || !(mpvApi().render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME))
            return;
        const QWindow* shownIn = window()->windowHandle();
        if (isVisible() && shownIn && shownIn->isExposed()) {
            update();
            return;
        }
        // Nothing paints a hidden widget, and mpv holds playback back until each frame is taken.
        makeCurrent();
        render();
        doneCurrent();
    }

private:
    // Needs the widget's context current.
    void render()
    {
        const qreal ratio = devicePixelRatioF();
        mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), qRound(width() * ratio),
                           qRound(height() * ratio), 0};
        int flip = 1;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo}, {MPV_RENDER_PARAM_FLIP_Y, &flip}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpvApi().render_context_render(m_context, params);
    }

    // Needs the widget's context current.
    void attach()
    {
        if (!m_player || m_context)
            return;
        mpv_opengl_init_params init{&procAddress, nullptr};
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        attachRenderer(params);
    }

    static void* procAddress(void*, const char* name)
    {
        QOpenGLContext* current = QOpenGLContext::currentContext();
        return current ? reinterpret_cast<void*>(current->getProcAddress(name)) : nullptr;
    }

    bool m_initialized = false;
    QMetaObject::Connection m_contextGoing;
};

class SoftwareSurface final : public QWidget, public VideoView::Surface {
public:
    explicit SoftwareSurface(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    ~SoftwareSurface() override { releaseRenderContext(); }

    QWidget* widget() override { return this; }

    void releaseRenderContext() override
    {
        if (!m_context)
            return;
        detachRenderer();
        m_hasFrame = false;
        update();
    }

protected:
    void attachPlayer() override
    {
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (attachRenderer(params))
            renderFrame();
    }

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

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (m_hasFrame)
            painter.drawImage(QPointF(0, 0), m_image);
        else
            painter.fillRect(rect(), Qt::black);
    }

private:
    void renderFrame()
    {
        const qreal ratio = devicePixelRatioF();
        const QSize size(qRound(width() * ratio), qRound(height() * ratio));
        if (!m_context || size.isEmpty())
            return;
        if (m_image.size() != size)
            m_image = QImage(size, QImage::Format_RGBX8888);
        int dimensions[2] = {size.width(), size.height()};
        size_t stride = static_cast<size_t>(m_image.bytesPerLine());
        char format[] = "rgb0"; // byte order R, G, B, unused: Format_RGBX8888
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, dimensions},
                                     {MPV_RENDER_PARAM_SW_FORMAT, format},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, m_image.bits()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpvApi().render_context_render(m_context, params) < 0)
            return;
        m_image.setDevicePixelRatio(ratio);
        m_hasFrame = true;
        update();
    }

    QImage m_image;
    bool m_hasFrame = false;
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
}

bool VideoView::openGLAvailable()
{
    static const bool available = [] {
        // These platforms can make a context (offscreen does through GLX when a display exists) but do
        // not compose a QOpenGLWidget into a window.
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
}

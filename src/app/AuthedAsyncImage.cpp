/*
 * Draws an AuthedImage in a 16:9 box centred in the widget, starting the load when the widget is
 * shown and stopping it when it is hidden. The two connections keep m_failed and the spinner in
 * step with the source before passing its signals on. paintEvent then chooses between the spinner,
 * the failure picture and the image.
 */
#include "app/AuthedAsyncImage.h"

#include "kit/Theme.h"
#include "kit/Tint.h"
#include "kit/VideoFailure.h"

#include <QPainter>

AuthedAsyncImage::AuthedAsyncImage(std::shared_ptr<const APIClient> client, QUrl url, bool letterbox, QWidget* parent)
    : QWidget(parent), m_source(new AuthedImage(std::move(client), std::move(url), this)), m_letterbox(letterbox),
      m_spin(this)
{
    connect(m_source, &AuthedImage::imageChanged, this, [this] {
        m_failed = false;
        m_spin.setRunning(false);
        update();
        Q_EMIT imageChanged();
    });
    connect(m_source, &AuthedImage::failed, this, [this] {
        m_failed = true;
        m_spin.setRunning(false);
        update();
        Q_EMIT failed();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

AuthedAsyncImage::~AuthedAsyncImage() = default;

QColor AuthedAsyncImage::placeholderColor()
{
    return Theme::dark().screenBg;
}

void AuthedAsyncImage::setUrl(const QUrl& url)
{
    // An unchanged address does nothing, so it neither restarts a load nor clears a failure. A
    // hidden view only records the address and loads on its next show.
    if (url == m_source->url())
        return;
    m_source->setUrl(url);
    if (isVisible())
        load();
}

void AuthedAsyncImage::setLetterbox(bool letterbox)
{
    m_letterbox = letterbox;
    update();
}

int AuthedAsyncImage::heightForWidth(int width) const
{
    // Integer division: a width of 320 gives 180, and 100 gives 56.
    return width * 9 / 16;
}

QSize AuthedAsyncImage::sizeHint() const
{
    return {320, 180};
}

void AuthedAsyncImage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load();
}

void AuthedAsyncImage::load()
{
    m_failed = false;
    m_source->start();
    // The start may already have ended, with the cached picture or a failure.
    m_spin.setRunning(image().isNull() && !m_failed);
    update();
}

void AuthedAsyncImage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_source->stop();
    m_spin.setRunning(false);
}

QRect AuthedAsyncImage::box() const
{
    // The largest 16:9 rectangle that fits, centred: a 400×180 widget gives 320×180 starting at x
    // 40.
    QSize size(16, 9);
    size.scale(rect().size(), Qt::KeepAspectRatio);
    QRect fitted(QPoint(0, 0), size);
    fitted.moveCenter(rect().center());
    return fitted;
}

void AuthedAsyncImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Theme theme = Theme::of(this);
    const QRect area = box();
    painter.setClipRect(area);
    // Letterboxed views fill the bands with the fixed dark placeholder colour; the others use the
    // theme's media shade.
    painter.fillRect(area, m_letterbox ? placeholderColor() : theme.mediaShade);
    const QImage& picture = image();
    if (picture.isNull()) {
        QRect mark(0, 0, 20, 20);
        mark.moveCenter(area.center());
        if (m_failed)
            VideoFailure::paintPicture(painter, area, Tint::alpha(theme.onMedia, int(0.7 * 255)));
        else
            BusyIndicator::paint(painter, mark, theme.onMedia, BusyIndicator::arc(2.5), m_spin.angle());
        return;
    }
    QSizeF size = picture.size();
    // Expanding covers the whole box, and the clip set above crops whatever spills over its edges.
    size.scale(area.size(), m_letterbox ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(QRectF(area).center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
}

#include "kit/ToastView.h"

#include "kit/Announce.h"
#include "kit/Font.h"
#include "kit/Theme.h"
#include "kit/ToastMessage.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int padX = 14;
constexpr int padY = 8;
// Keeps a long message's capsule off the host's side edges; the text then wraps.
constexpr int sideMargin = 16;
constexpr int textFlags = Qt::AlignCenter | Qt::TextWordWrap;

// Whether `of` is `window` or a window that `window` stands on (its parent's window, and so on).
bool standsOn(const QWidget* window, const QWidget* of)
{
    for (const QWidget* each = window; each; each = each->parentWidget() ? each->parentWidget()->window() : nullptr) {
        if (each == of)
            return true;
    }
    return false;
}

// Whether a modal window covers `window`: one of its own sheets, or one that blocks the whole application.
bool covered(const QWidget* window)
{
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible() || top->windowModality() == Qt::NonModal || standsOn(window, top))
            continue;
        if (top->windowModality() == Qt::ApplicationModal || standsOn(top, window))
            return true;
    }
    return false;
}

} // namespace

ToastView::ToastView(QWidget* host) : QWidget(host), m_host(host)
{
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(Font::system(15, QFont::Medium));
    host->installEventFilter(this);
    hide();
}

ToastView::ToastView(QWidget* host, ToastMessage* source) : ToastView(host)
{
    connect(source, &ToastMessage::textChanged, this, &ToastView::setMessage);
    setMessage(source->text());
}

void ToastView::setMessage(const QString& message)
{
    m_message = message;
    setAccessibleName(message);
    if (message.isEmpty()) {
        hide();
        return;
    }
    relayout();
    show();
    raise();
    update();
    // A toast tells the result of what the pilot just did ("Clip saved"), away from the focus. One shown under a
    // sheet that shows the same message is not heard twice, nor is one on a page that is not on screen (a list
    // behind the editor pushed over it, which shows the same message).
    if (isVisible() && !covered(window()))
        Announce::say(m_host, message);
}

QRect ToastView::textRect(int maxWidth) const
{
    const QFontMetrics metrics(font());
    return metrics.boundingRect(QRect(0, 0, qMax(1, maxWidth), 10000), textFlags, m_message);
}

QSize ToastView::sizeHint() const
{
    if (m_message.isEmpty())
        return QSize(0, 0);
    const int hostWidth = m_host ? m_host->width() : 10000;
    const QRect text = textRect(hostWidth - 2 * sideMargin - 2 * padX);
    return QSize(text.width() + 2 * padX, text.height() + 2 * padY);
}

void ToastView::relayout()
{
    if (!m_host)
        return;
    const QSize size = sizeHint();
    setGeometry((m_host->width() - size.width()) / 2, topSpacing, size.width(), size.height());
}

bool ToastView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && !m_message.isEmpty()) {
        if (event->type() == QEvent::Resize)
            relayout();
        else if (event->type() == QEvent::ChildPolished)
            raise(); // stays above content the host adds later
    }
    return QWidget::eventFilter(watched, event);
}

void ToastView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange && !m_message.isEmpty())
        relayout();
    QWidget::changeEvent(event);
}

void ToastView::paintEvent(QPaintEvent*)
{
    if (m_message.isEmpty())
        return;
    const Theme theme = Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = rect();
    const qreal radius = qMin(capsule.width(), capsule.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);
    p.fillPath(path, theme.accent);
    p.setPen(theme.onAccent);
    p.drawText(rect().adjusted(padX, padY, -padX, -padY), textFlags, m_message);
}

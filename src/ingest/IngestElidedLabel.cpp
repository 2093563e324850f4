#include "ingest/IngestElidedLabel.h"

#include <QEvent>

IngestElidedLabel::IngestElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText); // messages are never read as markup
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void IngestElidedLabel::setWhole(const QString& text)
{
    m_whole = text;
    setToolTip(text);
    elide();
}

QSize IngestElidedLabel::minimumSizeHint() const
{
    // The layout may give it no more than room for the ellipsis.
    return {0, QLabel::minimumSizeHint().height()};
}

void IngestElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void IngestElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void IngestElidedLabel::elide()
{
    const QString shown = fontMetrics().elidedText(m_whole, Qt::ElideRight, contentsRect().width());
    if (shown != text())
        setText(shown);
}

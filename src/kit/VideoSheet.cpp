#include "kit/VideoSheet.h"

#include "kit/RoundedVideoFrame.h"
#include "kit/SheetDismissToolbar.h"
#include "kit/Theme.h"

#include <QEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

VideoSheet::VideoSheet(int spacing, QWidget* parent) : QDialog(parent)
{
    m_content = new QWidget(this);
    m_content->setAutoFillBackground(true);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(spacing);
    m_video = new RoundedVideoFrame(18, m_content);
    m_column->addWidget(m_video);
}

void VideoSheet::installToolbar()
{
    m_toolbar = SheetDismissToolbar::install(this, m_content);
}

void VideoSheet::applyTheme()
{
    QPalette background = m_content->palette();
    background.setColor(QPalette::Window, Theme::of(this).screenBg);
    m_content->setPalette(background);
}

void VideoSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    applyTheme();
    if (!event->spontaneous())
        startPlayback();
}

void VideoSheet::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous())
        stopPlayback();
    QDialog::hideEvent(event);
}

void VideoSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

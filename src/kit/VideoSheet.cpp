/*
 * Base dialog for sheets that play a video. The constructor builds the column and the rounded
 * frame; a subclass adds its rows, then calls installToolbar; show and hide events then drive its
 * startPlayback and stopPlayback.
 */
#include "kit/VideoSheet.h"

#include "kit/FocusRing.h"
#include "kit/RoundedVideoFrame.h"
#include "kit/SheetDismissToolbar.h"
#include "kit/Theme.h"
#include "platform/IPlayer.h"
#include "platform/VideoView.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

VideoSheet::VideoSheet(int spacing, QWidget* parent) : QDialog(parent)
{
    m_content = new QWidget(this);
    // Auto-fill makes the column paint the Window colour that applyTheme sets.
    m_content->setAutoFillBackground(true);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(spacing);
    m_video = new RoundedVideoFrame(18, m_content);
    m_column->addWidget(m_video);
    // The focused play button takes Return and Enter as a focused button does (what a press did is said by the
    // frame's own controls).
    if (auto* playPause = m_video->videoView()->findChild<QAbstractButton*>(u"playPause"_s))
        FocusRing::takesReturn(playPause);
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
    // Applied on every show as well as on palette changes, so the background is current whenever
    // the sheet opens.
    applyTheme();
    if (!event->spontaneous())
        startPlayback();
}

void VideoSheet::hideEvent(QHideEvent* event)
{
    // Playback stops before the base dialog handles the hide.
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

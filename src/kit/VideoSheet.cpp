#include "kit/VideoSheet.h"

#include "kit/RoundedVideoFrame.h"
#include "kit/SheetDismissToolbar.h"
#include "kit/Theme.h"
#include "platform/IPlayer.h"
#include "platform/VideoView.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

VideoSheet::VideoSheet(int spacing, QWidget* parent) : QDialog(parent)
{
    m_content = new QWidget(this);
    m_content->setAutoFillBackground(true);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(spacing);
    m_video = new RoundedVideoFrame(18, m_content);
    m_column->addWidget(m_video);
    m_playPause = m_video->videoView()->findChild<QAbstractButton*>(u"playPause"_s);
    // What a press did is said by the frame's own controls.
    if (m_playPause)
        m_playPause->installEventFilter(this);
}

bool VideoSheet::eventFilter(QObject* watched, QEvent* event)
{
    // The focused play button takes Return and Enter as a focused button does; the sheet has no default button to
    // give them to.
    if (watched == m_playPause && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & ~Qt::KeypadModifier);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain) {
            if (!key->isAutoRepeat() && m_playPause->isEnabled())
                m_playPause->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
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

#include "stories/ClipPreviewView.h"

#include "app/Font.h"
#include "app/RoundedVideoFrame.h"
#include "app/SheetDismissToolbar.h"
#include "app/Theme.h"
#include "platform/IPlayer.h"
#include "stories/PreviewWidgets.h"
#include "stories/SegmentPlayer.h"

#include <QEvent>
#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

ClipPreviewView::ClipPreviewView(ClipPreview clip, const std::shared_ptr<const APIClient>& client, QWidget* parent,
                                 std::unique_ptr<IPlayer> player, const PlaybackQuality* quality)
    : QDialog(parent), m_clip(std::move(clip))
{
    setWindowTitle(QStringLiteral("Preview"));
    setObjectName(QStringLiteral("clipPreview"));
    resize(720, 640);
    m_player = std::make_unique<SegmentPlayer>(m_clip, client, std::move(player), quality);

    m_content = new QWidget(this);
    m_content->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    m_video = new RoundedVideoFrame(18, m_content);
    m_video->setPlayer(m_player->player());
    column->addWidget(m_video);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel(ClipPreviewText::title(m_clip.label, QStringLiteral("Unlabeled clip")), m_content);
    m_title->setObjectName(QStringLiteral("previewTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle = new QLabel(ClipPreviewText::subtitleLine(m_clip), m_content);
    m_subtitle->setObjectName(QStringLiteral("previewSubtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setTextFormat(Qt::PlainText);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    column->addLayout(texts);
    column->addStretch(1);

    if (m_clip.onAdd) {
        m_add = new PreviewButton(QStringLiteral("plus"), QStringLiteral("Add to story"), m_content);
        m_add->setObjectName(QStringLiteral("addToStory"));
        m_add->setFixedHeight(52);
        m_add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(m_add, &QAbstractButton::clicked, this, &ClipPreviewView::add);
        column->addWidget(m_add);
    }
    m_toolbar = SheetDismissToolbar::install(this, m_content);
    applyTheme();
}

ClipPreviewView::~ClipPreviewView() = default;

void ClipPreviewView::add()
{
    // A second press before the sheet has gone must not add the clip twice.
    if (m_added)
        return;
    m_added = true;
    if (m_clip.onAdd)
        m_clip.onAdd();
    accept();
}

void ClipPreviewView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    applyTheme();
    // A window system's own hide and show (minimising) is not the sheet closing and opening again.
    if (!event->spontaneous())
        m_player->start();
}

void ClipPreviewView::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous())
        m_player->stop();
    QDialog::hideEvent(event);
}

void ClipPreviewView::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void ClipPreviewView::applyTheme()
{
    const Theme theme = Theme::of(this);
    QPalette background = m_content->palette();
    background.setColor(QPalette::Window, theme.screenBg);
    m_content->setPalette(background);

    m_title->setFont(Font::title(18, theme));
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, theme.text);
    m_title->setPalette(title);
    m_subtitle->setFont(Font::mono(12));
    QPalette subtitle = m_subtitle->palette();
    subtitle.setColor(QPalette::WindowText, theme.muted);
    m_subtitle->setPalette(subtitle);

    if (m_add)
        m_add->setLook({theme.primary, theme.onPrimary, theme.onPrimary, 14, Font::system(16, QFont::DemiBold), 14});
}

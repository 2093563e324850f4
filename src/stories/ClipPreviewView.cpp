/*
 * A video sheet that plays one clip's range through a SegmentPlayer, with the title and the
 * subtitle under the video. When the clip carries onAdd, an "Add to story" button closes the sheet
 * and then runs it. startPlayback and stopPlayback only forward to the segment player, and
 * applyTheme sets fonts and colours after the base sheet's own theme.
 */
#include "stories/ClipPreviewView.h"

#include "kit/Font.h"
#include "kit/RoundedVideoFrame.h"
#include "kit/Theme.h"
#include "platform/IPlayer.h"
#include "stories/PreviewWidgets.h"
#include "stories/SegmentPlayer.h"

#include <QLabel>
#include <QVBoxLayout>

ClipPreviewView::ClipPreviewView(ClipPreview clip, const std::shared_ptr<const APIClient>& client, QWidget* parent,
                                 std::unique_ptr<IPlayer> player, const PlaybackQuality* quality)
    : VideoSheet(16, parent), m_clip(std::move(clip))
{
    setWindowTitle(QStringLiteral("Preview"));
    setObjectName(QStringLiteral("clipPreview"));
    resize(720, 640);
    // The segment player is built from the clip's range and flight before the frame is bound,
    // because the frame shows the player that the segment player owns.
    m_player = std::make_unique<SegmentPlayer>(m_clip, client, std::move(player), quality);

    videoFrame()->setPlayer(m_player->player());
    QVBoxLayout* column = this->column();

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = previewLine(QStringLiteral("previewTitle"), content());
    m_title->setText(ClipPreviewText::title(m_clip.label, QStringLiteral("Unlabeled clip")));
    m_subtitle = previewLine(QStringLiteral("previewSubtitle"), content());
    m_subtitle->setText(ClipPreviewText::subtitleLine(m_clip));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    column->addLayout(texts);
    column->addStretch(1);

    // The button exists only when the clip carries onAdd, so m_add stays null otherwise.
    if (m_clip.onAdd) {
        m_add = new PreviewButton(QStringLiteral("plus"), QStringLiteral("Add to story"), content());
        m_add->setObjectName(QStringLiteral("addToStory"));
        m_add->setFixedHeight(52);
        m_add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(m_add, &QAbstractButton::clicked, this, &ClipPreviewView::add);
        column->addWidget(m_add);
    }
    installToolbar();
    applyTheme();
}

ClipPreviewView::~ClipPreviewView() = default;

void ClipPreviewView::add()
{
    // A second press before the sheet has gone must not add the clip twice.
    if (m_added)
        return;
    m_added = true;
    // Closed first: what the add says is said by the sheet under this one, which hears nothing while this covers it.
    const std::function<void()> onAdd = m_clip.onAdd;
    accept();
    if (onAdd)
        onAdd();
}

void ClipPreviewView::startPlayback()
{
    m_player->start();
}

void ClipPreviewView::stopPlayback()
{
    m_player->stop();
}

void ClipPreviewView::applyTheme()
{
    VideoSheet::applyTheme();
    const Theme theme = Theme::of(this);

    m_title->setFont(Font::title(18, theme));
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, theme.text);
    m_title->setPalette(title);
    m_subtitle->setFont(Font::mono(12));
    QPalette subtitle = m_subtitle->palette();
    subtitle.setColor(QPalette::WindowText, theme.muted);
    m_subtitle->setPalette(subtitle);

    // m_add is null for a clip without onAdd, which has no button to style.
    if (m_add)
        m_add->setLook({theme.primary, theme.onPrimary, theme.onPrimary, 14, Font::system(16, QFont::DemiBold), 14});
}

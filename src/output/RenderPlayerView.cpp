/*
 * Builds a VideoSheet for one RenderEntry. The constructor sizes the window and the video frame
 * from the entry's aspect and adds the music and detail labels, while the frame stays hidden until
 * a player exists. Each startPlayback gets the address from RenderAddress, makes a fresh player
 * from the services, loads it through the client's endpoint and shows the frame; stopPlayback
 * pauses it. An entry with no url, or one that RenderAddress cannot turn into an address, shows
 * only its texts.
 */
#include "output/RenderPlayerView.h"

#include "kit/Font.h"
#include "kit/RoundedVideoFrame.h"
#include "kit/Theme.h"
#include "library/APIClient.h"
#include "output/OutputWidgets.h"
#include "output/RenderAddress.h"
#include "output/RenderLabels.h"
#include "platform/IPlayer.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

RenderPlayerView::RenderPlayerView(const RenderEntry& entry, const QString& reelTitle,
                                   std::shared_ptr<const APIClient> client, QWidget* parent, OutputServices services)
    : VideoSheet(14, parent), m_entry(entry), m_client(std::move(client)), m_services(std::move(services))
{
    setObjectName(u"RenderPlayerView"_s);
    setWindowTitle(u"Video · "_s + reelTitle);
    // Window-modal, so the editor window behind it is blocked while it is open.
    setWindowModality(Qt::WindowModal);
    const bool vertical = entry.aspect == u"vertical";
    // A vertical video gets a 480×760 window and a 9:16 frame capped at 560 pixels high; any other
    // aspect gets 760×600 and a 16:9 frame with no cap.
    resize(vertical ? 480 : 760, vertical ? 760 : 600);

    RoundedVideoFrame* video = videoFrame();
    video->setObjectName(u"renderVideo"_s);
    video->setAspect(vertical ? 9.0 / 16.0 : 16.0 / 9.0);
    video->setMaxFrameHeight(vertical ? std::optional<int>(560) : std::nullopt);
    video->setVisible(false);
    QVBoxLayout* column = this->column();

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_music = new QLabel(musicText(entry), content());
    m_music->setObjectName(u"musicLabel"_s);
    m_music->setAlignment(Qt::AlignCenter);
    m_detail = new QLabel(detailText(entry), content());
    m_detail->setObjectName(u"detailLabel"_s);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    // A screen reader reads the detail as the date followed by the spoken summary, in place of its
    // symbol text.
    m_detail->setAccessibleName(RenderLabels::renderDateLabel(entry.rendered) + u", "_s +
                                RenderLabels::spokenSummary(entry));
    texts->addWidget(m_music);
    texts->addWidget(m_detail);
    column->addLayout(texts);
    column->addStretch(1);

    installToolbar();
    applyTheme();
}

RenderPlayerView::~RenderPlayerView()
{
    // Pauses the player before the sheet's members destroy it.
    if (m_player)
        m_player->pause();
}

std::optional<QUrl> RenderPlayerView::address(const RenderEntry& entry, const QString& baseString)
{
    if (!entry.url)
        return std::nullopt;
    // The rendered stamp is passed on to RenderAddress along with the base and the path.
    return RenderAddress::videoUrl(baseString, *entry.url, entry.rendered);
}

QString RenderPlayerView::musicText(const RenderEntry& entry)
{
    if (entry.settings && entry.settings->track)
        return RenderLabels::musicTrackLabel(*entry.settings->track);
    return u"no music"_s;
}

QString RenderPlayerView::detailText(const RenderEntry& entry)
{
    return RenderLabels::renderDateLabel(entry.rendered) + u" · "_s + RenderLabels::summaryLine(entry);
}

void RenderPlayerView::startPlayback()
{
    const std::optional<QUrl> url = address(m_entry, m_client->baseString());
    if (!url)
        return;
    // The old player is paused before it is replaced, so two videos never play at once.
    if (m_player)
        m_player->pause();
    std::unique_ptr<IPlayer> player = m_services.makePlayer();
    // The frame is pointed at the new player before that player loads and starts.
    videoFrame()->setPlayer(player.get());
    player->load(m_client->endpoint(*url));
    player->play();
    // Assigning here destroys the previous player, after the frame has already moved off it.
    m_player = std::move(player);
    // Shown only once a player is loaded, so an entry without an address keeps the frame hidden.
    videoFrame()->setVisible(true);
}

void RenderPlayerView::stopPlayback()
{
    if (m_player)
        m_player->pause();
}

void RenderPlayerView::applyTheme()
{
    VideoSheet::applyTheme();
    const Theme theme = Theme::of(this);
    OutputWidgets::style(m_music, Font::title(17, theme), theme.text);
    OutputWidgets::style(m_detail, Font::mono(12), theme.muted);
}

#include "output/RenderPlayerView.h"

#include "app/Font.h"
#include "app/RoundedVideoFrame.h"
#include "app/SheetDismissToolbar.h"
#include "app/Theme.h"
#include "library/APIClient.h"
#include "output/OutputWidgets.h"
#include "output/RenderAddress.h"
#include "output/RenderLabels.h"
#include "platform/IPlayer.h"

#include <QEvent>
#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

RenderPlayerView::RenderPlayerView(const RenderEntry& entry, const QString& reelTitle,
                                   std::shared_ptr<const APIClient> client, QWidget* parent, OutputServices services)
    : QDialog(parent), m_entry(entry), m_client(std::move(client)), m_services(std::move(services))
{
    setObjectName(u"RenderPlayerView"_s);
    setWindowTitle(u"Video · "_s + reelTitle);
    setWindowModality(Qt::WindowModal);
    const bool vertical = entry.aspect == u"vertical";
    resize(vertical ? 480 : 760, vertical ? 760 : 600);

    m_content = new QWidget(this);
    m_content->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    m_video = new RoundedVideoFrame(18, m_content);
    m_video->setObjectName(u"renderVideo"_s);
    m_video->setAspect(vertical ? 9.0 / 16.0 : 16.0 / 9.0);
    m_video->setMaxFrameHeight(vertical ? std::optional<int>(560) : std::nullopt);
    m_video->setVisible(false);
    column->addWidget(m_video);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_music = new QLabel(musicText(entry), m_content);
    m_music->setObjectName(u"musicLabel"_s);
    m_music->setAlignment(Qt::AlignCenter);
    m_detail = new QLabel(detailText(entry), m_content);
    m_detail->setObjectName(u"detailLabel"_s);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    texts->addWidget(m_music);
    texts->addWidget(m_detail);
    column->addLayout(texts);
    column->addStretch(1);

    m_toolbar = SheetDismissToolbar::install(this, m_content);
    applyTheme();
}

RenderPlayerView::~RenderPlayerView()
{
    if (m_player)
        m_player->pause();
}

std::optional<QUrl> RenderPlayerView::address(const RenderEntry& entry, const QString& baseString)
{
    if (!entry.url)
        return std::nullopt;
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

void RenderPlayerView::makePlayer()
{
    const std::optional<QUrl> url = address(m_entry, m_client->baseString());
    if (!url)
        return;
    // Every showing starts the video afresh in a new player.
    if (m_player)
        m_player->pause();
    std::unique_ptr<IPlayer> player = m_services.makePlayer();
    m_video->setPlayer(player.get());
    m_client->openVideo(*player, *url);
    player->play();
    m_player = std::move(player);
    m_video->setVisible(true);
}

void RenderPlayerView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    applyTheme();
    // A window system's own hide and show (minimising) is not the sheet closing and opening again.
    if (!event->spontaneous())
        makePlayer();
}

void RenderPlayerView::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous() && m_player)
        m_player->pause();
    QDialog::hideEvent(event);
}

void RenderPlayerView::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void RenderPlayerView::applyTheme()
{
    const Theme theme = Theme::of(this);
    QPalette background = m_content->palette();
    background.setColor(QPalette::Window, theme.screenBg);
    m_content->setPalette(background);
    OutputWidgets::style(m_music, Font::title(17, theme), theme.text);
    OutputWidgets::style(m_detail, Font::mono(12), theme.muted);
}

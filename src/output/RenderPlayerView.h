#pragma once

#include "kit/VideoSheet.h"
#include "library/StoryRecords.h"
#include "output/OutputServices.h"

#include <QUrl>
#include <memory>
#include <optional>

class APIClient;
class IPlayer;
class QLabel;

// The sheet "Video · <title>" that plays one finished story video from the server, unmuted, with its music and
// its date and settings underneath. Showing it makes a new player and starts the video from the beginning;
// hiding it pauses the video. An entry without a usable address shows only its texts.
class RenderPlayerView : public VideoSheet {
    Q_OBJECT
public:
    RenderPlayerView(const RenderEntry& entry, const QString& reelTitle, std::shared_ptr<const APIClient> client,
                     QWidget* parent = nullptr, OutputServices services = OutputServices::system());
    ~RenderPlayerView() override;

    // The address the video is played from, none without one.
    static std::optional<QUrl> address(const RenderEntry& entry, const QString& baseString);
    // The music label ("no music" without a track) and "<date> · <summary>".
    static QString musicText(const RenderEntry& entry);
    static QString detailText(const RenderEntry& entry);

    IPlayer* player() const { return m_player.get(); }
    QLabel* musicLabel() const { return m_music; }
    QLabel* detailLabel() const { return m_detail; }

protected:
    // Every showing starts the video afresh in a new player.
    void startPlayback() override;
    void stopPlayback() override;
    void applyTheme() override;

private:
    RenderEntry m_entry;
    std::shared_ptr<const APIClient> m_client;
    OutputServices m_services;
    std::unique_ptr<IPlayer> m_player;
    QLabel* m_music = nullptr;
    QLabel* m_detail = nullptr;
};

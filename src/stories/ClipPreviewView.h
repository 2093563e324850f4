#pragma once

#include "kit/VideoSheet.h"
#include "stories/ClipPreview.h"

#include <memory>

class APIClient;
class IPlayer;
class PlaybackQuality;
class PreviewButton;
class QLabel;
class SegmentPlayer;

// The sheet "Preview" that loops one clip, muted: the 16:9 video, the clip's label ("Unlabeled clip" when
// empty), the subtitle line with the clip's length and, when the clip has onAdd, "Add to story", which runs
// onAdd once and closes the sheet. Done or Escape close it. Showing starts the loop; hiding stops it.
//
//   auto* sheet = new ClipPreviewView(preview, client, window);
//   sheet->setAttribute(Qt::WA_DeleteOnClose);
//   sheet->open();
class ClipPreviewView : public VideoSheet {
    Q_OBJECT
public:
    // `client` only opens the video. `player` defaults to an MpvPlayer; `quality` to the shared preference.
    ClipPreviewView(ClipPreview clip, const std::shared_ptr<const APIClient>& client, QWidget* parent = nullptr,
                    std::unique_ptr<IPlayer> player = nullptr, const PlaybackQuality* quality = nullptr);
    ~ClipPreviewView() override;

    SegmentPlayer& segmentPlayer() const { return *m_player; }
    const ClipPreview& clip() const { return m_clip; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    // Null when the clip has no onAdd.
    PreviewButton* addButton() const { return m_add; }

protected:
    void startPlayback() override;
    void stopPlayback() override;
    void applyTheme() override;

private:
    void add();

    ClipPreview m_clip;
    std::unique_ptr<SegmentPlayer> m_player;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    PreviewButton* m_add = nullptr;
    bool m_added = false;
};

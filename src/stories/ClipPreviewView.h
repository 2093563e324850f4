#pragma once

#include "stories/ClipPreview.h"

#include <QDialog>
#include <memory>

class APIClient;
class IPlayer;
class PlaybackQuality;
class PreviewButton;
class RoundedVideoFrame;
class QLabel;
class SegmentPlayer;
class SheetDismissToolbar;

// The sheet "Preview" that loops one clip, muted: the 16:9 video, the clip's label ("Unlabeled clip" when
// empty), the subtitle line with the clip's length and, when the clip has onAdd, "Add to story", which runs
// onAdd once and closes the sheet. Done or Escape close it. Showing starts the loop; hiding stops it.
//
//   auto* sheet = new ClipPreviewView(preview, client, window);
//   sheet->setAttribute(Qt::WA_DeleteOnClose);
//   sheet->open();
class ClipPreviewView : public QDialog {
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
    SheetDismissToolbar* toolbar() const { return m_toolbar; }
    RoundedVideoFrame* videoFrame() const { return m_video; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();
    void add();

    ClipPreview m_clip;
    std::unique_ptr<SegmentPlayer> m_player;
    QWidget* m_content = nullptr;
    RoundedVideoFrame* m_video = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    PreviewButton* m_add = nullptr;
    SheetDismissToolbar* m_toolbar = nullptr;
    bool m_added = false;
};

#pragma once

#include "kit/VideoSheet.h"
#include "stories/ClipPreview.h"

#include <QList>
#include <memory>
#include <optional>

class APIClient;
class IPlayer;
class PlaybackQuality;
class PreviewButton;
class QLabel;
class QPropertyAnimation;
class StoryPlayer;

// The sheet "Preview" that plays a whole story, muted: the video, "2 / 7 · label" ("Untitled clip" when the
// label is empty), the subtitle line, the previous and next buttons and, for a story that is not vertical,
// the "Vertical" toggle that shows the playback in a 9:16 frame filled from the middle of each shot. Each
// showing starts again from the first clip; hiding stops. An empty story shows "No clips" and plays nothing.
// Tab reaches the step buttons and the toggle; each clip after the first is announced by its "2 / 7 · label" line.
//
//   auto* sheet = new StoryPreviewView(previews, client, storyIsVertical, window);
//   sheet->setAttribute(Qt::WA_DeleteOnClose);
//   sheet->open();
class StoryPreviewView : public VideoSheet {
    Q_OBJECT
    // 0 shows the 16:9 frame, 1 the vertical look's 9:16 frame; the spring passes a little beyond either end.
    Q_PROPERTY(qreal lookProgress READ lookProgress WRITE setLookProgress)
public:
    // One ClipPreview per story item, in story order (label, subtitle, flightId, start, end and p480 are
    // read). `player` defaults to an MpvPlayer; `quality` to the shared preference.
    StoryPreviewView(QList<ClipPreview> clips, std::shared_ptr<const APIClient> client, bool storyVertical,
                     QWidget* parent = nullptr, std::unique_ptr<IPlayer> player = nullptr,
                     const PlaybackQuality* quality = nullptr);
    ~StoryPreviewView() override;

    StoryPlayer& storyPlayer() const { return *m_player; }
    bool verticalLook() const { return m_verticalLook; }
    void setVerticalLook(bool on);
    qreal lookProgress() const { return m_lookProgress; }
    void setLookProgress(qreal progress);
    // The spring between the two frames; runs after each switch of the look.
    QPropertyAnimation* lookAnimation() const { return m_lookAnimation; }

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QLabel* captionLabel() const { return m_caption; }
    PreviewButton* previousButton() const { return m_previous; }
    PreviewButton* nextButton() const { return m_next; }
    // Null for a vertical story.
    PreviewButton* verticalToggle() const { return m_toggle; }

protected:
    void startPlayback() override;
    void stopPlayback() override;
    void applyTheme() override;

private:
    QWidget* makeButtons(QWidget* parent);
    void showIndex();

    std::unique_ptr<StoryPlayer> m_player;
    bool m_storyVertical = false;
    bool m_verticalLook = false;
    qreal m_lookProgress = 0;
    QPropertyAnimation* m_lookAnimation = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_caption = nullptr;
    PreviewButton* m_previous = nullptr;
    PreviewButton* m_next = nullptr;
    PreviewButton* m_toggle = nullptr;
    std::optional<int> m_saidIndex; // the clip the title line stood for last
};

#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

class IPlayer;
class VideoFailureOverlay;
class VideoView;

// A video in a black frame of a fixed aspect ratio with rounded corners, as wide as the space allows and at
// most `maxHeight` high, centred; inline controls, whose play button says what it did. A video that cannot be read
// shows why in place of its picture.
class RoundedVideoFrame : public QWidget {
    Q_OBJECT
public:
    explicit RoundedVideoFrame(qreal radius, QWidget* parent = nullptr);

    void setPlayer(IPlayer* player);
    VideoView* videoView() const { return m_video; }
    VideoFailureOverlay* failureOverlay() const { return m_failure; }
    // Width over height.
    void setAspect(double aspect);
    double aspect() const { return m_aspect; }
    void setMaxFrameHeight(std::optional<int> height);
    std::optional<int> maxFrameHeight() const { return m_maxHeight; }
    QRect frameRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {160, 90}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void reshape();
    void place();

    qreal m_radius;
    QPointer<IPlayer> m_player;
    VideoView* m_video = nullptr;
    VideoFailureOverlay* m_failure = nullptr;
    double m_aspect = 16.0 / 9.0;
    std::optional<int> m_maxHeight;
    bool m_placePending = false;
};

#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class IPlayer;
class QLabel;
class QSlider;
class QToolButton;

// The small inline controls a VideoView can show over its picture: play/pause, the position and the
// elapsed and total time.
class VideoControls : public QWidget {
    Q_OBJECT
public:
    explicit VideoControls(QWidget* parent = nullptr);

    void setPlayer(IPlayer* player);
    IPlayer* player() const { return m_player; }
    // Says the controls wait although the player no longer does (see VideoView::setStillWaiting).
    void setStillWaiting(bool waiting);

    // "m:ss", whole seconds cut off; negative and unknown times read as zero.
    static QString clockText(double seconds);
    // What every view of a video says while its player waits.
    static QString waitingText();

private:
    void togglePlayback();
    void showTime(double seconds);
    void showDuration(double seconds);
    void showPlaying(bool playing);
    void showWaiting();

    QPointer<IPlayer> m_player;
    QList<QMetaObject::Connection> m_connections;
    QToolButton* m_playPause = nullptr;
    QSlider* m_position = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_waiting = nullptr; // while the player waits
    bool m_settingPosition = false;
    bool m_stillWaiting = false;
};

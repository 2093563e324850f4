#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class IPlayer;
class QLabel;
class VideoControls;

// Shows a player's picture: through mpv's OpenGL render API in an offscreen context of its own, read back into an
// image (so that the window it sits in never has to become an OpenGL window), or, where no OpenGL context can be
// made (or when asked), rendered in software into an image. Only while the view is shown: hidden, it holds no
// render context and no frame, and the player plays on without pictures. Small inline controls can be switched
// on. While the player waits for its video, the view says so: in its controls, or over the picture when they are off.
// Players other than MpvPlayer show black; the controls work with any IPlayer.
class VideoView : public QWidget {
    Q_OBJECT
public:
    enum class Gravity {
        Fit,  // the whole picture, letterboxed
        Fill, // the view filled, the picture cropped around its middle
    };
    enum class Rendering { Automatic, Software };

    explicit VideoView(QWidget* parent = nullptr, Rendering rendering = Rendering::Automatic);
    ~VideoView() override;

    // Replaces the player shown; the same player again changes nothing. The view does not own it. A player
    // shows its picture in one view at a time: the view that took it last (a view shown again takes it back
    // only from none).
    void setPlayer(IPlayer* player);
    IPlayer* player() const { return m_player; }

    void setGravity(Gravity gravity);
    Gravity gravity() const { return m_gravity; }

    void setControlsVisible(bool visible);
    bool controlsVisible() const { return m_controlsVisible; }

    // The view says it waits although its player no longer does: its owner holds back what ended the wait (a failure
    // it cannot word yet), and to the pilot the video is still on its way.
    void setStillWaiting(bool waiting);

    // "Waiting for the video…" over the picture, shown while the player waits and the controls are off.
    QLabel* waitingNote() const { return m_waitingNote; }

    bool usesOpenGL() const { return m_openGL; }
    // How many frames the view has rendered so far.
    int framesRendered() const;
    // Whether views here render through OpenGL: the platform draws windows on screen and a context can be
    // made (probed once). The first call loads the OpenGL driver; it may be made on a worker thread.
    static bool openGLAvailable();

    class Surface; // what renders the frames; defined with the view

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();
    void showWaiting();

    QPointer<IPlayer> m_player;
    Gravity m_gravity = Gravity::Fit;
    bool m_controlsVisible = false;
    bool m_stillWaiting = false;
    bool m_openGL = false;
    std::unique_ptr<Surface> m_surface;
    VideoControls* m_controls = nullptr;
    QLabel* m_waitingNote = nullptr;
    QMetaObject::Connection m_waitingConnection;
};

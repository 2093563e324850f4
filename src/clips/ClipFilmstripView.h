#pragma once

#include "clips/FilmstripFrames.h"
#include "clips/FilmstripGeometry.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class APIClient;
class LightboxEngine;
class QPainter;
class TrimKnob;

// The strip of frames under a lightbox's or trim sheet's player: a window of the flight's video around the
// saved range, the range outlined between two handles, what lies outside dimmed, and the engine's playhead.
// A press near a handle drags that end of the draft range; anywhere else it scrubs the player inside the range.
// The draft belongs to the strip; its host reads and clears it and learns of changes through draftChanged.
class ClipFilmstripView : public QWidget {
    Q_OBJECT
public:
    // The hosts' heights.
    static constexpr int stripHeight = 56;

    ClipFilmstripView(LightboxEngine* engine, double minClip, QWidget* parent = nullptr);
    ~ClipFilmstripView() override;

    // The flight whose proxy the frames come from, and the range as stored. Frames load again only when the
    // flight, the window or the width changes.
    void setSource(std::shared_ptr<const APIClient> client, const QString& flightId, std::optional<bool> p480,
                   ClipRange saved);
    ClipRange saved() const { return m_saved; }

    std::optional<ClipRange> draft() const { return m_draft; }
    void setDraft(std::optional<ClipRange> draft);
    // The draft when there is one, else the saved range.
    ClipRange shownRange() const { return m_draft.value_or(m_saved); }
    ClipRange window() const;

    // Called at the end of every handle drag with the new range.
    void setOnHandleCommit(std::function<void(ClipRange)> commit) { m_onHandleCommit = std::move(commit); }

    const QList<QImage>& frames() const { return m_frames->frames(); }
    QString frameTaskIdentity() const { return m_frameIdentity; }
    // What the strip says in place of its frames when the video cannot be read; empty otherwise.
    QString failureText() const;
    // The frames wait for the library, and the strip says so over them.
    bool isWaiting() const { return m_frames->isWaiting(); }
    bool isDragging() const { return m_dragMode.has_value(); }

    QSize sizeHint() const override { return {600, stripHeight}; }

    // The keyboard's way in, for the trim sheet: the range's start and end and the playhead as knobs over the
    // strip that take the focus, in that order. A knob's moves are a drag's: an end's move commits as it ends.
    void addKnobs();
    const QList<TrimKnob*>& knobs() const { return m_knobs; }

Q_SIGNALS:
    void draftChanged();
    void framesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Scrub { scrub };
    using DragMode = std::variant<TrimPoint, Scrub>;

    void dragChanged(QPointF at);
    void dragEnded();
    // A handle's draft becomes the range, and the range plays again.
    void commitHandle();
    void moveHandleBy(TrimPoint point, double by);
    void moveHeadBy(double by);
    void placeKnobs();
    void refreshFrames();
    void paintNote(QPainter& p, const QString& note) const;

    QPointer<LightboxEngine> m_engine;
    double m_minClip;
    std::shared_ptr<const APIClient> m_client;
    QString m_flightId;
    std::optional<bool> m_p480;
    ClipRange m_saved;
    std::optional<ClipRange> m_draft;
    std::function<void(ClipRange)> m_onHandleCommit;
    std::optional<DragMode> m_dragMode;

    QList<TrimKnob*> m_knobs;
    bool m_keyMoving = false;        // an end moved by a key that is still down
    std::optional<double> m_keyHead; // where the keys have taken the playhead while one is down

    FilmstripFrames* m_frames;
    QString m_frameIdentity;
};

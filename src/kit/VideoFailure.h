#pragma once

#include "core/ByteReader.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class IPlayer;
class QLabel;
class QPainter;

// What every view says when it cannot read what it shows (a video, its frames, a thumbnail, a list of the library, the
// map's tiles): one headline, and the reason in the pilot's words, from the failure's kind and status alone (the
// transport's text is for the log). The one table of reasons: every failure a view shows is worded here.
namespace VideoFailure {

// What could not be read, which the headline and the reason name.
enum class Subject {
    video,   // a video or its frames
    picture, // a thumbnail of the library
    list,    // an answer of the library's interface (the flights, the clips, the stories)
    map,     // the map's tiles, from the map server
};

// "This video could not be read.", "This picture could not be loaded.", "The map could not be loaded."; none for a
// list, whose screen says what it could not load.
QString headline(Subject subject = Subject::video);
// Why, in one sentence.
QString reason(const ByteReader::Failure& failure, Subject subject = Subject::video);
// The headline and the reason on one line, for places too small for two.
QString line(const ByteReader::Failure& failure, Subject subject = Subject::video);

// What a thumbnail that could not be loaded shows in its place, in `ink`: the warning sign over the words "Picture not
// loaded" (which a box too small for them leaves out). Its tooltip and what screen readers hear say line().
void paintPicture(QPainter& painter, const QRectF& box, const QColor& ink);
QString pictureCaption();

} // namespace VideoFailure

// Stands over a video in place of its picture once the video cannot be read: a symbol, the headline and the reason
// on the media shade, with the rounded corners of the frame under it. While it shows, the covered widget (the video
// with its play mark and clock) is hidden; the next video that opens takes its place again.
class VideoFailureOverlay : public QWidget {
    Q_OBJECT
public:
    // The host places the overlay over `covered`, a sibling made before it (so that it stands above), whenever it
    // places that.
    VideoFailureOverlay(QWidget* covered, QWidget* parent);

    // Shows the player's failures, and steps aside once it opens a video; replaces the player followed before.
    void follow(IPlayer* player);
    void setRadius(qreal radius);

    void showFailure(const ByteReader::Failure& failure);
    void clearFailure();
    bool isFailed() const { return m_failed; }
    // The failure shown; its text is the transport's, which goes to the log alone.
    const ByteReader::Failure& failure() const { return m_failure; }
    QString message() const { return m_failure.text; }
    QLabel* headlineLabel() const { return m_headline; }
    QLabel* reasonLabel() const { return m_reason; }

Q_SIGNALS:
    void failedChanged(bool failed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();

    QPointer<QWidget> m_covered;
    QPointer<IPlayer> m_player;
    QList<QMetaObject::Connection> m_connections;
    QLabel* m_icon = nullptr;
    QLabel* m_headline = nullptr;
    QLabel* m_reason = nullptr;
    qreal m_radius = 0;
    bool m_failed = false;
    bool m_waitSaid = false;
    QString m_said; // the failure last said, so that the same one is not said again
    ByteReader::Failure m_failure;
};

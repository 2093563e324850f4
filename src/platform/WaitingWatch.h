#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// Follows a reader's waiting (ByteReader::isWaiting), which changes on the decoders' threads without a word: looks
// every so often while it follows one, and says when it changes. The reader's own moment of grace keeps a short wait
// from showing; this only carries it to the main thread. Main thread.
class WaitingWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int intervalMs = 200;

    explicit WaitingWatch(QObject* parent = nullptr);

    // Looks at `probe` from now on; none stops looking, and the watch no longer waits.
    void follow(std::function<bool()> probe);
    bool isWaiting() const { return m_waiting; }

Q_SIGNALS:
    void changed(bool waiting);

private:
    void look();

    std::function<bool()> m_probe;
    QTimer m_timer;
    bool m_waiting = false;
};

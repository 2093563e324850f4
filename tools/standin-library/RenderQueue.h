#pragma once

#include "StoryVideo.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Renders one story video at a time on a worker thread. A render takes at least `pace`, so that its
// progress visibly advances; its record is written only once the video is there, so a render appears in the
// lists exactly when its state turns to done.
class RenderQueue {
public:
    struct Output {
        StoryVideo::Spec spec;
        QJsonObject record; // written beside the video when done, with "rendered" and "size" added
        QString recordPath;
    };

    struct Status {
        bool running = false;
        double progress = 0;          // while running
        std::optional<QString> error; // of the last attempt, when it failed
    };

    explicit RenderQueue(std::chrono::milliseconds pace);
    ~RenderQueue(); // stops a running render and waits for it
    // Stops a running render (its partial video removed) and waits for it; no render starts afterwards.
    void stop();
    RenderQueue(const RenderQueue&) = delete;
    RenderQueue& operator=(const RenderQueue&) = delete;

    // False when a render is already running (of this story or another).
    bool start(const QString& projectId, QList<Output> outputs);
    Status status(const QString& projectId) const;
    // A render of the story that failed before it began; false when a render is running.
    bool fail(const QString& projectId, const QString& error);
    // Drops what is remembered of a story (its failed attempt).
    void forget(const QString& projectId);
    // The story is being deleted: its render, when it is the one running, stops and is waited for, its videos are
    // removed and none of them gets a record. When the render was already done, its records are there on return.
    void cancel(const QString& projectId);

    // Writes the record of a video that was made, which puts it into the library.
    static void finish(const Output& output);

private:
    void work(QString projectId, QList<Output> outputs);

    const std::chrono::milliseconds m_pace;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cancelled{false}; // the running render's story is being deleted
    std::atomic<bool> m_abort{false};     // either of the two: the running render ends at once
    std::optional<QString> m_running;     // the story being rendered
    std::chrono::steady_clock::time_point m_started;
    QHash<QString, QString> m_failures;
};

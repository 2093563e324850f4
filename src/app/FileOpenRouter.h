#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Files that the desktop asked the application to open (its command line, or a later start of it) and that the
// import window has not taken yet. One for the whole run; used on the main thread.
class FileOpenRouter : public QObject {
    Q_OBJECT
public:
    static FileOpenRouter& shared();

    const QList<QUrl>& pending() const { return m_pending; }
    // Publishes the list, also when it did not change; the import window empties it as it takes the files.
    void setPending(QList<QUrl> pending);
    // The waiting files, leaving the list empty.
    QList<QUrl> takePending();

    // Queues the files among `urls` in their order: local paths of existing regular files and folders. The rest
    // is dropped without a word. The list grows on the next turn of the event loop, never during this call.
    void open(const QList<QUrl>& urls);

    // Whether `url` names an existing regular file or folder on this machine.
    static bool isOpenable(const QUrl& url);

Q_SIGNALS:
    void pendingChanged(const QList<QUrl>& pending);

private:
    QList<QUrl> m_pending;
};

#include "app/FileOpenRouter.h"

#include <QFileInfo>
#include <QTimer>

FileOpenRouter& FileOpenRouter::shared()
{
    static FileOpenRouter* router = new FileOpenRouter; // lives until exit, like the application
    return *router;
}

void FileOpenRouter::setPending(QList<QUrl> pending)
{
    m_pending = std::move(pending);
    Q_EMIT pendingChanged(m_pending);
}

QList<QUrl> FileOpenRouter::takePending()
{
    QList<QUrl> taken = m_pending;
    setPending({});
    return taken;
}

bool FileOpenRouter::isOpenable(const QUrl& url)
{
    if (!url.isValid() || !url.isLocalFile())
        return false;
    const QFileInfo info(url.toLocalFile());
    // A device, a pipe or a socket is no video and no folder to scan; reading one could block.
    return info.exists() && (info.isFile() || info.isDir());
}

void FileOpenRouter::open(const QList<QUrl>& urls)
{
    QList<QUrl> kept;
    for (const QUrl& url : urls) {
        if (isOpenable(url))
            kept.append(url);
    }
    if (kept.isEmpty())
        return;
    QTimer::singleShot(0, this, [this, kept] { setPending(m_pending + kept); });
}

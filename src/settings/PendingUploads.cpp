#include "settings/PendingUploads.h"

#include "ingest/IngestQueue.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace PendingUploads {

qint64 measure(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // A link's target may lie anywhere; only the files that are really here take space here.
        if (info.isFile() && !info.isSymLink())
            total += info.size();
    }
    return total;
}

int waitingFlights(const QString& folder)
{
    int count = 0;
    const QDir pending(folder);
    for (const QString& name : pending.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QDir work(pending.filePath(name));
        // The same test the queue uses when it brings processed flights back as ready rows.
        const bool complete =
            QFileInfo(work.filePath(u"flight.json"_s)).isFile() && QFileInfo(work.filePath(u"proxy.mp4"_s)).isFile();
        if (complete && !QFileInfo::exists(work.filePath(IngestQueue::uploadedMarkName())))
            ++count;
    }
    return count;
}

void clear(const QString& folder)
{
    QDir(folder).removeRecursively();
}

} // namespace PendingUploads

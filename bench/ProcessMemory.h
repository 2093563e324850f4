#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

// The process's memory as the kernel reports it, for benchmarks that measure what one operation adds.
namespace ProcessMemory {

// A field of /proc/self/status in bytes ("VmRSS:" resident, "VmHWM:" peak resident); -1 when unreadable.
inline qint64 statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Resets the peak resident size to the current one, so the next VmHWM reading covers only what follows.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace ProcessMemory

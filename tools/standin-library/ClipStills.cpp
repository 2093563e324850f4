/*
 * Makes a clip's still from the flight's proxy when it is first asked for. prepare lets one caller
 * per key run make and hands the others a shared future to wait on. The key is the still's path
 * plus the proxy's size and modification time, so a failure is remembered only until the proxy
 * changes. make finds the clip in clips.json under the shared library lock, runs ffmpeg into a
 * part file without holding the library, then renames the still into place under the shared lock.
 */
#include "ClipStills.h"

#include "LibraryFolder.h"
#include "ToolRun.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <cmath>
#include <shared_mutex>

using namespace Qt::StringLiterals;

QString ClipStills::nameOf(const QString& clipId, double start)
{
    // The start is rounded to hundredths first, then to tenths. For example 1.25 gives 125, then
    // 1.25, then 12.5, which rounds away from zero to 13, so the name is "clipthumb_<id>_13.jpg".
    const double tenths = std::round(std::round(start * 100) / 100 * 10);
    return u"clipthumb_%1_%2.jpg"_s.arg(clipId).arg(qint64(tenths));
}

bool ClipStills::fits(const QString& clipId)
{
    // A start of maxStart gives the largest N, so this is the longest still name a clip of this
    // identifier can have.
    return LibraryFolder::fitsDisk(nameOf(clipId, maxStart));
}

bool ClipStills::mayAsk(const Route& route)
{
    QStringList ids;
    return route.safe && route.is("GET", {"flights", "*", "*"}, &ids) && ids.at(1).startsWith(u"clipthumb_"_s);
}

void ClipStills::prepare(const Route& route, TurnLock& library)
{
    if (!mayAsk(route))
        return;
    const QString flightId = route.segments.at(1);
    const QString name = route.segments.at(2);
    const QString dir = m_folder.flightDir(flightId);
    if (QFileInfo(dir + u'/' + name).isFile())
        return;
    // A failure holds for this proxy only: a flight uploaded again may well have the frame.
    const QFileInfo proxy(dir + u"/proxy.mp4"_s);
    if (!proxy.isFile() || !m_folder.contains(proxy.filePath()))
        return;
    // A replaced proxy almost surely differs in size or modification time, which gives a new key
    // and a fresh try.
    const QString key = u"%1/%2|%3|%4"_s.arg(dir, name).arg(proxy.size()).arg(proxy.lastModified().toMSecsSinceEpoch());
    std::shared_future<bool> made;
    std::promise<bool> result;
    bool mine = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_failed.contains(key))
            return;
        if (const auto it = m_making.constFind(key); it != m_making.cend()) {
            made = *it;
        } else {
            made = result.get_future().share();
            m_making.insert(key, made);
            mine = true;
        }
    }
    // A waiter returns whether or not the still was made; the request then finds the file or finds
    // nothing.
    if (!mine) {
        made.wait();
        return;
    }
    bool ok = false;
    try {
        ok = make(flightId, name, library);
    } catch (...) {
        std::lock_guard lock(m_mutex);
        m_making.remove(key);
        result.set_value(false);
        throw;
    }
    std::lock_guard lock(m_mutex);
    m_making.remove(key);
    if (!ok) {
        // Clearing the whole set keeps memory bounded at maxRemembered keys, at the cost of trying
        // some failed stills again.
        if (m_failed.size() >= maxRemembered)
            m_failed.clear();
        m_failed.insert(key);
    }
    result.set_value(ok);
}

bool ClipStills::make(const QString& flightId, const QString& name, TurnLock& library)
{
    const QString dir = m_folder.flightDir(flightId);
    double start = -1;
    {
        std::shared_lock shared(library);
        if (!m_folder.hasFlight(flightId))
            return false;
        for (const QJsonValue& value : m_folder.readInside(dir + u"/clips.json"_s).value("clips"_L1).toArray()) {
            const QString id = value["id"_L1].toString();
            const double in = value["in"_L1].toDouble();
            // The still's name alone picks the clip, so two clips that round to the same name
            // share one still.
            if (LibraryFolder::isName(id) && std::isfinite(in) && in >= 0 && in <= maxStart && nameOf(id, in) == name) {
                start = in;
                break;
            }
        }
    }
    if (start < 0)
        return false;
    // Written outside the flight's folder and renamed into it, so that a reader at the same time never gets half
    // a picture and a deletion meanwhile finds nothing of it.
    const QString part = LibraryFolder::partPath(m_folder.path(u"incoming/still"_s));
    QString error;
    // At most maxRunning ffmpeg runs at once, and none of them holds the library lock.
    m_running.acquire();
    const bool ran = ToolRun::run(ToolRun::ffmpeg(),
                                  {u"-v"_s, u"error"_s, u"-nostdin"_s, u"-y"_s, u"-ss"_s,
                                   QString::number(start, 'f', 2), u"-i"_s, dir + u"/proxy.mp4"_s, u"-frames:v"_s,
                                   u"1"_s, u"-vf"_s, u"scale=320:-2"_s, u"-q:v"_s, u"5"_s, u"-f"_s, u"image2"_s, part},
                                  &error);
    m_running.release();
    bool placed = false;
    // An empty or missing output means ffmpeg produced no frame, for example when the start is
    // past the video's end. The flight is checked again because it may have been deleted during
    // the run.
    if (ran && QFileInfo(part).size() > 0) {
        std::shared_lock shared(library);
        placed = m_folder.hasFlight(flightId) && LibraryFolder::replace(part, dir + u'/' + name);
    }
    if (placed)
        m_folder.flightWritten(flightId);
    else
        QFile::remove(part);
    return placed;
}
